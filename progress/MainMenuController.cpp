// Main menu class-wide state.
#include "progress/MainMenuController.h"

#include "core/Engine.h"

bool MainMenuController::IsGoingToGarag = false;

GAME_REGISTER_COMPONENT(MainMenuController) {
    t.Static("IsGoingToGarag", &MainMenuController::IsGoingToGarag);
}
GAME_STATIC_RESET([] { MainMenuController::IsGoingToGarag = false; });
