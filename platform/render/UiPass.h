// The UI's triangles drawn over the scene: one buffer upload per draw list, one draw per
// run of commands with one texture, and minimaps handed back to whoever draws scene views.
#pragma once
#include <cstddef>
#include <glm/vec2.hpp>
#include <string>

class GlState;
class GpuResources;
class UiDrawList;
struct UiDrawCommand;

class UiPass {
public:
    // Draws a minimap command's view into its rectangle.
    class MinimapPainter {
    public:
        virtual void PaintMinimap(const UiDrawCommand& cmd) = 0;

    protected:
        ~MinimapPainter() = default;
    };

    UiPass(GlState& state, GpuResources& resources) : state_(state), resources_(resources) {}
    ~UiPass();
    UiPass(const UiPass&) = delete;
    UiPass& operator=(const UiPass&) = delete;

    bool Init(std::string& error);
    // `screen` is the UI's reference size the list was laid out on; minimaps go to `painter`
    // (none: left out).
    void Draw(const UiDrawList& list, glm::vec2 screen, MinimapPainter* painter);

private:
    void Bind(glm::vec2 screen);

    GlState& state_;
    GpuResources& resources_;
    unsigned program_ = 0;
    int screenU_ = -1;
    unsigned vao_ = 0, vbo_ = 0, ibo_ = 0;
    size_t vertexCapacity_ = 0, indexCapacity_ = 0;
};
