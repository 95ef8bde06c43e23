// Pixel data and sprites cut from it; the renderer uploads textures lazily.
#pragma once
#include <cstdint>
#include <functional>
#include <glm/vec4.hpp>
#include <memory>
#include <string>
#include <vector>

#include "core/TypeRegistry.h"

struct Texture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
    std::string name;
};

struct Sprite {
    std::shared_ptr<Texture> texture;
    // Rectangle in pixels inside the texture; the whole texture by default.
    float x = 0, y = 0, width = 0, height = 0;
    float pixelsPerUnit = 100.0f;
    std::string name;
    static std::shared_ptr<Sprite> FromTexture(std::shared_ptr<Texture> texture);
    // A sprite of one colour (components 0..1), for flat panels, bars and placeholders.
    static std::shared_ptr<Sprite> Solid(const glm::vec4& color, int width, int height,
                                         std::string name = {});
};

// Image files named in scene data are read by a loader the app sets up (it knows the
// assets folder and the image decoder); loaded sprites are kept by name.
struct SpriteFiles {
    using Loader = std::function<std::shared_ptr<Sprite>(const std::string& name, std::string& error)>;
    // Replaces the engine's loader and forgets the sprites it kept.
    static void SetLoader(Engine& engine, Loader loader);
    // Gives `to` the loader of `from` (a scratch engine checking files for another).
    static void ShareLoader(Engine& from, Engine& to);
    static std::shared_ptr<Sprite> Load(Engine& engine, const std::string& name, std::string& error);
};

// Sprites in scene files:
//   "sprites/icon.png"                             a PNG or JPEG file inside the assets folder
//   "white", "black", "clear"                      a small built-in sprite of that colour
//   {"color": [r,g,b,a], "size": [w,h],            a generated sprite of one colour,
//    "pixelsPerUnit": 100, "name": "Bar"}          size in pixels (1..4096 each way, default 4x4)
//   null                                           no sprite
// The pixels of every generated sprite a document spells out ({"size": [w, h]} with only
// the keys above), summed before anything is built: a file whose sprites come to more than
// one load may make is refused at the sprite that crosses the limit (place and reason set),
// before a single pixel of them exists.
bool CheckAuthoredSpritePixels(const Json& doc, std::string& place, std::string& reason);

template <>
struct FieldCodec<std::shared_ptr<Sprite>> {
    static void Load(std::shared_ptr<Sprite>& v, const Json& j, LoadContext& ctx);
    static Json Dump(const std::shared_ptr<Sprite>& v);
    static Cursor Navigate(std::shared_ptr<Sprite>& v);
};
