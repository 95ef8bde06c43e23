// The splash screen's two routines, side by side: the hand-over and the typing.
#include "progress/Splash.h"

#include "core/AudioSource.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/UI.h"

// Runs two routines side by side: one waits SceneTime and loads the main menu, the other types the
// text. Start sets the time scale and the text before starting them.
void Splash::Start() {
    engine().Clock().SetTimeScale(1.0f);
    sound = GetComponent<AudioSource>();
    objective_text = kLoadingText;
    StartRoutine(SceneToLoad());
    StartRoutine(TypeText());
}

Routine Splash::SceneToLoad() {
    co_await WaitSeconds(SceneTime);
    engine().LoadScene("MainMenu");
}

Routine Splash::TypeText() {
    co_await WaitSeconds(kFirstLetterDelay);
    message = objective_text;
    if (textComp) textComp->text.clear();
    // Line breaks count as letters, each with its own sound and pause. At the default pause of 0.1
    // the 24 characters need about 0.2 + 23 x 0.1 = 2.5 seconds.
    for (char letter : message) {
        if (textComp) textComp->text += letter;
        if (sound) sound->Play();
        co_await WaitSeconds(letterPause);
    }
}

GAME_REGISTER_COMPONENT(Splash) {
    t.Field("objective_text", &Splash::objective_text)
        .Field("letterPause", &Splash::letterPause)
        .Field("sound", &Splash::sound)
        .Field("textComp", &Splash::textComp)
        .Field("message", &Splash::message)
        .Field("SceneTime", &Splash::SceneTime);
}
