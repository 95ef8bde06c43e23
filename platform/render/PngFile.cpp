// PNG output through stb_image_write.
#include "platform/render/PngFile.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/CheckedFile.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
void Append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}
}  // namespace

bool PngFile::Write(const std::string& path, const Texture& image, std::string& error) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        error = "no pixels to write";
        return false;
    }
    std::string bytes;
    if (!stbi_write_png_to_func(&Append, &bytes, image.width, image.height, 4, image.rgba.data(),
                                image.width * 4)) {
        error = path + ": cannot be encoded";
        return false;
    }
    // Written beside the name and moved over it: a link planted at the name is replaced,
    // never followed, and a full disk leaves no half picture under the name.
    const std::string temp = path + ".part";
    const int fd = CheckedFile::OpenForReplace(temp, error);
    if (fd < 0) return false;
    std::string reason;
    const bool written = CheckedFile::WriteAll(fd, bytes.data(), bytes.size(), reason);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        error = path + ": cannot be written" + (reason.empty() ? std::string() : ": " + reason);
        return false;
    }
    return true;
}
