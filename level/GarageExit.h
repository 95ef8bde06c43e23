// The level's go-to-garage exit as the next menu start sees it. The flag lives with the
// level that sets it; the main menu reads it under its own name, MainMenuController::IsGoingToGarag.
#pragma once

struct GarageExit {
    // Set by the go-to-garage exit; every later menu start in this run opens the store.
    static inline bool IsGoingToGarag = false;
};
