// Which addresses the platform hands on: a scheme check shared by the web
// client and the URL opener, so both read addresses the same way.
#pragma once
#include <cctype>
#include <initializer_list>
#include <string_view>

struct UrlScheme {
    // True when url starts with one of the schemes (lower case, with "://"), in any
    // case, and has something after it.
    static bool IsOneOf(std::string_view url, std::initializer_list<std::string_view> schemes) {
        for (std::string_view scheme : schemes)
            if (url.size() > scheme.size() && StartsWithNoCase(url, scheme)) return true;
        return false;
    }
    static bool StartsWithNoCase(std::string_view text, std::string_view lowerPrefix) {
        if (text.size() < lowerPrefix.size()) return false;
        for (size_t i = 0; i < lowerPrefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != lowerPrefix[i]) return false;
        return true;
    }
};
