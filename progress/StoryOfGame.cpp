// The story texts' registration.
#include "progress/StoryOfGame.h"

#include "core/Engine.h"
#include "core/FieldCodec.h"

// Has no behaviour of its own and only registers the ten story strings by name, so a text added to
// the class needs a line here too.
GAME_REGISTER_COMPONENT(StoryOfGame) {
    using S = StoryOfGame;
    t.Field("Level_1", &S::Level_1)
        .Field("Level_2", &S::Level_2)
        .Field("Level_3", &S::Level_3)
        .Field("Level_4", &S::Level_4)
        .Field("Level_5", &S::Level_5)
        .Field("Level_6", &S::Level_6)
        .Field("Level_7", &S::Level_7)
        .Field("Level_8", &S::Level_8)
        .Field("Level_9", &S::Level_9)
        .Field("Level_10", &S::Level_10);
}
