// Story texts for the first ten levels, kept with the scene for whoever shows them.
#pragma once
#include <string>

#include "core/Component.h"

class StoryOfGame : public Behaviour {
public:
    std::string Level_1, Level_2, Level_3, Level_4, Level_5, Level_6, Level_7, Level_8, Level_9, Level_10;
};
