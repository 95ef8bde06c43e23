// PNG and JPEG decoding through stb_image; the only place its implementation
// is compiled.
#include "platform/image/ImageDecoder.h"

#include <algorithm>
#include <climits>
#include <vector>

// Only the formats our servers and assets use: every decoder left out is
// parser surface we do not expose to downloaded bytes.
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
// A second guard behind the pixel limit: stb refuses anything wider or taller
// than this by itself, whatever the caller's limits say.
#define STBI_MAX_DIMENSIONS 16384
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {
// The packaged decoder (stb_image 2.27) trusts two things a downloaded file
// controls: it writes a Huffman table's symbol sizes without checking that
// they fit (more than 256 codes overrun the table), and it decodes with
// tables the file never defined (reading whatever the heap held). Both are
// fixed upstream after 2.27; until then this walk refuses such files first.
// It reads the marker segments the way stb does, so a table cannot hide from
// it in a place where stb would still find it.
class JpegScreen {
public:
    explicit JpegScreen(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // stb's own test: one or more 0xFF, then SOI.
    static bool LooksLikeJpeg(std::span<const uint8_t> bytes) {
        size_t i = 0;
        if (bytes.empty() || bytes[0] != 0xFF) return false;
        while (i < bytes.size() && bytes[i] == 0xFF) ++i;
        return i < bytes.size() && bytes[i] == 0xD8;
    }

    // Empty when the stream is safe to hand to stb, otherwise the reason.
    std::string Check() {
        Marker();  // SOI, already seen by LooksLikeJpeg
        // Before the frame header stb skips stray bytes between segments.
        int m = Marker();
        while (!IsSof(m)) {
            if (std::string error = Segment(m); !error.empty()) return error;
            m = Marker();
            while (m == kNone) {
                if (AtEnd()) return "no frame header";
                m = Marker();
            }
        }
        if (std::string error = Frame(m == 0xC2); !error.empty()) return error;
        for (m = Marker(); m != 0xD9; m = Marker()) {
            if (m == 0xDA) {
                if (std::string error = Scan(); !error.empty()) return error;
                SkipEntropyData();
                continue;
            }
            if (m == 0xDC) {  // DNL
                if (Get16() != 4) return "bad DNL length";
                Get16();
                continue;
            }
            if (std::string error = Segment(m); !error.empty()) return error;
        }
        // A progressive image is dequantized only at the end.
        if (progressive_) {
            for (const Component& c : components_) {
                if (!quant_[c.tq]) return "quantization table never defined";
            }
        }
        return {};
    }

private:
    static constexpr int kNone = 0xFF;
    struct Component {
        int id = 0, tq = 0;
    };

    static bool IsSof(int m) { return m == 0xC0 || m == 0xC1 || m == 0xC2; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    // Past the end stb reads zeros; so does this.
    int Get8() { return AtEnd() ? 0 : bytes_[pos_++]; }
    int Get16() {
        const int high = Get8();
        return (high << 8) | Get8();
    }
    void Skip(size_t n) {
        pos_ = n > bytes_.size() - std::min(pos_, bytes_.size()) ? bytes_.size() : pos_ + n;
    }

    int Marker() {
        int x = Get8();
        if (x != 0xFF) return kNone;
        while (x == 0xFF) {
            if (AtEnd()) return 0;
            x = Get8();
        }
        return x;
    }

    std::string Segment(int m) {
        if (m == 0xDD) {  // DRI
            if (Get16() != 4) return "bad restart interval length";
            Get16();
            return {};
        }
        if (m == 0xDB) return Quantization();
        if (m == 0xC4) return Huffman();
        if ((m >= 0xE0 && m <= 0xEF) || m == 0xFE) {
            const int length = Get16();
            if (length < 2) return "bad segment length";
            Skip(static_cast<size_t>(length - 2));
            return {};
        }
        return "unsupported JPEG marker";
    }

    std::string Quantization() {
        int left = Get16() - 2;
        while (left > 0) {
            const int q = Get8();
            const int precision = q >> 4, table = q & 15;
            if (precision > 1 || table > 3) return "bad quantization table";
            Skip(precision ? 128 : 64);
            quant_[table] = true;
            left -= precision ? 129 : 65;
        }
        return left == 0 ? std::string() : "bad quantization table length";
    }

    std::string Huffman() {
        int left = Get16() - 2;
        while (left > 0) {
            const int q = Get8();
            const int tableClass = q >> 4, table = q & 15;
            if (tableClass > 1 || table > 3) return "bad Huffman table";
            int symbols = 0;
            for (int i = 0; i < 16; ++i) symbols += Get8();
            if (symbols > 256) return "Huffman table with more than 256 codes";
            Skip(static_cast<size_t>(symbols));
            (tableClass == 0 ? dc_ : ac_)[table] = true;
            left -= 17 + symbols;
        }
        return left == 0 ? std::string() : "bad Huffman table length";
    }

    std::string Frame(bool progressive) {
        progressive_ = progressive;
        const int length = Get16();
        Get8();   // precision, checked by stb
        Get16();  // height
        Get16();  // width
        const int count = Get8();
        if (count != 1 && count != 3 && count != 4) return "bad component count";
        if (length != 8 + 3 * count) return "bad frame header length";
        for (int i = 0; i < count; ++i) {
            Component c;
            c.id = Get8();
            Get8();  // sampling factors, checked by stb
            c.tq = Get8();
            if (c.tq > 3) return "bad quantization table index";
            components_.push_back(c);
        }
        return {};
    }

    std::string Scan() {
        const int length = Get16();
        const int count = Get8();
        if (count < 1 || count > 4 || count > static_cast<int>(components_.size())) return "bad scan";
        if (length != 6 + 2 * count) return "bad scan length";
        struct Use {
            size_t component;
            int dc, ac;
        };
        std::vector<Use> uses;
        for (int i = 0; i < count; ++i) {
            const int id = Get8();
            const int q = Get8();
            size_t which = 0;
            while (which < components_.size() && components_[which].id != id) ++which;
            if (which == components_.size()) return "scan names an unknown component";
            uses.push_back(Use{which, q >> 4, q & 15});
        }
        const int specStart = Get8();
        Get8();  // spectral end
        const int approximation = Get8();
        for (const Use& use : uses) {
            if (use.dc > 3 || use.ac > 3) return "bad Huffman table index";
            // Which tables the decoder will read in this scan.
            const bool needsDc = !progressive_ || (specStart == 0 && (approximation >> 4) == 0);
            const bool needsAc = !progressive_ || specStart != 0;
            if (needsDc && !dc_[use.dc]) return "Huffman table never defined";
            if (needsAc && !ac_[use.ac]) return "Huffman table never defined";
            if (!progressive_ && !quant_[components_[use.component].tq])
                return "quantization table never defined";
        }
        return {};
    }

    // Up to the next marker that is neither stuffing nor a restart: stb
    // never reads a segment from inside the data before that point.
    void SkipEntropyData() {
        while (!AtEnd()) {
            if (bytes_[pos_] != 0xFF) {
                ++pos_;
                continue;
            }
            size_t next = pos_ + 1;
            while (next < bytes_.size() && bytes_[next] == 0xFF) ++next;
            if (next >= bytes_.size()) {
                pos_ = next;
                return;
            }
            const uint8_t c = bytes_[next];
            if (c == 0x00 || (c >= 0xD0 && c <= 0xD7)) {
                pos_ = next + 1;
                continue;
            }
            return;  // leaves the 0xFF for Marker()
        }
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool progressive_ = false;
    bool dc_[4] = {}, ac_[4] = {}, quant_[4] = {};
    std::vector<Component> components_;
};

struct StbiPixels {
    stbi_uc* data = nullptr;
    ~StbiPixels() { stbi_image_free(data); }
};

std::string Reason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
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
    if (JpegScreen::LooksLikeJpeg(bytes)) {
        if (std::string problem = JpegScreen(bytes).Check(); !problem.empty()) {
            result.error = "not a usable JPEG image (" + problem + ")";
            return result;
        }
    }
    const int length = static_cast<int>(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (!stbi_info_from_memory(bytes.data(), length, &width, &height, &channels)) {
        result.error = "not a PNG or JPEG image (" + Reason() + ")";
        return result;
    }
    if (width <= 0 || height <= 0) {
        result.error = "image has no pixels";
        return result;
    }
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pixels > limits.maxPixels) {
        result.error = "image of " + std::to_string(width) + "x" + std::to_string(height) +
                       " pixels exceeds the limit of " + std::to_string(limits.maxPixels) + " pixels";
        result.limitHit = true;
        return result;
    }

    StbiPixels decoded;
    int decodedWidth = 0, decodedHeight = 0;
    decoded.data = stbi_load_from_memory(bytes.data(), length, &decodedWidth, &decodedHeight, &channels, 4);
    if (!decoded.data) {
        result.error = "image could not be decoded (" + Reason() + ")";
        return result;
    }
    // The header was already checked, but the decoder has the last word on the size.
    if (decodedWidth != width || decodedHeight != height) {
        result.error = "image size changed while decoding";
        return result;
    }

    auto texture = std::make_shared<Texture>();
    texture->width = width;
    texture->height = height;
    texture->name = name;
    texture->rgba.assign(decoded.data, decoded.data + pixels * 4);
    result.texture = std::move(texture);
    return result;
}
