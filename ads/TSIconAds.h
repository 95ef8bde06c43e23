// One icon placement of the more-games panel: waits for its list entry's icon,
// shows it, and opens the promoted app's store page when tapped.
#pragma once
#include "core/Component.h"
#include "core/Routine.h"

class TSIconAds : public Behaviour {
public:
    int indexOfAd = 0;
    bool showingAd = false;

    void Start() override;
    void OnEnable() override;
    Routine WaitForAdsToBeFetched();
    void ShowAdIcon();
    void onclick();

private:
    void SetShown(bool shown);
    bool listening_ = false;
    bool started_ = false;
};
