// Parsing one promotion entry and opening its store page.
#include "ads/IconAd.h"

#include <vector>

#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAppServices.h"
#include "core/JsonText.h"
#include "core/Log.h"
#include "core/Settings.h"
#include "core/TypeRegistry.h"

namespace {
// Reads one optional key into out, returning false only when the key is present with the wrong
// type. The type test runs before get<T>, so a mismatch ends in a message and leaves out
// untouched. error may be null.
template <class T>
bool ReadKey(const Json& object, const char* key, T& out, bool (Json::*isType)() const, std::string* error) {
    auto it = object.find(key);
    if (it == object.end()) return true;  // a missing key keeps the default
    if (!((*it).*isType)()) {
        if (error) *error = std::string("\"") + key + "\" has the wrong type";
        return false;
    }
    out = it->get<T>();
    return true;
}

// The ranges are compared by hand, so the result doesn't depend on the locale as isalnum would.
bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}
}  // namespace

std::optional<IconAd> IconAd::CreateIconFromJSON(const std::string& jsonString, std::string* error) {
    Json object;
    if (JsonText::Error e; !JsonText::Parse(jsonString, object, e)) {
        if (error) *error = "at " + e.Place() + ": " + e.reason;
        return std::nullopt;
    }
    if (!object.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    IconAd ad;
    // "id" is an integer; a fractional or huge number is not one.
    if (auto it = object.find("id"); it != object.end()) {
        // The range test guards the conversion to int below: 2147483648 is one past INT32_MAX and
        // is refused here instead of being narrowed.
        if (!it->is_number_integer() || *it < INT32_MIN || *it > INT32_MAX) {
            if (error) *error = "\"id\" has the wrong type";
            return std::nullopt;
        }
        ad.id = it->get<int>();
    }
    // The && chain stops at the first key of the wrong type, so error keeps the message for that
    // key.
    const bool ok = ReadKey(object, "bundle_id", ad.bundle_id, &Json::is_string, error) &&
                    ReadKey(object, "image_url", ad.image_url, &Json::is_string, error) &&
                    ReadKey(object, "active", ad.active, &Json::is_boolean, error) &&
                    ReadKey(object, "image_link", ad.image_link, &Json::is_string, error) &&
                    ReadKey(object, "hit_link", ad.hit_link, &Json::is_string, error);
    if (!ok) return std::nullopt;
    return ad;
}

std::string IconAd::StoreAddress(const std::string& storeHost, const std::string& bundleId) {
    static const char* kHex = "0123456789ABCDEF";
    std::string id;
    // The bytes are taken as unsigned so that one above 127 can't give a negative index into kHex.
    for (unsigned char c : bundleId) {
        if (Unreserved(c)) {
            id += static_cast<char>(c);
        } else {
            id += '%';
            // The high half of the byte comes first, then the low half: '/' is 0x2F, which gives 2
            // and 15 and so "%2F".
            id += kHex[c >> 4];
            id += kHex[c & 15];
        }
    }
    return "https://" + storeHost + "/store/apps/details?id=" + id;
}

void IconAd::CallIcon(Engine& engine) const {
    IAppServices* app = engine.App();
    if (!app) return;
    app->OpenUrl(StoreAddress(Settings::Of(engine).PromoStoreHost(), bundle_id));
}

std::vector<std::string> CutPromotionList(const std::string& body) {
    std::vector<std::string> pieces;
    size_t begin = 0;
    // For [{"id":1},{"id":2}] the first cut is [{"id":1 and the second ,{"id":2. Dropping the
    // first character removes the bracket or comma, and the brace is put back. Quotes and nesting
    // aren't looked at, so the objects must be flat.
    for (size_t close = body.find('}'); close != std::string::npos; close = body.find('}', begin)) {
        std::string piece = body.substr(begin, close - begin);
        // Two closing braces in a row leave an empty piece, which goes out as a lone "}" that
        // CreateIconFromJSON refuses.
        if (!piece.empty()) piece.erase(0, 1);
        pieces.push_back(piece + "}");
        begin = close + 1;
    }
    return pieces;
}

GAME_REGISTER_RECORD(IconAd, "IconAd") {
    t.Field("id", &IconAd::id)
        .Field("bundle_id", &IconAd::bundle_id)
        .Field("image_url", &IconAd::image_url)
        .Field("active", &IconAd::active)
        .Field("image_link", &IconAd::image_link)
        .Field("hit_link", &IconAd::hit_link)
        .Field("ready", &IconAd::ready);
}
