// Cross-promotion: the list request with its offline waits and failure back-off,
// the filter, the icon downloads, the placements and the more-games panel.
#include "ads/ServerIconAD.h"

#include <algorithm>
#include <string>

#include "core/Collider.h"
#include "core/Engine.h"
#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Settings.h"
#include "core/UI.h"

Ref<ServerIconAD> ServerIconAD::serverAdInstance;

void ServerIconAD::Awake() {
    if (serverAdInstance) {
        engine().Destroy(gameObject());
        return;
    }
    serverAdInstance = this;
    engine().KeepAlive(gameObject());
    for (auto& placement : iconsPlacements)
        if (placement) placement->SetActive(false);
    if (fetchURL.empty()) fetchURL = Settings::Of(engine()).PromoListAddress();
    StartRoutine(GetRequest(fetchURL));
}

void ServerIconAD::Start() {
    if (auto* canvas = GetComponent<Canvas>()) canvas->worldCamera = Camera::MainOf(engine());
}

void ServerIconAD::Update() {
    IInput* input = engine().Input();
    if (!input || !input->GetKeyDown(Key::Escape)) return;
    const double now = engine().Clock().realtimeSinceStartup();
    if (now - lastEscape <= 1.0) return;
    lastEscape = static_cast<float>(now);
    SwitchScene();
}

double ServerIconAD::RetryDelay(int streak) {
    if (streak <= 1) return 0.0;
    return std::min(60.0, static_cast<double>(1 << std::min(streak - 2, 6)));
}

Routine ServerIconAD::GetRequest(std::string uri) {
    IReachability* reach = engine().Reachability();
    if (reach && !reach->InternetReachable()) {
        co_await WaitSeconds(waitTime);
        if (waitTime <= 9) ++waitTime;
        StartRoutine(GetRequest(uri));
        co_return;
    }
    IWebClient* web = engine().Web();
    if (!web) co_return;
    auto request = web->GetText(uri);
    co_await WaitRequest(request);
    Log::Info(std::to_string(request->httpStatus));
    if (request->networkError || request->httpStatus != 200) {
        // A server that is down would otherwise get a request, and the log two lines,
        // every frame: the first failure is retried at once, a run of them backs off.
        if (++failureStreak_ == 1) {
            Log::Info("webRequest.isNetworkError");
            Log::Info(request->error.empty() ? "HTTP status " + std::to_string(request->httpStatus)
                                             : request->error);
        }
        const double delay = RetryDelay(failureStreak_);
        if (delay > 0.0) co_await WaitRealSeconds(delay);
        StartRoutine(GetRequest(uri));
        co_return;
    }
    failureStreak_ = 0;
    TakeList(request->text);
}

void ServerIconAD::TakeList(const std::string& body) {
    Log::Info(body);
    const std::vector<std::string> pieces = CutPromotionList(body);
    Log::Info(std::to_string(pieces.size()));
    for (size_t i = 0; i < pieces.size(); ++i) {
        Log::Info(pieces[i]);
        std::string error;
        if (auto ad = IconAd::CreateIconFromJSON(pieces[i], &error)) {
            fetchedAds.push_back(std::move(*ad));
        } else {
            Log::Info("promotion list entry " + std::to_string(i) + " skipped: " + error);
        }
    }
    const std::string ownId = engine().App() ? engine().App()->ApplicationId() : std::string();
    std::erase_if(fetchedAds, [&](const IconAd& ad) { return !ad.active || ad.bundle_id == ownId; });
    for (size_t i = 0; i < fetchedAds.size(); ++i) {
        Log::Info("fetched " + std::to_string(i));
        StartRoutine(GetTextureForAds(i));
    }
    Log::Info(body);
    adsFetched = true;
    const size_t shown = std::min(fetchedAds.size(), iconsPlacements.size());
    for (size_t i = 0; i < shown; ++i)
        if (iconsPlacements[i]) iconsPlacements[i]->SetActive(true);
    if (fetchedAds.empty() && AdsPanel) AdsPanel->SetActive(false);
}

Routine ServerIconAD::GetTextureForAds(size_t index) {
    IWebClient* web = engine().Web();
    if (!web || index >= fetchedAds.size()) co_return;
    auto request = web->GetImage(fetchedAds[index].image_link);
    co_await WaitRequest(request);
    // The list never changes once fetched, so the index still names this entry.
    IconAd& ad = fetchedAds[index];
    if (!request->Succeeded() || !request->texture) {
        Log::Info("www.isNetworkError || www.isHttpError");
        Log::Info(request->error.empty() ? "HTTP status " + std::to_string(request->httpStatus)
                                         : request->error);
        co_return;
    }
    ad.myTexture = std::make_shared<Texture>(*request->texture);
    auto sprite = Sprite::FromTexture(ad.myTexture);
    sprite->pixelsPerUnit = 100.0f;
    sprite->name = ad.bundle_id;
    ad.spriteRunTime = sprite;
    ad.ready = true;
}

void ServerIconAD::MoreGamesClicked() {
    if (!fetchedAds.empty()) {
        if (AdsPanel) AdsPanel->SetActive(true);
        if (moreGamesButton) moreGamesButton->SetActive(false);
    } else if (AdsPanel) {
        AdsPanel->SetActive(false);
    }
}

void ServerIconAD::CancelMoreGames() {
    if (AdsPanel) AdsPanel->SetActive(false);
    if (moreGamesButton) moreGamesButton->SetActive(true);
}

void ServerIconAD::ShowAdsPanel() {
    if (AdsPanel) AdsPanel->SetActive(true);
}

void ServerIconAD::HideAdsPanel() {
    if (AdsPanel) AdsPanel->SetActive(false);
}

void ServerIconAD::SwitchScene() {
    const auto& build = engine().BuildList();
    const bool atFirst = !build.empty() && engine().ActiveScene() == build.front();
    engine().LoadScene(atFirst ? 1 : 0);
}

void ServerIconAD::ShowAdIcon(int index) {
    if (index < 0 || static_cast<size_t>(index) >= fetchedAds.size() || !fetchedAds[index].ready) return;
    if (auto* old = GetComponent<BoxCollider>()) engine().Destroy(old);
    auto* renderer = GetComponent<SpriteRenderer>();
    if (!renderer) return;
    renderer->sprite = fetchedAds[index].spriteRunTime;
    // The new collider fits the sprite: its size in world units on the x/y plane.
    auto* collider = gameObject()->AddComponent<BoxCollider>();
    const Sprite& s = *renderer->sprite;
    collider->size = glm::vec3(s.width / s.pixelsPerUnit, s.height / s.pixelsPerUnit, 0.2f);
}

GAME_REGISTER_COMPONENT(ServerIconAD) {
    t.Field("fetchedAds", &ServerIconAD::fetchedAds)
        .Field("adsFetched", &ServerIconAD::adsFetched)
        .Field("waitTime", &ServerIconAD::waitTime)
        .Field("fetchURL", &ServerIconAD::fetchURL)
        .Field("AdsPanel", &ServerIconAD::AdsPanel)
        .Field("iconsPlacements", &ServerIconAD::iconsPlacements)
        .Static("serverAdInstance", &ServerIconAD::serverAdInstance)
        .Field("lastEscape", &ServerIconAD::lastEscape)
        .Field("moreGamesButton", &ServerIconAD::moreGamesButton)
        .Op("MoreGamesClicked", &ServerIconAD::MoreGamesClicked)
        .Op("CancelMoreGames", &ServerIconAD::CancelMoreGames)
        .Op("ShowAdsPanel", &ServerIconAD::ShowAdsPanel)
        .Op("HideAdsPanel", &ServerIconAD::HideAdsPanel)
        .Op("SwitchScene", &ServerIconAD::SwitchScene)
        .Op("ShowAdIcon", &ServerIconAD::ShowAdIcon);
}
GAME_STATIC_RESET([] { ServerIconAD::serverAdInstance = nullptr; });
