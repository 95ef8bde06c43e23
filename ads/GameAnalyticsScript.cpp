// Analytics start and the design event, before the first frame of the scene.
#include "ads/GameAnalyticsScript.h"

#include "core/Engine.h"
#include "core/IAnalyticsSdk.h"
#include "core/TypeRegistry.h"

void GameAnalyticsScript::Start() {
    IAnalyticsSdk* analytics = engine().GetService<IAnalyticsSdk>();
    if (!analytics) return;
    analytics->Initialize();
    analytics->NewDesignEvent("eventName", 50.0f);
}

GAME_REGISTER_COMPONENT(GameAnalyticsScript) {}
