// Fuzz target: a cross-promotion list reply, cut into its entries and each one parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ads/IconAd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    for (const std::string& piece : CutPromotionList(body)) {
        std::string error;
        const auto ad = IconAd::CreateIconFromJSON(piece, &error);
        if (!ad && error.empty()) __builtin_trap();
        // A served id must stay inside the address's query, whatever it holds.
        static const size_t idStart = IconAd::StoreAddress("store.test", "").size();
        if (ad && IconAd::StoreAddress("store.test", ad->bundle_id).find_first_of("&#/?= ", idStart) !=
                      std::string::npos)
            __builtin_trap();
    }
    return 0;
}
