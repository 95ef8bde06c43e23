// PNG and JPEG decoding of untrusted bytes (downloads, sprite files) through the
// system's libpng and libjpeg-turbo, which are fuzzed continuously upstream.
#include "platform/image/ImageDecoder.h"

// clang-format off
#include <cstdio>   // jpeglib.h needs FILE and size_t first
#include <csetjmp>
#include <jpeglib.h>
#include <png.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// Whatever the caller's limits say, neither side may be longer than this.
constexpr uint32_t kMaxSide = 16384;
// A progressive JPEG may hold any number of scans, each a pass over the whole
// image; real encoders write about ten.
constexpr int kMaxJpegScans = 500;

struct Pixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
    std::string error;
    bool limitHit = false;
};

// Empty when a picture of this size may be decoded; otherwise the reason (and limitHit).
std::string CheckSize(uint32_t width, uint32_t height, const ImageDecodeLimits& limits, bool& limitHit) {
    if (width == 0 || height == 0) return "image has no pixels";
    const size_t pixels = static_cast<size_t>(width) * height;
    if (width > kMaxSide || height > kMaxSide || pixels > limits.maxPixels) {
        limitHit = true;
        return "image of " + std::to_string(width) + "x" + std::to_string(height) +
               " pixels exceeds the limit of " +
               std::to_string(std::min(limits.maxPixels, static_cast<size_t>(kMaxSide) * kMaxSide)) +
               " pixels";
    }
    return {};
}

bool IsPng(std::span<const uint8_t> bytes) {
    return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

bool IsJpeg(std::span<const uint8_t> bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

void DecodePng(std::span<const uint8_t> bytes, const ImageDecodeLimits& limits, Pixels& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        out.error = std::string("not a usable PNG image (") + image.message + ")";
        return;
    }
    // The header alone decides the size, before any pixel memory is spent.
    out.error = CheckSize(image.width, image.height, limits, out.limitHit);
    if (!out.error.empty()) {
        png_image_free(&image);
        return;
    }
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        out.error = std::string("PNG image could not be decoded (") + image.message + ")";
        out.rgba.clear();
    }
    png_image_free(&image);
}

// libjpeg reports a fatal error by calling error_exit, which must not return:
// it jumps back to the decode call with the library's message.
struct JpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void JpegFail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (damaged data the library can step over) are not printed.
void JpegQuiet(j_common_ptr) {}

void JpegCountScans(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxJpegScans) {
        auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
        std::snprintf(errors->message, sizeof errors->message, "more than %d scans", kMaxJpegScans);
        std::longjmp(errors->jump, 1);
    }
}

// Only plain C objects live in this frame: a jump back here skips no destructor,
// and the output it fills belongs to the caller.
void DecodeJpeg(std::span<const uint8_t> bytes, const ImageDecodeLimits& limits, Pixels& out) {
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = JpegFail;
    errors.manager.output_message = JpegQuiet;
    errors.message[0] = '\0';
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        out.error = std::string("not a usable JPEG image (") + errors.message + ")";
        out.rgba.clear();
        return;
    }
    jpeg_create_decompress(&cinfo);
    errors.progress.progress_monitor = JpegCountScans;
    cinfo.progress = &errors.progress;
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    out.error = CheckSize(cinfo.image_width, cinfo.image_height, limits, out.limitHit);
    if (!out.error.empty()) {
        jpeg_destroy_decompress(&cinfo);
        return;
    }
    // A progressive image keeps every coefficient until its last scan: a few bytes a
    // pixel for each component. Anything asking for far more than that is refused.
    cinfo.mem->max_memory_to_use = static_cast<long>(
        std::min<size_t>(static_cast<size_t>(cinfo.image_width) * cinfo.image_height * 32, LONG_MAX));
    cinfo.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&cinfo);
    out.width = cinfo.output_width;
    out.height = cinfo.output_height;
    out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.rgba.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * 4;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
}

}  // namespace

DecodedImage ImageDecoder::Decode(std::span<const uint8_t> bytes, const ImageDecodeLimits& limits,
                                  const std::string& name) {
    DecodedImage result;
    if (bytes.empty()) {
        result.error = "image is empty";
        return result;
    }
    if (bytes.size() > limits.maxBytes || bytes.size() > static_cast<size_t>(INT_MAX)) {
        result.error = "image of " + std::to_string(bytes.size()) + " bytes exceeds the limit of " +
                       std::to_string(limits.maxBytes) + " bytes";
        result.limitHit = true;
        return result;
    }
    Pixels pixels;
    if (IsPng(bytes)) {
        DecodePng(bytes, limits, pixels);
    } else if (IsJpeg(bytes)) {
        DecodeJpeg(bytes, limits, pixels);
    } else {
        result.error = "not a PNG or JPEG image";
        return result;
    }
    if (!pixels.error.empty()) {
        result.error = pixels.error;
        result.limitHit = pixels.limitHit;
        return result;
    }
    if (pixels.rgba.size() != static_cast<size_t>(pixels.width) * pixels.height * 4) {
        result.error = "image could not be decoded";
        return result;
    }
    auto texture = std::make_shared<Texture>();
    texture->width = static_cast<int>(pixels.width);
    texture->height = static_cast<int>(pixels.height);
    texture->name = name;
    texture->rgba = std::move(pixels.rgba);
    result.texture = std::move(texture);
    return result;
}
