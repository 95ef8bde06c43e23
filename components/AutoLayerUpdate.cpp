// Layer changes of the own object (children keep theirs).
#include "components/AutoLayerUpdate.h"

#include <string>

#include "core/FieldCodec.h"
#include "core/GameObject.h"
#include "core/Log.h"

namespace {
// Layer changes here go through ChangeLayer, which writes the object's layer only if it lies in
// 0..31. Start reaches it through ChangeLayerAtStart with the layerNum field. Validate applies the
// same test to that field and returns an empty string when it passes.
bool LayerInRange(int layer) {
    return layer >= 0 && layer <= 31;
}
}  // namespace

void AutoLayerUpdate::Start() {
    ChangeLayerAtStart();
}

void AutoLayerUpdate::ChangeLayerAtStart() {
    ChangeLayer(layerNum);
}

void AutoLayerUpdate::ChangeLayer(int layerToChange) {
    if (!LayerInRange(layerToChange)) {
        // A rejected number leaves the object on its old layer.
        Log::Error(gameObject()->Path() + ": layer " + std::to_string(layerToChange) + " is outside 0..31");
        return;
    }
    gameObject()->layer = layerToChange;
}

std::string AutoLayerUpdate::Validate() const {
    if (LayerInRange(layerNum)) return {};
    return "layerNum " + std::to_string(layerNum) + " is outside the layers 0..31";
}

GAME_REGISTER_COMPONENT(AutoLayerUpdate) {
    t.Field("layerNum", &AutoLayerUpdate::layerNum)
        .Op("ChangeLayerAtStart", &AutoLayerUpdate::ChangeLayerAtStart)
        .Op("ChangeLayer", &AutoLayerUpdate::ChangeLayer);
}
