// Icon placements: hidden and untappable until their entry's icon is ready.
#include "ads/TSIconAds.h"

#include "ads/ServerIconAD.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/UI.h"

// Each placement polls the shared ServerIconAD instance: first for adsFetched, then for its own
// entry's ready flag, pausing waitTime seconds before each look. When both hold, ShowAdIcon sets
// the sprite, connects the button once and makes the two visible, after which onclick passes taps
// to the entry. Start begins the first wait; OnEnable takes over only after that.
void TSIconAds::Start() {
    SetShown(false);
    started_ = true;
    StartRoutine(WaitForAdsToBeFetched());
}

// The wait for the list ends whenever the panel closes (or stands still while the game is
// paused): a panel that opens again shows an icon that is ready at once, or waits anew.
void TSIconAds::OnEnable() {
    // Before Start has run, Start itself will begin the wait, and starting one here too would
    // leave two running.
    if (!started_ || showingAd) return;
    const ServerIconAD* server = ServerIconAD::serverAdInstance.Get();
    const bool ready = server && server->adsFetched && indexOfAd >= 0 &&
                       static_cast<size_t>(indexOfAd) < server->fetchedAds.size() &&
                       server->fetchedAds[static_cast<size_t>(indexOfAd)].ready;
    if (ready)
        ShowAdIcon();
    else
        StartRoutine(WaitForAdsToBeFetched());
}

// Switches the components and not the object, since an inactive object would end the wait.
void TSIconAds::SetShown(bool shown) {
    if (auto* image = GetComponent<Image>()) image->SetEnabled(shown);
    if (auto* button = GetComponent<Button>()) button->SetEnabled(shown);
}

Routine TSIconAds::WaitForAdsToBeFetched() {
    ServerIconAD* server = ServerIconAD::serverAdInstance.Get();
    if (!server) co_return;
    co_await WaitSeconds(server->waitTime);
    // Looked up again because the controller may have gone during the pause.
    server = ServerIconAD::serverAdInstance.Get();
    if (!server) co_return;
    if (!server->adsFetched) {
        StartRoutine(WaitForAdsToBeFetched());
        co_return;
    }
    // An index past the list, such as 5 in a list of 3, ends the wait: the list will not grow.
    if (indexOfAd < 0 || static_cast<size_t>(indexOfAd) >= server->fetchedAds.size()) co_return;
    const IconAd& ad = server->fetchedAds[static_cast<size_t>(indexOfAd)];
    if (!ad.active) co_return;
    if (ad.ready) {
        ShowAdIcon();
    } else {
        StartRoutine(WaitForAdsToBeFetched());
    }
}

void TSIconAds::ShowAdIcon() {
    ServerIconAD* server = ServerIconAD::serverAdInstance.Get();
    const bool known = server && indexOfAd >= 0 && static_cast<size_t>(indexOfAd) < server->fetchedAds.size();
    // This method can also be called from outside the wait, so an early call goes back to waiting.
    if (!known || !server->fetchedAds[static_cast<size_t>(indexOfAd)].ready) {
        StartRoutine(WaitForAdsToBeFetched());
        return;
    }
    if (auto* image = GetComponent<Image>())
        image->sprite = server->fetchedAds[static_cast<size_t>(indexOfAd)].spriteRunTime;
    showingAd = true;
    // Connected once only; a second listener would make one tap call onclick twice.
    if (auto* button = GetComponent<Button>(); button && !listening_) {
        // The placement outlives nothing: the listener goes with the button's object.
        Ref<TSIconAds> self(this);
        button->onClick.AddListener([self] {
            if (self) self->onclick();
        });
        listening_ = true;
    }
    SetShown(true);
}

void TSIconAds::onclick() {
    if (!showingAd) return;
    ServerIconAD* server = ServerIconAD::serverAdInstance.Get();
    if (!server || indexOfAd < 0 || static_cast<size_t>(indexOfAd) >= server->fetchedAds.size()) return;
    server->fetchedAds[static_cast<size_t>(indexOfAd)].CallIcon(engine());
}

GAME_REGISTER_COMPONENT(TSIconAds) {
    t.Field("indexOfAd", &TSIconAds::indexOfAd)
        .Field("showingAd", &TSIconAds::showingAd)
        .Op("ShowAdIcon", &TSIconAds::ShowAdIcon)
        .Op("onclick", &TSIconAds::onclick);
}
