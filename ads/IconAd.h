// One entry of the cross-promotion list: what the server sent for an app we
// promote, and the icon downloaded for it on this device.
#pragma once
#include <memory>
#include <optional>
#include <string>

#include "core/Texture.h"

class Engine;

struct IconAd {
    int id = 0;
    std::string bundle_id;
    std::string image_url;
    bool active = false;
    std::string image_link;
    std::string hit_link;
    std::shared_ptr<Texture> myTexture;
    bool ready = false;
    std::shared_ptr<Sprite> spriteRunTime;

    // Parses one flat JSON object of the list's wire format. A piece that is not a JSON
    // object, or a known key holding the wrong JSON type, gives nothing and the reason.
    static std::optional<IconAd> CreateIconFromJSON(const std::string& jsonString,
                                                    std::string* error = nullptr);

    // The app store's details page for bundle_id on the given web host. The id is
    // percent-encoded, so whatever the server sends stays inside the "id" query value.
    static std::string StoreAddress(const std::string& storeHost, const std::string& bundleId);

    // Opens the store page of this entry through the platform's URL opener.
    void CallIcon(Engine& engine) const;
};

// Cuts the list reply into its object pieces as the wire format says: split at every
// "}", drop what follows the last one, drop each piece's first character, close it again.
std::vector<std::string> CutPromotionList(const std::string& body);
