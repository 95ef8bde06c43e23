// Consent and the ad network's start, before the first frame of the scene.
#include "ads/NewBehaviourScript.h"

#include "ads/MobAdsNetwork.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "core/TypeRegistry.h"
#include "saved/SaveKeys.h"

void NewBehaviourScript::Start() {
    // Consent is what the player chose on the privacy panel, not a given.
    engine().Prefs().SetInt(SaveKeys::ConsentSet, engine().Prefs().GetInt(SaveKeys::Privacy) == 1 ? 1 : 0);
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->InitializeAds();
}

GAME_REGISTER_COMPONENT(NewBehaviourScript) {}
