// The JSON value type by name only, for headers that pass values along without
// looking inside them; the units that read or write JSON include core/Json.h.
#pragma once
#include <nlohmann/json_fwd.hpp>

using Json = nlohmann::json;
