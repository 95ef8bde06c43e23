// Cross-promotion: the list request with its offline waits and failure back-off,
// the filter, the icon downloads, the placements and the more-games panel.
#include "ads/ServerIconAD.h"

#include <algorithm>
#include <string>

#include "ads/RetryBackoff.h"
#include "core/Collider.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IAppServices.h"
#include "core/IInput.h"
#include "core/IWebClient.h"
#include "core/Log.h"
#include "core/Render.h"
#include "core/Settings.h"
#include "core/UI.h"

// Works as a chain of routines around one static instance. Awake claims the instance and starts
// GetRequest, which starts itself again until a usable answer comes and then hands the body to
// TakeList. TakeList parses and filters the entries into fetchedAds, starts the first downloads
// and then sets adsFetched; each successful download fills in its entry and marks it ready. Code
// that reads fetchedAds by index must check the range first and then ready before it uses an icon.
// The panel methods only switch objects on and off, and the Escape key changes scenes
// independently of the list.
Ref<ServerIconAD> ServerIconAD::serverAdInstance;

void ServerIconAD::Awake() {
    // The first controller keeps the static reference; a later one destroys its own object and
    // returns before it can send a second request.
    if (serverAdInstance) {
        engine().Destroy(gameObject());
        return;
    }
    serverAdInstance = this;
    engine().KeepAlive(gameObject());
    // Placements stay hidden until TakeList knows how many entries there are to fill them.
    for (auto& placement : iconsPlacements)
        if (placement) placement->SetActive(false);
    // An address set on the component wins over the one from the settings.
    if (fetchURL.empty()) fetchURL = Settings::Of(engine()).PromoListAddress();
    // No list address at all (promo.port 0): a run without cross-promotion asks nobody.
    if (!fetchURL.empty()) StartRoutine(GetRequest(fetchURL));
}

void ServerIconAD::Start() {
    if (auto* canvas = GetComponent<Canvas>()) canvas->worldCamera = Camera::MainOf(engine());
}

void ServerIconAD::Update() {
    IInput* input = engine().Input();
    if (!input || !input->GetKeyDown(Key::Escape)) return;
    // While the component named here is active and enabled, Escape is left to it and no scene
    // change happens.
    if (backKeyTakenBy && backKeyTakenBy->isActiveAndEnabled()) return;
    const double now = engine().Clock().realtimeSinceStartup();
    // Presses within a second of the last accepted one are dropped: after one at 10.0 s, 10.8 is
    // ignored and 11.2 counts. An ignored press does not restart the second.
    if (now - lastEscape <= 1.0) return;
    lastEscape = static_cast<float>(now);
    SwitchScene();
}

double ServerIconAD::RetryDelay(int streak) {
    return RetryBackoff::Delay(streak);
}

namespace {
// A short, single-line piece of what a server sent, for the log: the server must not
// be able to fill the log or write lines of its own into it.
std::string Excerpt(const std::string& text, size_t limit = 160) {
    // The limit counts bytes read, not characters written, so escapes can make the result up to
    // four times as long, plus the size note.
    std::string out;
    for (size_t i = 0; i < text.size() && i < limit; ++i) {
        // Unsigned, so that bytes from 0x80 up are not negative: they would pass the
        // control-character test below and index the hex table out of range.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c < 0x20 || c == 0x7F) {
            static const char* hex = "0123456789abcdef";
            out += "\\x";
            // High half first, then low: byte 0x1B is written as \x1b.
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > limit) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}
}  // namespace

// Looks only at the outermost non-blank characters, so a body such as an HTML error page is
// refused here, while a bad entry inside the brackets is left to TakeList.
std::string ServerIconAD::ListProblem(const std::string& body) {
    const size_t first = body.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "the answer is empty, not a list";
    const size_t last = body.find_last_not_of(" \t\r\n");
    if (body[first] != '[' || body[last] != ']')
        return "the answer is not a list (it begins with '" + Excerpt(body.substr(first, 16), 16) + "')";
    return {};
}

// The address is taken by value because the routine outlives the caller's statement: a reference
// could dangle after the first co_await.
Routine ServerIconAD::GetRequest(std::string uri) {
    IReachability* reach = engine().Reachability();
    if (reach && !reach->InternetReachable()) {
        co_await WaitSeconds(waitTime);
        // Each offline check lengthens the next wait by a second, from 1 up to 10, where it stays.
        // TSIconAds uses the same value as its polling interval.
        if (waitTime <= 9) ++waitTime;
        StartRoutine(GetRequest(uri));
        co_return;
    }
    IWebClient* web = engine().Web();
    if (!web) co_return;
    auto request = web->GetText(uri);
    co_await WaitRequest(request);
    Log::Info(std::to_string(request->httpStatus));
    const bool failed = request->networkError || request->httpStatus != 200;
    // The body is checked only when the request itself went through, so a transport or status
    // failure is logged as such and not as a bad list.
    const std::string problem = failed ? std::string() : ListProblem(request->text);
    if (failed || !problem.empty()) {
        // A server that is down (or answers with something else than the list) would
        // otherwise get a request, and the log two lines, every frame: the first failure
        // is retried at once, a run of them backs off on the wall clock, so a headless
        // run that steps faster than real time does not ask faster either.
        if (backoff_.Failed()) {
            Log::Info("webRequest.isNetworkError");
            Log::Info(!problem.empty()         ? "cross-promotion: " + problem
                      : request->error.empty() ? "HTTP status " + std::to_string(request->httpStatus)
                                               : Excerpt(request->error));
        }
        while (!backoff_.Due()) co_await WaitRealSeconds(std::min(0.25, backoff_.Remaining()));
        StartRoutine(GetRequest(uri));
        co_return;
    }
    // Succeeded is called on every good answer; only the log line depends on there having been
    // more than one failure.
    if (const int failures = backoff_.Succeeded(); failures > 1)
        Log::Info("cross-promotion: the list came after " + std::to_string(failures) + " failed answers");
    TakeList(request->text);
}

void ServerIconAD::TakeList(const std::string& body) {
    Log::Info(Excerpt(body));
    std::vector<std::string> pieces = CutPromotionList(body);
    Log::Info(std::to_string(pieces.size()));
    // A list of 70 entries is cut to 64 and the log reports 6 ignored. The cut comes before
    // parsing, so unreadable entries count towards the limit too.
    if (pieces.size() > kMaxEntries) {
        Log::Info("cross-promotion: the list holds " + std::to_string(pieces.size()) + " entries; the " +
                  std::to_string(pieces.size() - kMaxEntries) + " after the first " +
                  std::to_string(kMaxEntries) + " are ignored");
        pieces.resize(kMaxEntries);
    }
    for (size_t i = 0; i < pieces.size(); ++i) {
        Log::Info(Excerpt(pieces[i]));
        std::string error;
        // An entry that cannot be read is skipped without giving up the rest. The logged number is
        // its place in the list, which can differ from its later index in fetchedAds.
        if (auto ad = IconAd::CreateIconFromJSON(pieces[i], &error)) {
            fetchedAds.push_back(std::move(*ad));
        } else {
            Log::Info("promotion list entry " + std::to_string(i) + " skipped: " + error);
        }
    }
    const std::string ownId = engine().App() ? engine().App()->ApplicationId() : std::string();
    const size_t parsed = fetchedAds.size();
    // Filtering must come before the downloads and adsFetched: both lead to access by index, and a
    // later removal would shift the entries.
    std::erase_if(fetchedAds, [&](const IconAd& ad) { return !ad.active || ad.bundle_id == ownId; });
    if (fetchedAds.empty()) {
        Log::Info(pieces.empty() ? std::string("cross-promotion: the list holds no entries")
                  : parsed == 0  ? "cross-promotion: none of the list's " + std::to_string(pieces.size()) +
                                      " entries could be read"
                                : "cross-promotion: all " + std::to_string(parsed) +
                                      " entries of the list are inactive or this game's own");
    }
    for (size_t i = 0; i < fetchedAds.size(); ++i) Log::Info("fetched " + std::to_string(i));
    // A few downloads at a time; each one that ends starts the next.
    nextDownload_ = 0;
    // With fewer than four entries the surplus calls do nothing.
    for (size_t i = 0; i < kParallelDownloads; ++i) StartNextDownload();
    Log::Info(Excerpt(body));
    adsFetched = true;
    // Five entries and three placements reveal three; two entries leave the third placement
    // hidden.
    const size_t shown = std::min(fetchedAds.size(), iconsPlacements.size());
    for (size_t i = 0; i < shown; ++i)
        if (iconsPlacements[i]) iconsPlacements[i]->SetActive(true);
    if (fetchedAds.empty() && AdsPanel) AdsPanel->SetActive(false);
}

void ServerIconAD::StartNextDownload() {
    // The index moves on as it is handed out, so no two downloads get the same entry.
    if (nextDownload_ < fetchedAds.size()) StartRoutine(GetTextureForAds(nextDownload_++));
}

Routine ServerIconAD::GetTextureForAds(size_t index) {
    IWebClient* web = engine().Web();
    if (!web || index >= fetchedAds.size()) co_return;
    auto request = web->GetImage(fetchedAds[index].image_link);
    co_await WaitRequest(request);
    // Called before the result is checked, so a failed download still passes its slot on and the
    // queue does not stall.
    StartNextDownload();
    // The list never changes once fetched, so the index still names this entry.
    IconAd& ad = fetchedAds[index];
    if (!request->Succeeded() || !request->texture) {
        Log::Info("www.isNetworkError || www.isHttpError");
        Log::Info(request->error.empty() ? "HTTP status " + std::to_string(request->httpStatus)
                                         : Excerpt(request->error));
        // The entry stays in the list with ready false, and this routine does not try it again.
        co_return;
    }
    // The entry gets its own copy of the texture, shared with the sprite, and does not depend on
    // the request afterwards.
    ad.myTexture = std::make_shared<Texture>(*request->texture);
    auto sprite = Sprite::FromTexture(ad.myTexture);
    sprite->pixelsPerUnit = 100.0f;
    sprite->name = ad.bundle_id;
    ad.spriteRunTime = sprite;
    // Set last, so ready means that the sprite is there.
    ad.ready = true;
}

// Without entries, which includes the time before the list has arrived, the panel is kept closed
// and the button stays as it was.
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
    // From the first scene of the build list this goes to index 1, from any other to index 0.
    const bool atFirst = !build.empty() && engine().ActiveScene() == build.front();
    engine().LoadScene(atFirst ? 1 : 0);
}

// Changes the sprite on the controller's own object, not on a placement; an index out of range or
// an icon not yet ready leaves everything as it is.
void ServerIconAD::ShowAdIcon(int index) {
    if (index < 0 || static_cast<size_t>(index) >= fetchedAds.size() || !fetchedAds[index].ready) return;
    if (auto* old = GetComponent<BoxCollider>()) engine().Destroy(old);
    auto* renderer = GetComponent<SpriteRenderer>();
    if (!renderer) return;
    renderer->sprite = fetchedAds[index].spriteRunTime;
    // The new collider fits the sprite: its size in world units on the x/y plane.
    auto* collider = gameObject()->AddComponent<BoxCollider>();
    const Sprite& s = *renderer->sprite;
    // At 100 pixels per unit a 256 by 128 icon gets a collider of 2.56 by 1.28.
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
// A reference left set would make Awake take the next controller for a copy and destroy it.
GAME_STATIC_RESET([] { ServerIconAD::serverAdInstance = nullptr; });
