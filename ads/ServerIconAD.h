// The cross-promotion controller: fetches the list of promoted apps once per run,
// downloads their icons, reveals the icon placements and runs the more-games panel.
// It lives for the whole run; copies brought by later scenes remove themselves.
#pragma once
#include <vector>

#include "ads/IconAd.h"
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
    int failureStreak() const { return failureStreak_; }
    // The real-time pause before the next try after `streak` failed answers in a row.
    static double RetryDelay(int streak);

private:
    void TakeList(const std::string& body);
    int failureStreak_ = 0;
};
