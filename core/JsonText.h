// Parsing JSON text that comes from outside the program (scene files, scenarios,
// settings, server replies): every failure is a place and a reason, never a throw.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "core/Json.h"

class JsonText {
public:
    // Deeper than this, a document is refused before anything walks it: copying,
    // printing and freeing a JSON value all recurse once per level.
    static constexpr int kMaxDepth = 512;

    struct Error {
        size_t line = 0;
        size_t column = 0;
        std::string reason;
        // "line 3, column 12"
        std::string Place() const;
    };

    // True with out set; false with error set and out left null.
    static bool Parse(std::string_view text, Json& out, Error& error, int maxDepth = kMaxDepth);
};
