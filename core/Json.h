// The JSON library and the game's name for its value type, for the units that
// read, write or build JSON values.
#pragma once
#include <nlohmann/json.hpp>

#include "core/JsonFwd.h"
