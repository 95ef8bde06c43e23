// Sprite helpers and the scene-file form of sprites.
#include "core/Texture.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/AssetStore.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"

// Turns the sprite values of scene JSON into Sprite objects and back, while holding one load to a
// fixed number of pixels. Load goes by the JSON form: a name with an image extension is fetched
// through the engine's sprite store, another name must be a built-in colour, and an object becomes
// a newly filled one-colour texture. The limit applies at two points: CheckAuthoredSpritePixels
// adds up a whole document before anything is built, and SpendPixels charges images and generated
// sprites to the LoadContext as they load. Dump recognises one-colour textures by their pixels;
// other pictures are written as their name.
std::shared_ptr<Sprite> Sprite::FromTexture(std::shared_ptr<Texture> texture) {
    auto s = std::make_shared<Sprite>();
    if (texture) {
        s->width = static_cast<float>(texture->width);
        s->height = static_cast<float>(texture->height);
        s->name = texture->name;
    }
    s->texture = std::move(texture);
    return s;
}

namespace {
// Clamping comes first so that 1.2 gives 255 instead of wrapping when narrowed. The product is
// rounded, not cut: 0.5 gives 127.5 and so 128.
uint8_t ToByte(float c) {
    return static_cast<uint8_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

constexpr int kBuiltInSize = 4;
constexpr int kMaxGeneratedSize = 4096;
// All the sprites one load makes or reads: two of the largest (128 MB of pixels).
constexpr size_t kMaxLoadPixels = size_t{2} * kMaxGeneratedSize * kMaxGeneratedSize;

// Adds a texture's pixels to the load's budget; false (and the load failed) past it.
bool SpendPixels(LoadContext& ctx, const void* texture, size_t pixels) {
    // An image used by several fields is charged once per load, recognised by its texture's
    // address. A null texture, as passed for generated sprites, skips this test.
    if (texture && std::find(ctx.countedTextures.begin(), ctx.countedTextures.end(), texture) !=
                       ctx.countedTextures.end())
        return true;
    // The limit itself is allowed: two sprites of 4096 by 4096 come to exactly 33554432 pixels and
    // pass, and one more pixel fails.
    if (ctx.spritePixels + pixels > kMaxLoadPixels) {
        ctx.Fail("the sprites of this file come to more than " + std::to_string(kMaxLoadPixels) +
                 " pixels; this one brings them to " + std::to_string(ctx.spritePixels + pixels));
        return false;
    }
    ctx.spritePixels += pixels;
    if (texture) ctx.countedTextures.push_back(texture);
    return true;
}

// The pixels of a generated sprite as authored, or 0 when j is not one (or one the
// sprite reader will refuse anyway).
size_t AuthoredPixels(const Json& j) {
    if (!j.is_object()) return 0;
    const auto size = j.find("size");
    if (size == j.end() || !size->is_array() || size->size() != 2) return 0;
    // One key outside these four means the object is something else that happens to have a size,
    // so it counts 0 and the walkers go on into its children.
    for (auto it = j.begin(); it != j.end(); ++it)
        if (it.key() != "color" && it.key() != "size" && it.key() != "pixelsPerUnit" && it.key() != "name")
            return 0;
    const Json& w = (*size)[0];
    const Json& h = (*size)[1];
    if (!w.is_number() || !h.is_number()) return 0;
    const double x = w.get<double>(), y = h.get<double>();
    // Written as a negated range so that NaN is refused too, and done before the casts, because
    // converting a negative or huge double to size_t is undefined.
    if (!(x >= 1 && y >= 1 && x <= kMaxGeneratedSize && y <= kMaxGeneratedSize)) return 0;
    // Fractions are cut before multiplying, as Load does with its sizes: [10.7, 3] counts 10 * 3 =
    // 30 pixels.
    return static_cast<size_t>(x) * static_cast<size_t>(y);
}

// The authored sprite pixels of everything in j, stopping once past the limit. Every load runs
// this over its whole document, so it keeps no places; the walk below finds the place only
// for a file that is over.
size_t TotalAuthoredPixels(const Json& j) {
    if (const size_t pixels = AuthoredPixels(j); pixels > 0) return pixels;
    if (!j.is_structured()) return 0;
    size_t sum = 0;
    for (const Json& v : j) {
        sum += TotalAuthoredPixels(v);
        // A partial sum is enough, since the caller just asks whether the limit was passed; the
        // enclosing calls add it and stop as well.
        if (sum > kMaxLoadPixels) break;
    }
    return sum;
}

// Counts like TotalAuthoredPixels, but sum is one running total and place is a single string,
// grown on the way down and cut back after each child. On failure it returns without cutting, so
// place still names the sprite that crossed the limit. With three sprites of 4096 by 4096, the
// third brings sum to 50331648 and is the one reported.
bool SumAuthoredPixels(const Json& j, std::string& place, size_t& sum, std::string& reason) {
    if (const size_t pixels = AuthoredPixels(j); pixels > 0) {
        sum += pixels;
        if (sum > kMaxLoadPixels) {
            reason = "the sprites of this file come to more than " + std::to_string(kMaxLoadPixels) +
                     " pixels; this one brings them to " + std::to_string(sum);
            return false;
        }
        return true;
    }
    if (!j.is_structured()) return true;
    const size_t at = place.size();
    size_t index = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++index) {
        place += '/';
        place += j.is_object() ? EscapeJsonPointerSegment(it.key()) : std::to_string(index);
        if (!SumAuthoredPixels(it.value(), place, sum, reason)) return false;
        place.resize(at);
    }
    return true;
}

// The keys double as sprite names, which Dump looks up again. Components of 0 and 1 survive the
// trip through bytes exactly, so Dump can compare colours with ==.
const std::map<std::string, glm::vec4, std::less<>>& BuiltInColors() {
    static const std::map<std::string, glm::vec4, std::less<>> colors = {
        {"white", {1, 1, 1, 1}}, {"black", {0, 0, 0, 1}}, {"clear", {0, 0, 0, 0}}};
    return colors;
}

// The colour of a texture whose pixels all match, if they do.
bool UniformColor(const Texture& t, glm::vec4& out) {
    // Needs at least one pixel and a buffer that fits the dimensions. The cast makes the product a
    // size_t before it can overflow an int.
    if (t.rgba.size() < 4 || t.rgba.size() != static_cast<size_t>(t.width) * t.height * 4) return false;
    for (size_t i = 4; i < t.rgba.size(); ++i)
        if (t.rgba[i] != t.rgba[i % 4]) return false;
    // The result carries the byte rounding: 0.5 stored as 128 comes back as about 0.502.
    out = glm::vec4(t.rgba[0], t.rgba[1], t.rgba[2], t.rgba[3]) / 255.0f;
    return true;
}
}  // namespace

// A width or height below 1 becomes 1. The name is copied into the texture first and moved into
// the sprite last, so those two steps cannot be swapped.
std::shared_ptr<Sprite> Sprite::Solid(const glm::vec4& color, int width, int height, std::string name) {
    auto texture = std::make_shared<Texture>();
    texture->width = std::max(width, 1);
    texture->height = std::max(height, 1);
    texture->name = name;
    texture->rgba.resize(static_cast<size_t>(texture->width) * texture->height * 4);
    const uint8_t px[4] = {ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a)};
    for (size_t i = 0; i < texture->rgba.size(); ++i) texture->rgba[i] = px[i % 4];
    auto sprite = FromTexture(std::move(texture));
    sprite->name = std::move(name);
    return sprite;
}

namespace {
using SpriteFileStore = AssetStore<Sprite>;
// Ignores case, so "Icon.PNG" counts. The unsigned char cast is needed because tolower is
// undefined for negative values other than EOF.
bool NamesImageFile(const std::string& name) {
    auto endsWith = [&](std::string_view ext) {
        if (name.size() < ext.size()) return false;
        for (size_t i = 0; i < ext.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(name[name.size() - ext.size() + i])) != ext[i])
                return false;
        return true;
    };
    return endsWith(".png") || endsWith(".jpg") || endsWith(".jpeg");
}
}  // namespace

void SpriteFiles::SetLoader(Engine& engine, Loader loader) {
    SpriteFileStore::Of(engine).SetLoader(std::move(loader));
}

void SpriteFiles::ShareLoader(Engine& from, Engine& to) {
    SetLoader(to, SpriteFileStore::Of(from).loader());
}

std::shared_ptr<Sprite> SpriteFiles::Load(Engine& engine, const std::string& name, std::string& error) {
    return SpriteFileStore::Of(engine).Load(name, error, "image");
}

void FieldCodec<std::shared_ptr<Sprite>>::Load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
        v = nullptr;
        return;
    }
    if (j.is_string()) {
        const std::string name = j.get<std::string>();
        if (NamesImageFile(name)) {
            Engine* engine = ctx.engine;
            if (!engine) {
                ctx.Fail("no engine to load the image '" + name + "' for");
                return;
            }
            std::string error;
            v = SpriteFiles::Load(*engine, name, error);
            // A picture is charged after it is read, since its size is not known earlier. Over the
            // budget, v is cleared so the failed load does not hold on to it.
            if (!v) {
                ctx.Fail(error);
            } else if (v->texture &&
                       !SpendPixels(ctx, v->texture.get(),
                                    static_cast<size_t>(v->texture->width) * v->texture->height)) {
                v = nullptr;
            }
            return;
        }
        auto it = BuiltInColors().find(name);
        if (it == BuiltInColors().end()) {
            ctx.Fail("unknown sprite '" + name +
                     "' (a sprite is an image file, \"white\", \"black\", \"clear\" or {\"color\": [...], "
                     "\"size\": [w, h]})");
            return;
        }
        v = Sprite::Solid(it->second, kBuiltInSize, kBuiltInSize, name);
        return;
    }
    if (!j.is_object()) {
        ctx.Fail("expected a sprite name or {\"color\", \"size\"}, got " + JsonTypeName(j));
        return;
    }
    glm::vec4 color(1.0f);
    glm::vec2 size(kBuiltInSize);
    float pixelsPerUnit = 100.0f;
    std::string name;
    // Collects the keys into locals and stops at the first failure, so v keeps its old sprite
    // unless the whole object is good. Missing keys leave white, 4 by 4 and 100.
    for (auto it = j.begin(); it != j.end() && !ctx.Failed(); ++it) {
        PlaceGuard g(ctx, it.key());
        if (it.key() == "color") {
            FieldCodec<glm::vec4>::Load(color, it.value(), ctx);
        } else if (it.key() == "size") {
            FieldCodec<glm::vec2>::Load(size, it.value(), ctx);
            if (!ctx.Failed() &&
                (size.x < 1 || size.y < 1 || size.x > kMaxGeneratedSize || size.y > kMaxGeneratedSize))
                ctx.Fail("a generated sprite is 1 to " + std::to_string(kMaxGeneratedSize) +
                         " pixels each way");
        } else if (it.key() == "pixelsPerUnit") {
            FieldCodec<float>::Load(pixelsPerUnit, it.value(), ctx);
            if (!ctx.Failed() && !(pixelsPerUnit > 0.0f)) ctx.Fail("pixelsPerUnit must be above 0");
        } else if (it.key() == "name") {
            FieldCodec<std::string>::Load(name, it.value(), ctx);
        } else {
            ctx.Fail("unknown key '" + it.key() + "' in a sprite");
        }
    }
    if (ctx.Failed()) return;
    // Charged before Solid allocates the pixels, with null because a new texture cannot have been
    // counted already.
    if (!SpendPixels(ctx, nullptr, static_cast<size_t>(size.x) * static_cast<size_t>(size.y))) return;
    v = Sprite::Solid(color, static_cast<int>(size.x), static_cast<int>(size.y), name);
    v->pixelsPerUnit = pixelsPerUnit;
}

bool CheckAuthoredSpritePixels(const Json& doc, std::string& place, std::string& reason) {
    place.clear();
    if (TotalAuthoredPixels(doc) <= kMaxLoadPixels) return true;
    size_t sum = 0;
    if (SumAuthoredPixels(doc, place, sum, reason)) return true;
    if (place.empty()) place = "/";
    return false;
}

Json FieldCodec<std::shared_ptr<Sprite>>::Dump(const std::shared_ptr<Sprite>& v) {
    if (!v) return nullptr;
    glm::vec4 color;
    // Decided by the pixels, so a decoded picture that happens to be one colour is written as a
    // generated sprite too.
    if (v->texture && UniformColor(*v->texture, color)) {
        auto it = BuiltInColors().find(v->name);
        // The name alone proves nothing: a sprite called "white" that is red or 8 by 8 must be
        // written in full, or loading it would give a different sprite.
        if (it != BuiltInColors().end() && it->second == color && v->texture->width == kBuiltInSize &&
            v->texture->height == kBuiltInSize)
            return v->name;
        Json o = {{"color", FieldCodec<glm::vec4>::Dump(color)},
                  {"size", Json::array({v->texture->width, v->texture->height})},
                  {"pixelsPerUnit", v->pixelsPerUnit}};
        if (!v->name.empty()) o["name"] = v->name;
        return o;
    }
    // A downloaded or decoded picture has no scene-file form; its name tells it apart.
    return v->name;
}

Cursor FieldCodec<std::shared_ptr<Sprite>>::Navigate(std::shared_ptr<Sprite>& v) {
    return ValueCursor(v);
}
