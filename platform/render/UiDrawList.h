// The UI of one frame as textured, coloured triangles in screen pixels (origin
// bottom-left), in draw order, plus the places where a minimap view goes. Built on
// the CPU from the widget model so layout can be checked without a GPU.
#pragma once
#include <cstdint>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>
#include <memory>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/Texture.h"
#include "core/UI.h"

class Engine;
class FontAtlas;
class GameObject;
class Minimap;

struct UiVertex {
    glm::vec2 position;
    glm::vec2 uv;
    glm::vec4 color;
};

struct UiDrawCommand {
    // Triangles: `count` indices from `first`, drawn with `texture` (null: plain white).
    // A minimap command draws the scene from the minimap's place into `rect` instead.
    std::shared_ptr<Texture> texture;
    uint32_t first = 0;
    uint32_t count = 0;
    const Minimap* minimap = nullptr;
    UIRect rect;
    // The widget that drew it, so tests and the inspector can tell what is where.
    const GameObject* source = nullptr;
    // Drawn only inside this rectangle (a window above the widget), when clipped.
    bool clipped = false;
    UIRect clip;
};

class UiDrawList {
public:
    // How much darker a pressed button's image draws, and how a button that cannot be
    // pressed fades, so players see both states.
    static constexpr float kPressedShade = 0.7f;
    static constexpr float kDisabledShade = 0.55f;
    static constexpr float kDisabledAlpha = 0.6f;

    // Lays out every shown widget under the enabled canvases. `pressed` is the widget the
    // pointer holds down this frame (or null).
    void Build(Engine& engine, const FontAtlas* font, const Selectable* pressed);

    const std::vector<UiVertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<UiDrawCommand>& commands() const { return commands_; }

    // Triangle helpers, public so the vehicle's on-screen controls draw the same way.
    void AddRect(const UIRect& r, const glm::vec4& color, const std::shared_ptr<Texture>& texture,
                 glm::vec2 uvMin = {0, 1}, glm::vec2 uvMax = {1, 0});
    void AddText(const FontAtlas& font, std::string_view text, const UIRect& rect, float fontSize,
                 TextAlignment alignment, const glm::vec4& color);
    // Part of a rectangle by fill method and amount (0..1), with the sprite's texture placement.
    void AddFilled(const UIRect& r, const glm::vec4& color, const std::shared_ptr<Texture>& texture,
                   glm::vec2 uvMin, glm::vec2 uvMax, ImageFillMethod method, float amount);
    void AddPolygon(const std::vector<glm::vec2>& points, const glm::vec4& color);
    void SetSource(const GameObject* source) { source_ = source; }

    void Clear();

private:
    static void CollectCanvases(GameObject& go, std::vector<Canvas*>& out);
    void Visit(GameObject& go, const UIRect& rect, glm::vec2 scale, float alpha);
    bool clipped_ = false;
    UIRect clip_;
    void DrawImage(const Image& image, const UIRect& rect, float alpha);
    // Turns the vertices added since `firstVertex` about `centre` by the object's own roll
    // (its local rotation about the screen's normal, counter-clockwise).
    void TurnLikeObject(const GameObject& go, glm::vec2 centre, size_t firstVertex);
    void DrawSlider(const Slider& slider, const UIRect& rect, float alpha);
    void DrawToggle(const Toggle& toggle, const UIRect& rect, float alpha);
    glm::vec4 SelectableShade(const GameObject& go) const;
    // Starts a command for this texture unless the last one already draws with it.
    void Use(const std::shared_ptr<Texture>& texture);
    uint32_t AddVertex(glm::vec2 p, glm::vec2 uv, const glm::vec4& color);

    std::vector<UiVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<UiDrawCommand> commands_;
    // Kept between frames so that building a frame's list allocates nothing once warm.
    std::vector<Canvas*> roots_;
    std::vector<std::string_view> lines_;
    const FontAtlas* font_ = nullptr;
    const Selectable* pressed_ = nullptr;
    const GameObject* source_ = nullptr;
    Engine* engine_ = nullptr;
};
