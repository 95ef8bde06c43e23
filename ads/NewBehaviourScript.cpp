// Consent and the ad network's start, before the first frame of the scene.
#include "ads/NewBehaviourScript.h"

#include "ads/MobAdsNetwork.h"
#include "core/Engine.h"
#include "core/IPreferences.h"
#include "saved/SaveKeys.h"

void NewBehaviourScript::Start() {
    engine().Prefs().SetInt(SaveKeys::ConsentSet, 1);
    if (MobAdsNetwork::instance) MobAdsNetwork::instance->InitializeAds();
}

GAME_REGISTER_COMPONENT(NewBehaviourScript) {}
