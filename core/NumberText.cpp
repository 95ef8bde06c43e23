// Decimal doubles from text: std::from_chars where the library has it, else the C parser held
// to the same grammar.
#include "core/NumberText.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>

namespace NumberParse {
bool ParseDoubleWithStrtod(std::string_view text, double& out) {
    // strtod also takes spaces, a '+' and hex, which from_chars refuses: keep those out first.
    const size_t lead = !text.empty() && text[0] == '-' ? 1 : 0;
    if (lead >= text.size()) return false;
    const char c = text[lead];
    const bool startsNumber =
        (c >= '0' && c <= '9') || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
    if (!startsNumber) return false;
    if (text.size() > lead + 1 && c == '0' && (text[lead + 1] == 'x' || text[lead + 1] == 'X')) return false;
    const std::string copy(text);  // strtod wants the text to end in a NUL
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    if (errno == ERANGE || end != copy.c_str() + copy.size()) return false;
    out = value;
    return true;
}

bool ParseDouble(std::string_view text, double& out) {
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    if (text.empty()) return false;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
#else
    return ParseDoubleWithStrtod(text, out);
#endif
}
}  // namespace NumberParse
