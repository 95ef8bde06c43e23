// The mediation marker's registration, so scenes may carry it.
#include "ads/AdmobMediation.h"

#include "core/TypeRegistry.h"

GAME_REGISTER_COMPONENT(AdmobMediation) {}
