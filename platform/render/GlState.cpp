// Switches of GL state, each sent only when it changes and counted when it is.
#include "platform/render/GlState.h"

#include <epoxy/gl.h>

// program_ has to mirror what GL has bound: a glUseProgram sent around this class would make the
// early return skip a switch that is needed.
void GlState::UseProgram(unsigned program) {
    if (program_ == program) return;
    glUseProgram(program);
    program_ = program;
    ++stats_.stateChanges;
}

void GlState::BindVao(unsigned vao) {
    if (vao_ == vao) return;
    glBindVertexArray(vao);
    vao_ = vao;
    ++stats_.stateChanges;
}

// A skipped bind leaves the active unit alone, so callers cannot count on `unit` being active
// afterwards. The unit is not checked against the size of tex_.
void GlState::BindTexture(int unit, unsigned texture) {
    if (tex_[unit] == texture) return;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
    tex_[unit] = texture;
    ++stats_.stateChanges;
}

void GlState::SetBlend(bool on) {
    if (blend_ == static_cast<int>(on)) return;
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    blend_ = on;
    ++stats_.stateChanges;
}

void GlState::SetDepth(bool test, bool write) {
    if (depthTest_ != static_cast<int>(test)) {
        test ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        depthTest_ = test;
        ++stats_.stateChanges;
    }
    if (depthWrite_ != static_cast<int>(write)) {
        glDepthMask(write ? GL_TRUE : GL_FALSE);
        depthWrite_ = write;
        ++stats_.stateChanges;
    }
}

// Sent whatever the cached value says, and not counted. glClear obeys the depth mask, so a depth
// clear does nothing while writes are off.
void GlState::EnableDepthWrite() {
    glDepthMask(GL_TRUE);
    depthWrite_ = 1;
}

void GlState::SetCull(bool on, bool mirrored) {
    if (cull_ != static_cast<int>(on)) {
        on ? glEnable(GL_CULL_FACE) : glDisable(GL_CULL_FACE);
        cull_ = on;
        ++stats_.stateChanges;
    }
    // Meshes face outward by cross(b - a, c - a); in a left-handed view that winds clockwise.
    const int cw = mirrored ? 0 : 1;
    // The winding matters to culling only while it is on, so with culling off it stays as last
    // set.
    if (on && frontCw_ != cw) {
        glFrontFace(cw ? GL_CW : GL_CCW);
        frontCw_ = cw;
        ++stats_.stateChanges;
    }
}

void GlState::SetViewport(int x, int y, int w, int h) {
    if (viewport_[0] == x && viewport_[1] == y && viewport_[2] == w && viewport_[3] == h) return;
    glViewport(x, y, w, h);
    viewport_[0] = x, viewport_[1] = y, viewport_[2] = w, viewport_[3] = h;
    ++stats_.stateChanges;
}
