// The GL state the renderer last sent, so that every pass switches only what differs,
// and the frame's cost in draws, switches and triangles, counted where they reach GL.
#pragma once

// What one frame cost, for the benchmark and the inspector.
struct RenderStats {
    int drawCalls = 0;
    int stateChanges = 0;  // program, vertex array, texture, blend, depth, cull and viewport switches
    int triangles = 0;
    int meshesDrawn = 0;
    int meshesCulled = 0;
    double prepareMs = 0.0;  // culling, sorting and batching of the scene
    double uiLayoutMs = 0.0;
};

class GlState {
public:
    void UseProgram(unsigned program);
    void BindVao(unsigned vao);
    void BindTexture(int unit, unsigned texture);
    void SetBlend(bool on);
    void SetDepth(bool test, bool write);
    void SetCull(bool on, bool mirrored);
    void SetViewport(int x, int y, int w, int h);
    // Clears need depth writes on; this turns them on and remembers it.
    void EnableDepthWrite();

    // A name deleted or rebound behind the tracker's back.
    void ForgetVao(unsigned vao) {
        if (vao_ == vao) vao_ = ~0u;
    }
    void ForgetTexture(unsigned texture) {
        for (unsigned& t : tex_)
            if (t == texture) t = ~0u;
    }
    void ForgetAllVaos() { vao_ = ~0u; }
    void ForgetTextureUnit(int unit) { tex_[unit] = ~0u; }
    // The viewport set last, as x, y, width, height.
    const int* viewport() const { return viewport_; }

    // A draw of `triangles` triangles reached GL.
    void CountDraw(int triangles) {
        ++stats_.drawCalls;
        stats_.triangles += triangles;
    }
    void CountStateChange() { ++stats_.stateChanges; }
    RenderStats& stats() { return stats_; }
    const RenderStats& stats() const { return stats_; }

private:
    RenderStats stats_;
    unsigned program_ = ~0u, vao_ = ~0u, tex_[5] = {~0u, ~0u, ~0u, ~0u, ~0u};
    int blend_ = -1, depthTest_ = -1, depthWrite_ = -1, cull_ = -1, frontCw_ = -1;
    int viewport_[4] = {-1, -1, -1, -1};
};
