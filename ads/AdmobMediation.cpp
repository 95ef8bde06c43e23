// The mediation marker's registration, so scenes may carry it.
#include "ads/AdmobMediation.h"

GAME_REGISTER_COMPONENT(AdmobMediation) {}
