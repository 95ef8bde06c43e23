// UI layout into triangles: panels, images with fills, text, buttons, sliders, toggles.
#include "platform/render/UiDrawList.h"

#include <algorithm>
#include <cmath>

#include "core/Animator.h"
#include "core/Engine.h"
#include "core/Render.h"
#include "core/Transform.h"
#include "core/UISystem.h"
#include "platform/render/FontAtlas.h"
#include "platform/ui/Minimap.h"

namespace {
constexpr float kPi = 3.14159265358979f;

bool IsNestedCanvas(const Canvas& c) {
    for (const Transform* t = c.transform()->parent(); t; t = t->parent())
        if (t->gameObject()->GetComponent<Canvas>()) return true;
    return false;
}

// Images under the object (not on it): the parts of a widget built in the scene.
bool HasImageBelow(const GameObject& go) {
    for (Transform* child : go.transform()->children()) {
        const GameObject& c = *child->gameObject();
        if (c.GetComponent<Image>() || HasImageBelow(c)) return true;
    }
    return false;
}

bool HasGraphicBelow(const GameObject& go) {
    if (go.GetComponent<Graphic>()) return true;
    for (Transform* child : go.transform()->children())
        if (HasGraphicBelow(*child->gameObject())) return true;
    return false;
}

// The fade overlay: an image whose animation controller sits in its "Fade" state darkens
// the screen, fully at the middle of the state, clear again at its end.
float FadeAlpha(const GameObject& go) {
    const Animator* animator = go.GetComponent<Animator>();
    if (!animator || !animator->isActiveAndEnabled()) return -1.0f;
    const auto info = animator->GetCurrentAnimatorStateInfo();
    if (!info.IsName("Fade")) return 0.0f;
    const float t = std::clamp(info.normalizedTime, 0.0f, 1.0f);
    return 1.0f - std::fabs(2.0f * t - 1.0f);
}

void SpriteUv(const Sprite* sprite, glm::vec2& uvMin, glm::vec2& uvMax) {
    uvMin = {0, 1};
    uvMax = {1, 0};
    if (!sprite || !sprite->texture || sprite->texture->width <= 0 || sprite->texture->height <= 0) return;
    const float w = static_cast<float>(sprite->texture->width),
                h = static_cast<float>(sprite->texture->height);
    // Texture rows run top to bottom, so the rectangle's bottom edge is its larger v.
    uvMin = {sprite->x / w, (sprite->y + sprite->height) / h};
    uvMax = {(sprite->x + sprite->width) / w, sprite->y / h};
}

// Where a ray from the rectangle's centre at `angle` (radians, 0 = up, clockwise) leaves it.
glm::vec2 RayToEdge(const UIRect& r, float angle) {
    const glm::vec2 c = r.center(), half = r.size() * 0.5f;
    const glm::vec2 d(std::sin(angle), std::cos(angle));
    const float tx = std::fabs(d.x) > 1e-6f ? half.x / std::fabs(d.x) : 1e30f;
    const float ty = std::fabs(d.y) > 1e-6f ? half.y / std::fabs(d.y) : 1e30f;
    return c + d * std::min(tx, ty);
}
}  // namespace

void UiDrawList::Clear() {
    clipped_ = false;
    vertices_.clear();
    indices_.clear();
    commands_.clear();
    source_ = nullptr;
}

void UiDrawList::Build(Engine& engine, const FontAtlas* font, const Selectable* pressed) {
    Clear();
    engine_ = &engine;
    font_ = font;
    pressed_ = pressed;
    // The top canvases, found without a list per object; the list itself is kept between frames.
    roots_.clear();
    for (GameObject* root : engine.Roots()) CollectCanvases(*root, roots_);
    // In sorting order, ties in scene order; an insertion sort, as stable_sort takes a buffer.
    for (size_t i = 1; i < roots_.size(); ++i)
        for (size_t j = i; j > 0 && roots_[j]->sortingOrder < roots_[j - 1]->sortingOrder; --j)
            std::swap(roots_[j], roots_[j - 1]);
    // The same root as hit-testing: the screen less the banner band, at the canvas's scale.
    const UISystem* ui = engine.GetService<UISystem>();
    const UIRect root =
        ui ? ui->CanvasRect() : UIRect{{0, 0}, glm::vec2(RenderSettings::Of(engine).screenSize())};
    for (Canvas* c : roots_) Visit(*c->gameObject(), root, ui ? ui->CanvasScale(*c) : glm::vec2(1.0f), 1.0f);
}

void UiDrawList::CollectCanvases(GameObject& go, std::vector<Canvas*>& out) {
    if (!go.activeInHierarchy()) return;
    for (auto& component : go.components())
        if (auto* c = dynamic_cast<Canvas*>(component.get()); c && c->IsAlive())
            if (c->isActiveAndEnabled() && !IsNestedCanvas(*c)) out.push_back(c);
    for (Transform* child : go.transform()->children()) CollectCanvases(*child->gameObject(), out);
}

void UiDrawList::Visit(GameObject& go, const UIRect& rect, glm::vec2 scale, float alpha) {
    for (auto& component : go.components()) {
        if (!component->IsAlive()) continue;
        if (auto* c = dynamic_cast<Canvas*>(component.get()); c && !c->enabled()) return;
        if (auto* g = dynamic_cast<UIGroup*>(component.get()); g && g->enabled()) alpha *= g->alpha();
    }
    if (alpha <= 0.0f) return;
    source_ = &go;
    for (auto& component : go.components()) {
        Component* c = component.get();
        if (!c->IsAlive()) continue;
        if (auto* image = dynamic_cast<Image*>(c); image && image->enabled()) {
            DrawImage(*image, rect, alpha);
        } else if (auto* text = dynamic_cast<Text*>(c); text && text->enabled() && font_) {
            glm::vec4 color = text->color;
            color.a *= alpha;
            AddText(*font_, text->text, rect, static_cast<float>(text->fontSize) * scale.y, text->alignment,
                    color);
        } else if (auto* slider = dynamic_cast<Slider*>(c); slider && slider->enabled()) {
            DrawSlider(*slider, rect, alpha);
        } else if (auto* toggle = dynamic_cast<Toggle*>(c); toggle && toggle->enabled()) {
            DrawToggle(*toggle, rect, alpha);
        } else if (auto* map = dynamic_cast<Minimap*>(c); map && map->enabled() && !rect.Empty()) {
            UiDrawCommand cmd;
            cmd.minimap = map;
            cmd.rect = go.GetComponent<RectPlacement>() ? rect : Minimap::DefaultRect(rect);
            cmd.source = &go;
            cmd.first = static_cast<uint32_t>(indices_.size());
            commands_.push_back(cmd);
        }
    }
    // A window clips what is under it; what lies wholly outside is not drawn at all.
    const bool wasClipped = clipped_;
    const UIRect wasClip = clip_;
    for (RectMask* m : go.GetComponents<RectMask>())
        if (m->enabled()) {
            clip_ = clipped_ ? UIRect{glm::max(clip_.min, rect.min), glm::min(clip_.max, rect.max)} : rect;
            clipped_ = true;
        }
    for (Transform* child : go.transform()->children()) {
        GameObject& c = *child->gameObject();
        if (!c.activeInHierarchy()) continue;
        glm::vec2 childScale;
        const UIRect childRect = RectPlacement::Place(c, rect, scale, childScale);
        if (clipped_ &&
            UIRect{glm::max(clip_.min, childRect.min), glm::min(clip_.max, childRect.max)}.Empty())
            continue;
        Visit(c, childRect, childScale, alpha);
    }
    clipped_ = wasClipped;
    clip_ = wasClip;
}

glm::vec4 UiDrawList::SelectableShade(const GameObject& go) const {
    const Selectable* s = go.GetComponent<Selectable>();
    if (!s || !s->isActiveAndEnabled()) return glm::vec4(1.0f);
    const UISystem* ui = engine_ ? engine_->GetService<UISystem>() : nullptr;
    if (ui && !ui->IsPressable(*s)) return {kDisabledShade, kDisabledShade, kDisabledShade, kDisabledAlpha};
    if (s == pressed_) return {kPressedShade, kPressedShade, kPressedShade, 1.0f};
    return glm::vec4(1.0f);
}

void UiDrawList::DrawImage(const Image& image, const UIRect& rect, float alpha) {
    glm::vec4 color = image.color * SelectableShade(*image.gameObject());
    const float fade = FadeAlpha(*image.gameObject());
    if (fade >= 0.0f) color.a = std::max(color.a, fade);
    color.a *= alpha;
    if (color.a <= 0.0f || rect.Empty()) return;
    glm::vec2 uvMin, uvMax;
    SpriteUv(image.sprite.get(), uvMin, uvMax);
    const std::shared_ptr<Texture> tex = image.sprite ? image.sprite->texture : nullptr;
    const size_t firstVertex = vertices_.size();
    AddFilled(rect, color, tex, uvMin, uvMax, image.fillMethod, image.fillAmount());
    TurnLikeObject(*image.gameObject(), rect.center(), firstVertex);
}

void UiDrawList::TurnLikeObject(const GameObject& go, glm::vec2 centre, size_t firstVertex) {
    // Pointers and compass arrows turn with their object's roll; most widgets never do,
    // and those pay only the test for an unturned rotation.
    const glm::quat& q = go.transform()->localRotation();
    if (q.x == 0.0f && q.y == 0.0f && q.z == 0.0f) return;
    const glm::vec3 across = q * glm::vec3(1.0f, 0.0f, 0.0f);
    const float angle = std::atan2(across.y, across.x);
    if (std::fabs(angle) < 1e-4f) return;
    const float c = std::cos(angle), s = std::sin(angle);
    for (size_t i = firstVertex; i < vertices_.size(); ++i) {
        const glm::vec2 d = vertices_[i].position - centre;
        vertices_[i].position = centre + glm::vec2(c * d.x - s * d.y, s * d.x + c * d.y);
    }
}

void UiDrawList::DrawSlider(const Slider& slider, const UIRect& rect, float alpha) {
    // A slider built from images of its own below it draws those; otherwise it gets a fill
    // and a knob, over its own image as the track when it has one, else over a plain track.
    if (HasImageBelow(*slider.gameObject())) return;
    const glm::vec4 shade = SelectableShade(*slider.gameObject());
    const float h = rect.size().y;
    const bool ownTrack = slider.gameObject()->GetComponent<Image>() != nullptr;
    const float inset = ownTrack ? std::min(h * 0.2f, 5.0f) : h * 0.3f;
    const UIRect track{{rect.min.x, rect.min.y + inset}, {rect.max.x, rect.max.y - inset}};
    if (!ownTrack) AddRect(track, glm::vec4(0.25f, 0.25f, 0.25f, 0.9f * alpha) * shade, nullptr);
    const float t = slider.normalizedValue();
    UIRect fill{{track.min.x + (ownTrack ? inset : 0.0f), track.min.y}, track.max};
    fill.max.x = fill.min.x + (track.max.x - (ownTrack ? inset : 0.0f) - fill.min.x) * t;
    if (!fill.Empty()) AddRect(fill, glm::vec4(0.3f, 0.7f, 1.0f, alpha) * shade, nullptr);
    // The knob stands a little proud of the bar so it reads as the thing to drag.
    const float x = std::clamp(fill.max.x, rect.min.x + h * 0.3f, rect.max.x - h * 0.3f);
    AddRect({{x - h * 0.3f, rect.min.y - h * 0.15f}, {x + h * 0.3f, rect.max.y + h * 0.15f}},
            glm::vec4(0.95f, 0.95f, 0.95f, alpha) * shade, nullptr);
}

void UiDrawList::DrawToggle(const Toggle& toggle, const UIRect& rect, float alpha) {
    if (HasGraphicBelow(*toggle.gameObject())) return;
    const glm::vec4 shade = SelectableShade(*toggle.gameObject());
    const float side = std::min(rect.size().x, rect.size().y);
    const glm::vec2 c = rect.center();
    const UIRect box{c - side * 0.5f, c + side * 0.5f};
    AddRect(box, glm::vec4(0.95f, 0.95f, 0.95f, alpha) * shade, nullptr);
    if (toggle.isOn) {
        AddRect({c - side * 0.3f, c + side * 0.3f}, glm::vec4(0.15f, 0.6f, 0.2f, alpha) * shade, nullptr);
    }
}

void UiDrawList::Use(const std::shared_ptr<Texture>& texture) {
    if (!commands_.empty() && !commands_.back().minimap && commands_.back().texture == texture &&
        commands_.back().source == source_ && commands_.back().clipped == clipped_)
        return;
    // One command per widget keeps the "what is where" answer exact; neighbours that share
    // a texture are merged back together by the renderer when it draws.
    UiDrawCommand cmd;
    cmd.texture = texture;
    cmd.first = static_cast<uint32_t>(indices_.size());
    cmd.source = source_;
    cmd.clipped = clipped_;
    cmd.clip = clip_;
    commands_.push_back(cmd);
}

uint32_t UiDrawList::AddVertex(glm::vec2 p, glm::vec2 uv, const glm::vec4& color) {
    vertices_.push_back({p, uv, color});
    return static_cast<uint32_t>(vertices_.size() - 1);
}

void UiDrawList::AddRect(const UIRect& r, const glm::vec4& color, const std::shared_ptr<Texture>& texture,
                         glm::vec2 uvMin, glm::vec2 uvMax) {
    Use(texture);
    const uint32_t a = AddVertex(r.min, uvMin, color);
    const uint32_t b = AddVertex({r.max.x, r.min.y}, {uvMax.x, uvMin.y}, color);
    const uint32_t c = AddVertex(r.max, uvMax, color);
    const uint32_t d = AddVertex({r.min.x, r.max.y}, {uvMin.x, uvMax.y}, color);
    indices_.insert(indices_.end(), {a, b, c, a, c, d});
    commands_.back().count += 6;
}

void UiDrawList::AddPolygon(const std::vector<glm::vec2>& points, const glm::vec4& color) {
    if (points.size() < 3) return;
    Use(nullptr);
    const uint32_t first = AddVertex(points[0], {0, 0}, color);
    for (size_t i = 1; i < points.size(); ++i) AddVertex(points[i], {0, 0}, color);
    for (uint32_t i = 1; i + 1 < points.size(); ++i) {
        indices_.insert(indices_.end(), {first, first + i, first + i + 1});
        commands_.back().count += 3;
    }
}

void UiDrawList::AddFilled(const UIRect& r, const glm::vec4& color, const std::shared_ptr<Texture>& texture,
                           glm::vec2 uvMin, glm::vec2 uvMax, ImageFillMethod method, float amount) {
    amount = std::clamp(amount, 0.0f, 1.0f);
    if (amount <= 0.0f) return;
    if (amount >= 1.0f || method != ImageFillMethod::Radial360) {
        UIRect part = r;
        glm::vec2 uvHigh = uvMax;
        if (method == ImageFillMethod::Horizontal) {
            part.max.x = r.min.x + r.size().x * amount;
            uvHigh.x = uvMin.x + (uvMax.x - uvMin.x) * amount;
        } else if (method == ImageFillMethod::Vertical) {
            part.max.y = r.min.y + r.size().y * amount;
            uvHigh.y = uvMin.y + (uvMax.y - uvMin.y) * amount;
        }
        AddRect(part, color, texture, uvMin, uvHigh);
        return;
    }
    // Radial: a fan from the centre, clockwise from straight up, through every corner the
    // sweep passes so each triangle's outer edge lies on one side of the rectangle.
    Use(texture);
    auto uvAt = [&](glm::vec2 p) {
        const glm::vec2 t = (p - r.min) / r.size();
        return uvMin + (uvMax - uvMin) * t;
    };
    const float sweep = 2.0f * kPi * amount;
    float angles[6] = {0.0f};
    size_t angleCount = 1;
    const glm::vec2 half = r.size() * 0.5f;
    const float cornerA = std::atan2(half.x, half.y);
    for (float corner : {cornerA, kPi - cornerA, kPi + cornerA, 2.0f * kPi - cornerA})
        if (corner < sweep) angles[angleCount++] = corner;
    angles[angleCount++] = sweep;
    const uint32_t centre = AddVertex(r.center(), uvAt(r.center()), color);
    for (size_t i = 0; i + 1 < angleCount; ++i) {
        const glm::vec2 p0 = RayToEdge(r, angles[i]), p1 = RayToEdge(r, angles[i + 1]);
        const uint32_t a = AddVertex(p0, uvAt(p0), color);
        const uint32_t b = AddVertex(p1, uvAt(p1), color);
        indices_.insert(indices_.end(), {centre, a, b});
        commands_.back().count += 3;
    }
}

void UiDrawList::AddText(const FontAtlas& font, std::string_view text, const UIRect& rect, float fontSize,
                         TextAlignment alignment, const glm::vec4& color) {
    if (text.empty() || fontSize <= 0.0f || color.a <= 0.0f) return;
    // Wrapped, and shrunk when it must be, by the rule layout checks use too; the lines
    // are stretches of the text itself, kept in a list reused from frame to frame.
    fontSize = font.FitText(text, rect.size(), fontSize, lines_).fontSize;
    const float k = fontSize / FontAtlas::kBakeSize;
    const float lineHeight = fontSize * FontAtlas::kLineSpacing;
    Use(font.texture());
    // The block of lines sits in the middle of the rectangle's height.
    const float blockHeight = lineHeight * static_cast<float>(lines_.size());
    float top = rect.center().y + blockHeight * 0.5f;
    for (const std::string_view line : lines_) {
        const float width = font.Measure(line, fontSize);
        float x = rect.min.x;
        if (alignment == TextAlignment::Center) x = rect.center().x - width * 0.5f;
        if (alignment == TextAlignment::Right) x = rect.max.x - width;
        const float baseline =
            top - (lineHeight - (font.Ascent() + font.Descent()) * k) * 0.5f - font.Ascent() * k;
        for (size_t i = 0; i < line.size();) {
            const FontAtlas::Glyph& g = font.GlyphFor(FontAtlas::NextCodepoint(line, i));
            if (g.x1 > g.x0 && g.y1 > g.y0) {
                const glm::vec2 p0(x + g.x0 * k, baseline - g.y1 * k), p1(x + g.x1 * k, baseline - g.y0 * k);
                const uint32_t a = AddVertex(p0, {g.u0, g.v1}, color);
                const uint32_t b = AddVertex({p1.x, p0.y}, {g.u1, g.v1}, color);
                const uint32_t cc = AddVertex(p1, {g.u1, g.v0}, color);
                const uint32_t d = AddVertex({p0.x, p1.y}, {g.u0, g.v0}, color);
                indices_.insert(indices_.end(), {a, b, cc, a, cc, d});
                commands_.back().count += 6;
            }
            x += g.advance * k;
        }
        top -= lineHeight;
    }
}
