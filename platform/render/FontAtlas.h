// A TrueType font baked into one texture, with the measures that lay text out.
#pragma once
#include <array>
#include <glm/vec2.hpp>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Texture.h"

class FontAtlas {
public:
    // The font the UI draws with: DejaVu Sans from fonts-dejavu-core.
    static constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    static constexpr float kBakeSize = 32.0f;  // pixels; drawn sizes scale from it
    static constexpr int kFirstChar = 32;
    static constexpr int kCharCount = 224;  // printable ASCII and Latin-1

    // Null, with the reason, when the file cannot be read or is no usable font.
    static std::unique_ptr<FontAtlas> Load(const std::string& path, std::string& error);

    // White glyphs with coverage in alpha, rows top to bottom.
    const std::shared_ptr<Texture>& texture() const { return texture_; }

    struct Glyph {
        // Corners in pixels at kBakeSize, relative to the pen on the baseline, y down.
        float x0, y0, x1, y1;
        float u0, v0, u1, v1;
        float advance;
    };
    // Characters outside the baked range draw as '?'.
    const Glyph& GlyphFor(char32_t c) const;
    float Ascent() const { return ascent_; }    // at kBakeSize, above the baseline
    float Descent() const { return descent_; }  // at kBakeSize, below the baseline (positive)
    // The width of a line of UTF-8 text at a font size.
    float Measure(std::string_view utf8, float fontSize) const;

    // Line height per font size.
    static constexpr float kLineSpacing = 1.15f;
    // A text set in a rectangle wraps at spaces; when its lines still run past the
    // rectangle, it shrinks, down to kMinShrink of its size. `fits` is false when even
    // that is too big: then it draws at the smallest size and shows clipped.
    static constexpr float kMinShrink = 0.6f;
    struct Fit {
        float fontSize = 0.0f;
        bool fits = true;
    };
    // `lines` gets the lines at the size chosen: stretches of the text itself.
    Fit FitText(std::string_view utf8, glm::vec2 box, float fontSize,
                std::vector<std::string_view>& lines) const;
    // The text's lines wrapped to a width at a font size (newlines always break), into
    // `lines`, which keeps its storage from call to call.
    void Wrap(std::string_view utf8, float fontSize, float maxWidth,
              std::vector<std::string_view>& lines) const;

    // UTF-8 to code points; a broken sequence reads as U+FFFD and decoding goes on.
    static std::vector<char32_t> Decode(std::string_view utf8);
    // The code point that starts at byte i (U+FFFD for a broken sequence); moves i past it.
    static char32_t NextCodepoint(std::string_view utf8, size_t& i);

private:
    FontAtlas() = default;
    std::shared_ptr<Texture> texture_;
    std::array<Glyph, kCharCount> glyphs_{};
    float ascent_ = 0.0f;
    float descent_ = 0.0f;
};
