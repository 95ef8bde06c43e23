// Writes RGBA pixels (rows top to bottom) as a PNG file.
#pragma once
#include <string>

#include "core/Texture.h"

class PngFile {
public:
    // False with the reason when the image is empty or the file cannot be written.
    static bool Write(const std::string& path, const Texture& image, std::string& error);
};
