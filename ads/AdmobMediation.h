// A marker for scenes that set up ad mediation; the wrapper does the work, so it
// has nothing of its own to do.
#pragma once
#include "core/Component.h"

class AdmobMediation : public Behaviour {};
