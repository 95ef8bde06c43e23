// Pixel data and sprites cut from it; the renderer uploads textures lazily.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
};
