// Font baking with stb_truetype.
#include "platform/render/FontAtlas.h"

#include <algorithm>

#include "core/CheckedFile.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace {
// Bakes a font's glyphs into one square texture and lays text out from their measures. Load fills
// the glyph table once; Measure adds up advances from it and scales them from kBakeSize to the
// wanted size. FitText tries sizes through Wrap, which breaks lines by what Measure says. The
// lines handed back are views into the caller's text, so that text must outlive them.
constexpr int kAtlasSize = 512;
constexpr size_t kMaxFontBytes = CheckedFile::kFontBytes;
}  // namespace

std::unique_ptr<FontAtlas> FontAtlas::Load(const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!CheckedFile::ReadBytes(path, kMaxFontBytes, bytes, error)) return nullptr;
    // stb_truetype takes a bare pointer without a length, so a file shorter than the 12-byte font
    // header has to be turned away before it is parsed.
    if (bytes.size() < 12) {
        error = path + ": not a font file of a sensible size";
        return nullptr;
    }
    stbtt_fontinfo info;
    const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), 0);
    if (offset < 0 || !stbtt_InitFont(&info, bytes.data(), offset)) {
        error = path + ": not a TrueType font";
        return nullptr;
    }
    std::vector<unsigned char> coverage(static_cast<size_t>(kAtlasSize * kAtlasSize));
    std::array<stbtt_bakedchar, kCharCount> baked{};
    const int rows = stbtt_BakeFontBitmap(bytes.data(), offset, kBakeSize, coverage.data(), kAtlasSize,
                                          kAtlasSize, kFirstChar, kCharCount, baked.data());
    // Zero means not even the first glyph fitted. A negative result means only some did; that is
    // accepted, and the glyphs left out keep the zeros baked started with.
    if (rows == 0) {
        error = path + ": no glyphs could be baked";
        return nullptr;
    }
    std::unique_ptr<FontAtlas> atlas(new FontAtlas());
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
    atlas->ascent_ = static_cast<float>(ascent) * scale;
    // Fonts store the descent as a negative number below the baseline; the sign is turned so that
    // Descent() is positive.
    atlas->descent_ = static_cast<float>(-descent) * scale;
    for (int i = 0; i < kCharCount; ++i) {
        const stbtt_bakedchar& b = baked[static_cast<size_t>(i)];
        const float inv = 1.0f / kAtlasSize;
        // The bitmap is baked at kBakeSize, so a glyph's texel size is also its pixel size.
        // Texture coordinates are divided by the atlas size: texel 128 of 512 becomes 0.25.
        atlas->glyphs_[static_cast<size_t>(i)] = {b.xoff,
                                                  b.yoff,
                                                  b.xoff + static_cast<float>(b.x1 - b.x0),
                                                  b.yoff + static_cast<float>(b.y1 - b.y0),
                                                  static_cast<float>(b.x0) * inv,
                                                  static_cast<float>(b.y0) * inv,
                                                  static_cast<float>(b.x1) * inv,
                                                  static_cast<float>(b.y1) * inv,
                                                  b.xadvance};
    }
    auto tex = std::make_shared<Texture>();
    tex->width = tex->height = kAtlasSize;
    tex->name = "font";
    tex->rgba.resize(coverage.size() * 4);
    for (size_t i = 0; i < coverage.size(); ++i) {
        tex->rgba[i * 4 + 0] = tex->rgba[i * 4 + 1] = tex->rgba[i * 4 + 2] = 255;
        tex->rgba[i * 4 + 3] = coverage[i];
    }
    atlas->texture_ = std::move(tex);
    return atlas;
}

const FontAtlas::Glyph& FontAtlas::GlyphFor(char32_t c) const {
    // The baked range is 32 to 255. U+FFFD lies outside it, so broken UTF-8 also draws as '?'.
    if (c < static_cast<char32_t>(kFirstChar) || c >= static_cast<char32_t>(kFirstChar + kCharCount))
        c = U'?';
    return glyphs_[static_cast<size_t>(c - kFirstChar)];
}

float FontAtlas::Measure(std::string_view utf8, float fontSize) const {
    float width = 0.0f;
    for (size_t i = 0; i < utf8.size();) width += GlyphFor(NextCodepoint(utf8, i)).advance;
    return width * fontSize / kBakeSize;
}

// i must be below s.size(), as the first byte is read unchecked. Every path moves i on by at least
// one byte, which is what ends the callers' loops.
char32_t FontAtlas::NextCodepoint(std::string_view s, size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    if (extra < 0) {
        ++i;
        return 0xFFFD;
    }
    // The mask keeps the lead byte's payload bits. For C3 A9, extra is 1, the mask is 1F and c
    // starts as 3; the next byte adds 29 hex, giving E9, an e with an acute accent.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        if (i + static_cast<size_t>(k) >= s.size()) {
            // Only the lead byte is skipped, so a good character right after a cut-off sequence is
            // still read.
            ++i;
            return 0xFFFD;
        }
        const auto cont = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((cont >> 6) != 2) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (cont & 0x3F);
    }
    i += static_cast<size_t>(extra) + 1;
    return c;
}

std::vector<char32_t> FontAtlas::Decode(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) out.push_back(NextCodepoint(s, i));
    return out;
}

void FontAtlas::Wrap(std::string_view text, float fontSize, float maxWidth,
                     std::vector<std::string_view>& lines) const {
    // A line is a stretch of the text itself (its words and the single spaces between them).
    lines.clear();
    size_t start = 0;
    // The bound includes text.size(), so an empty text gives one empty line and "a\n" gives "a"
    // and an empty line.
    while (start <= text.size()) {
        const size_t nl = text.find('\n', start);
        const std::string_view para =
            text.substr(start, nl == std::string_view::npos ? text.npos : nl - start);
        size_t lineStart = 0, lineEnd = 0;
        bool lineEmpty = true;
        size_t pos = 0;
        while (pos <= para.size()) {
            const size_t sp = para.find(' ', pos);
            const size_t wordEnd = sp == std::string_view::npos ? para.size() : sp;
            const std::string_view candidate =
                lineEmpty ? para.substr(pos, wordEnd - pos) : para.substr(lineStart, wordEnd - lineStart);
            // A line breaks only when it already holds something, so a single word wider than
            // maxWidth stays whole and runs over. With room for five equal-width characters, "aa
            // bb cc" becomes "aa bb" and "cc"; the space at the break is dropped.
            if (!lineEmpty && Measure(candidate, fontSize) > maxWidth) {
                lines.push_back(para.substr(lineStart, lineEnd - lineStart));
                lineStart = pos;
            } else if (lineEmpty) {
                lineStart = pos;
            }
            lineEnd = wordEnd;
            // A leading space leaves the line empty, so lineStart moves past it with the next
            // word.
            lineEmpty = lineEnd == lineStart;
            if (sp == std::string_view::npos) break;
            pos = sp + 1;
        }
        lines.push_back(para.substr(lineStart, lineEnd - lineStart));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

FontAtlas::Fit FontAtlas::FitText(std::string_view text, glm::vec2 box, float fontSize,
                                  std::vector<std::string_view>& lines) const {
    // Half a pixel of slack: a line exactly as wide as its box is not clipped.
    auto fitsAt = [&](float size) {
        // Each try rewrites lines, so the caller is left with the wrapping of the last size tried,
        // which is the one returned.
        Wrap(text, size, box.x, lines);
        float widest = 0.0f;
        for (const std::string_view l : lines) widest = std::max(widest, Measure(l, size));
        const float height = size * kLineSpacing * static_cast<float>(lines.size());
        return widest <= box.x + 0.5f && height <= box.y + 0.5f;
    };
    Fit fit;
    if (fontSize <= 0.0f) return fit;
    const float smallest = fontSize * kMinShrink;
    // The step is 5% of the size but at least 1: 40 goes down by 2 to 24. The small tolerance
    // keeps rounding from losing the last step.
    for (float size = fontSize; size >= smallest - 1e-3f; size -= std::max(1.0f, fontSize * 0.05f))
        if (fitsAt(size)) {
            fit.fontSize = size;
            return fit;
        }
    // Steps of 1 can miss the lower limit: 10.5 ends at 6.5 while the limit is 6.3, so that size
    // is tried by itself.
    fit.fontSize = smallest;
    fit.fits = fitsAt(smallest);
    return fit;
}
