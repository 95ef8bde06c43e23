// Drawing UI draw lists.
#include "platform/render/UiPass.h"

#include <epoxy/gl.h>

#include <cstdint>

#include "platform/render/GlShaders.h"
#include "platform/render/GlState.h"
#include "platform/render/GpuResources.h"
#include "platform/render/UiDrawList.h"

// Deleting name 0 does nothing in GL, so the arrays and buffers need no check when Init failed
// early or never ran. The GL context must still be current here.
UiPass::~UiPass() {
    glDeleteVertexArrays(1, &vao_);
    glDeleteBuffers(1, &vbo_);
    glDeleteBuffers(1, &ibo_);
    if (program_) glDeleteProgram(program_);
}

// Returns false with the linker's reason in `error` before any buffer exists. The sampler is set
// to texture unit 0 once, because Draw binds its textures there.
bool UiPass::Init(std::string& error) {
    program_ = GlShaders::Link(GlShaders::kBuildDialect, GlShaders::kUi, error);
    if (!program_) return false;
    screenU_ = glGetUniformLocation(program_, "uScreen");
    glUseProgram(program_);
    glUniform1i(glGetUniformLocation(program_, "uTex"), 0);
    glUseProgram(0);
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glGenBuffers(1, &ibo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // Made while the vertex array is bound, since the array object itself records the index
    // buffer.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex),
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glBindVertexArray(0);
    // The array was bound and unbound directly rather than through state_, so what state_
    // remembers about bindings no longer holds.
    state_.ForgetAllVaos();
    return true;
}

void UiPass::Bind(glm::vec2 screen) {
    state_.UseProgram(program_);
    glUniform2f(screenU_, screen.x, screen.y);
    state_.SetDepth(false, false);
    state_.SetBlend(true);
    state_.SetCull(false, false);
    state_.BindVao(vao_);
}

// A list with commands but no indices still goes on, since a minimap command needs no triangles of
// its own.
void UiPass::Draw(const UiDrawList& list, glm::vec2 screen, MinimapPainter* painter) {
    if (list.indices().empty() && list.commands().empty()) return;
    Bind(screen);
    // One upload per list; the buffers grow and are reused across frames.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
    const size_t vbytes = list.vertices().size() * sizeof(UiVertex),
                 ibytes = list.indices().size() * sizeof(uint32_t);
    // Growing to twice the need spares a reallocation for each small increase: 1000 bytes needed
    // allocates 2000, which then serves any list up to that size.
    if (vbytes > vertexCapacity_) {
        vertexCapacity_ = vbytes * 2;
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCapacity_), nullptr, GL_STREAM_DRAW);
    }
    if (ibytes > indexCapacity_) {
        indexCapacity_ = ibytes * 2;
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indexCapacity_), nullptr,
                     GL_STREAM_DRAW);
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), list.vertices().data());
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), list.indices().data());

    const auto& cmds = list.commands();
    for (size_t i = 0; i < cmds.size();) {
        const UiDrawCommand& cmd = cmds[i];
        if (cmd.minimap) {
            if (painter) {
                painter->PaintMinimap(cmd);
                // The painter draws with its own GL state, so the UI's program, blending and
                // vertex array are set again before the next triangles.
                Bind(screen);
            }
            ++i;
            continue;
        }
        // Neighbours with one texture are contiguous in the index list: one draw for all.
        uint32_t count = cmd.count;
        size_t j = i + 1;
        // A run with first 0 and count 6 takes in a neighbour starting at 6, but one starting at 9
        // begins a new draw. Clip rectangles matter only when both are clipped.
        while (j < cmds.size() && !cmds[j].minimap && cmds[j].texture == cmd.texture &&
               cmds[j].first == cmd.first + count && cmds[j].clipped == cmd.clipped &&
               (!cmd.clipped || (cmds[j].clip.min == cmd.clip.min && cmds[j].clip.max == cmd.clip.max))) {
            count += cmds[j].count;
            ++j;
        }
        if (count > 0) {
            if (cmd.clipped) {
                // The window in framebuffer pixels: the viewport spans the UI's screen.
                GLint vp[4];
                glGetIntegerv(GL_VIEWPORT, vp);
                // With a viewport 1600 wide over a screen 800 wide, k.x is 2, so a clip edge at
                // 100 lands 200 pixels from the viewport's left.
                const glm::vec2 k(static_cast<float>(vp[2]) / screen.x, static_cast<float>(vp[3]) / screen.y);
                const glm::vec2 lo = glm::max(cmd.clip.min, glm::vec2(0.0f)) * k;
                // Keeps the size from going negative, which glScissor rejects; a window wholly off
                // the left or bottom becomes empty.
                const glm::vec2 hi = glm::max(cmd.clip.max * k, lo);
                glEnable(GL_SCISSOR_TEST);
                glScissor(vp[0] + static_cast<GLint>(lo.x), vp[1] + static_cast<GLint>(lo.y),
                          static_cast<GLsizei>(hi.x - lo.x), static_cast<GLsizei>(hi.y - lo.y));
            }
            state_.BindTexture(0, resources_.TextureFor(cmd.texture));
            // The offset is in bytes: first 6 starts at byte 24.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<uintptr_t>(cmd.first) * sizeof(uint32_t)));
            state_.CountDraw(static_cast<int>(count / 3));
            // Left on, the scissor would also cut later unclipped runs.
            if (cmd.clipped) glDisable(GL_SCISSOR_TEST);
        }
        i = j;
    }
}
