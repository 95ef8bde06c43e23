// Reading numbers from text exactly as std::from_chars does, on every standard library the
// game builds with (the browser build's library parses whole numbers only).
#pragma once
#include <string_view>

namespace NumberParse {
// The whole of `text` as a decimal double: no spaces, no leading '+', no hex, nothing after
// the number. False, with `out` untouched, for anything else or a value past a double.
bool ParseDouble(std::string_view text, double& out);
// The same through the C library's strtod, the path of libraries without a float from_chars;
// built everywhere so both paths are tested against one table.
bool ParseDoubleWithStrtod(std::string_view text, double& out);
}  // namespace NumberParse
