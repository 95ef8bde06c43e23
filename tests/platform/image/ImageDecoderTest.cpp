// The image decoder on crafted and damaged PNG and JPEG bytes: each is an image of
// the right size or a clear error, and never a read outside the bytes given.
#include <gtest/gtest.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
// clang-format on

#include <cstring>
#include <string>
#include <vector>

#include "platform/image/ImageDecoder.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {

// Makes RGBA pixels whose colour bytes keep changing, so swapped or shifted pixels show up in a
// comparison. The cast wraps modulo 256: byte 40 is 280, stored as 24. Every fourth byte is an
// opaque alpha.
std::vector<uint8_t> Gradient(int width, int height) {
    std::vector<uint8_t> px(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7);
    return px;
}

std::string Png(int width, int height) {
    std::string out;
    const auto px = Gradient(width, height);
    // The encoder hands its output to the callback, which appends it to the string passed as
    // context. The last argument is the row stride in bytes.
    stbi_write_png_to_func(
        [](void* ctx, void* data, int size) {
            static_cast<std::string*>(ctx)->append(static_cast<char*>(data), static_cast<size_t>(size));
        },
        &out, width, height, 4, px.data(), width * 4);
    return out;
}

// A progressive JPEG, written by the same library family that reads it.
std::string ProgressiveJpeg(int width, int height) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    // The error handler has to be in place before the compressor is created, because creating it
    // can already report an error.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    // A null buffer of size zero makes jpeg_mem_dest allocate the memory itself, and the caller
    // has to free it.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The progressive scan
    // script comes after them, since they would replace it.
    jpeg_set_defaults(&cinfo);
    jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
    while (cinfo.next_scanline < cinfo.image_height) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = static_cast<uint8_t>(i * 5 + cinfo.next_scanline * 9);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied after jpeg_finish_compress, which flushes the last bytes and sets the final buffer
    // and size. Destroying the compressor does not release that buffer.
    std::string out(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return out;
}

// A PNG chunk: length, type, data and the CRC-32 over type and data.
std::string Chunk(const std::string& type, const std::string& data) {
    // PNG stores its numbers with the highest byte first.
    auto be32 = [](uint32_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                           static_cast<char>(v)};
    };
    const std::string body = type + data;
    uint32_t crc = 0xFFFFFFFFu;
    for (char c : body) {
        crc ^= static_cast<uint8_t>(c);
        // The subtraction gives a mask of all ones when the lowest bit is set and zero otherwise,
        // so the polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // The length counts the data alone, while the CRC covers the type as well.
    return be32(static_cast<uint32_t>(data.size())) + body + be32(~crc);
}

// The chunks of a PNG after its signature, with `edit` applied to each before it is kept.
template <class Edit>
std::string EditChunks(const std::string& png, Edit edit) {
    std::string out = png.substr(0, 8);
    // A chunk has 12 bytes besides its data: length, type and CRC, four each. The loop ends when
    // fewer than that are left.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                                (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
        const std::string type = png.substr(at + 4, 4);
        // The edit receives the type, the data and the whole chunk, and its result replaces that
        // chunk: it may return it unchanged, put another in front or build a new one.
        out += edit(type, png.substr(at + 8, length), png.substr(at, 12 + length));
        at += 12 + length;
    }
    return out;
}

// The start-of-frame of a JPEG rewritten to claim another size.
std::string JpegClaiming(std::string jpeg, uint16_t width, uint16_t height) {
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        const uint8_t m = static_cast<uint8_t>(jpeg[i + 1]);
        // 0xC0 starts a baseline frame and 0xC2 a progressive one. After the two marker bytes come
        // a 2-byte length and one byte of precision, so the height is at offset 5 and the width at
        // 7, high byte first: 20000 is 4E 20.
        if (static_cast<uint8_t>(jpeg[i]) == 0xFF && (m == 0xC0 || m == 0xC2)) {
            jpeg[i + 5] = static_cast<char>(height >> 8);
            jpeg[i + 6] = static_cast<char>(height);
            jpeg[i + 7] = static_cast<char>(width >> 8);
            jpeg[i + 8] = static_cast<char>(width);
            break;
        }
    }
    return jpeg;
}

DecodedImage Decode(const std::string& bytes, ImageDecodeLimits limits = {}) {
    return ImageDecoder::Decode({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, limits);
}

TEST(ImageDecoder, ProgressiveJpegsAndPngsDecodeToTheirSize) {
    // Neither side is a multiple of 8, so the decoder has to cut off the padding of the last
    // blocks.
    const DecodedImage jpeg = Decode(ProgressiveJpeg(17, 9));
    ASSERT_TRUE(jpeg.texture) << jpeg.error;
    EXPECT_EQ(jpeg.texture->width, 17);
    EXPECT_EQ(jpeg.texture->height, 9);
    EXPECT_EQ(jpeg.texture->rgba.size(), 17u * 9u * 4u);
    // Index 3 is the alpha of the first pixel, which the JPEG itself does not store.
    EXPECT_EQ(jpeg.texture->rgba[3], 255) << "a JPEG is opaque";

    const DecodedImage png = Decode(Png(5, 3));
    ASSERT_TRUE(png.texture) << png.error;
    EXPECT_EQ(png.texture->rgba, Gradient(5, 3)) << "PNG is lossless";

    // An empty data chunk before the real one is legal and skipped.
    const std::string emptyFirst =
        EditChunks(Png(5, 3), [](const std::string& type, const std::string&, const std::string& whole) {
            return type == "IDAT" ? Chunk("IDAT", "") + whole : whole;
        });
    const DecodedImage skipped = Decode(emptyFirst);
    ASSERT_TRUE(skipped.texture) << skipped.error;
    EXPECT_EQ(skipped.texture->rgba, Gradient(5, 3));
}

TEST(ImageDecoder, DamagedAndOversizedImagesAreRefusedWithTheReason) {
    const std::string png = Png(5, 3);
    const std::string jpeg = ProgressiveJpeg(16, 16);
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
        bool limitHit;
    };
    // Cutting 20 bytes off the PNG removes the 12-byte end chunk, the CRC of the data chunk and
    // the last 4 bytes of its data. The claimed 20000 x 20000 is 400 million pixels, far over the
    // limit, and is the one row that must report limitHit.
    const Case cases[] = {
        {"only a zero-length data chunk",
         EditChunks(png, [](const std::string& type, const std::string&,
                            const std::string& whole) { return type == "IDAT" ? Chunk("IDAT", "") : whole; }),
         "PNG image could not be decoded (Not enough image data)", false},
        {"data cut short", png.substr(0, png.size() - 20),
         "PNG image could not be decoded (read beyond end of data)", false},
        {"header CRC broken",
         [&] {
             // The header's fields start at byte 16 with the width, so byte 20 is the top byte of
             // the height. The stored CRC no longer matches it.
             std::string b = png;
             b[20] ^= 1;
             return b;
         }(),
         "not a usable PNG image (IHDR: CRC error)", false},
        {"zero width",
         EditChunks(png,
                    [](const std::string& type, const std::string& data, const std::string& whole) {
                        if (type != "IHDR") return whole;
                        std::string d = data;
                        // The width is the first four bytes of the header data. Chunk computes a
                        // new CRC, so the zero width is what gets refused and not a bad checksum.
                        d[0] = d[1] = d[2] = d[3] = 0;
                        return Chunk("IHDR", d);
                    }),
         "not a usable PNG image (Invalid IHDR data)", false},
        {"JPEG claiming 20000 x 20000", JpegClaiming(jpeg, 20000, 20000),
         "image of 20000x20000 pixels exceeds the limit of 4194304 pixels", true},
        {"JPEG claiming no height", JpegClaiming(jpeg, 16, 0),
         "not a usable JPEG image (Empty JPEG image (DNL not supported))", false},
        {"JPEG cut inside its header", jpeg.substr(0, 40), "not a usable JPEG image (", false},
        {"neither format", "GIF89a\x01\x00\x01\x00", "not a PNG or JPEG image", false},
    };
    for (const Case& c : cases) {
        const DecodedImage image = Decode(c.bytes);
        EXPECT_FALSE(image.texture) << c.what;
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix and leaves the end of the message open.
        EXPECT_EQ(image.error.rfind(c.error, 0), 0u) << c.what << ": " << image.error;
        EXPECT_EQ(image.limitHit, c.limitHit) << c.what;
    }
}

}  // namespace
