// The cross-promotion controller: fetches the list of promoted apps once per run,
// downloads their icons, reveals the icon placements and runs the more-games panel.
// It lives for the whole run; copies brought by later scenes remove themselves.
#pragma once
#include <vector>

#include "ads/IconAd.h"
#include "ads/RetryBackoff.h"
#include "core/Component.h"
#include "core/Routine.h"

class ServerIconAD : public Behaviour {
public:
    std::vector<IconAd> fetchedAds;
    bool adsFetched = false;
    int waitTime = 1;
    // Empty in our scenes: the settings supply the address (promo.fetchURL, or the bundled
    // server on promo.port).
    std::string fetchURL;
    Ref<GameObject> AdsPanel;
    std::vector<Ref<GameObject>> iconsPlacements;
    static Ref<ServerIconAD> serverAdInstance;
    float lastEscape = 0.0f;
    Ref<GameObject> moreGamesButton;

    void Awake() override;
    void Start() override;
    void Update() override;

    void MoreGamesClicked();
    void CancelMoreGames();
    void ShowAdsPanel();
    void HideAdsPanel();
    void SwitchScene();
    void ShowAdIcon(int index);

    Routine GetRequest(std::string uri);
    Routine GetTextureForAds(size_t index);

    // Failed answers in a row; the first is retried at once, later ones back off.
    int failureStreak() const { return backoff_.streak(); }
    // The real-time pause before the next try after `streak` failed answers in a row.
    static double RetryDelay(int streak);
    // The clock the pauses after failed answers are measured on (the wall clock unless set).
    void SetRetryClock(RetryBackoff::Clock clock) { backoff_.SetClock(std::move(clock)); }

    // Entries past this many in a list are ignored; icons download this many at a time.
    static constexpr size_t kMaxEntries = 64;
    static constexpr size_t kParallelDownloads = 4;

private:
    // Why an answer cannot be used as the list (empty when it can).
    static std::string ListProblem(const std::string& body);
    void TakeList(const std::string& body);
    void StartNextDownload();
    RetryBackoff backoff_;
    size_t nextDownload_ = 0;
};
