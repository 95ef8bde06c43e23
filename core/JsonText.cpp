// JSON parsing with a depth limit, through the library's event interface so
// that every error (syntax, a number past a double's range) comes back with
// its byte offset instead of as one of several exception types.
#include "core/JsonText.h"

#include <utility>

namespace {

// The line and column of byte offset `byte` (the library counts from 1, and
// points just past the character it stopped at).
void LineAndColumn(std::string_view text, size_t byte, size_t& line, size_t& column) {
    line = 1;
    column = 1;
    for (size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
}

// The library's message without its exception tag and its own place.
std::string LibraryReason(const std::string& what) {
    std::string msg = what;
    if (msg.rfind("[json.exception.", 0) == 0) {
        const size_t close = msg.find("] ");
        if (close != std::string::npos) msg.erase(0, close + 2);
    }
    if (msg.rfind("parse error", 0) == 0) {
        const size_t colon = msg.find(": ");
        if (colon != std::string::npos) msg.erase(0, colon + 2);
    }
    return msg;
}

// Where the nesting first passes maxDepth: the offset just past the bracket
// that opens one level too many. Only asked once the parser has stopped there,
// so the text up to that point is well-formed and strings are easy to skip.
size_t FirstTooDeep(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > maxDepth) return i + 1;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return text.size();
}

// The library's document builder, with a count of open levels in front.
class DepthLimitedBuilder {
public:
    using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

    DepthLimitedBuilder(Json& out, int maxDepth) : builder_(out, false), maxDepth_(maxDepth) {}

    bool null() { return builder_.null(); }
    bool boolean(bool v) { return builder_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return builder_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return builder_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return builder_.number_float(v, s); }
    bool string(Json::string_t& v) { return builder_.string(v); }
    bool binary(Json::binary_t& v) { return builder_.binary(v); }
    bool key(Json::string_t& v) { return builder_.key(v); }
    bool start_object(std::size_t n) { return Open() && builder_.start_object(n); }
    bool end_object() {
        --depth_;
        return builder_.end_object();
    }
    bool start_array(std::size_t n) { return Open() && builder_.start_array(n); }
    bool end_array() {
        --depth_;
        return builder_.end_array();
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) {
        errorByte_ = position;
        reason_ = "not valid JSON: " + LibraryReason(e.what());
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    size_t errorByte() const { return errorByte_; }
    const std::string& reason() const { return reason_; }

private:
    bool Open() {
        if (++depth_ <= maxDepth_) return true;
        tooDeep_ = true;
        return false;
    }

    Builder builder_;
    int maxDepth_;
    int depth_ = 0;
    bool tooDeep_ = false;
    size_t errorByte_ = 0;
    std::string reason_;
};

}  // namespace

std::string JsonText::Error::Place() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool JsonText::Parse(std::string_view text, Json& out, Error& error, int maxDepth) {
    error = Error{};
    Json doc;
    DepthLimitedBuilder builder(doc, maxDepth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &builder);
    if (ok && !builder.tooDeep() && builder.reason().empty()) {
        out = std::move(doc);
        return true;
    }
    out = nullptr;
    size_t byte = builder.errorByte();
    if (builder.tooDeep()) {
        byte = FirstTooDeep(text, maxDepth);
        error.reason = "nested deeper than " + std::to_string(maxDepth) + " levels";
    } else {
        error.reason = builder.reason().empty() ? "not valid JSON" : builder.reason();
    }
    LineAndColumn(text, byte, error.line, error.column);
    return false;
}
