// The splash screen: types its loading text letter by letter with a typing sound and,
// after SceneTime, loads the main menu directly, typed to the end or not.
#pragma once
#include <string>

#include "core/Component.h"
#include "core/Routine.h"

class AudioSource;
class Text;

class Splash : public Behaviour {
public:
    static constexpr const char* kLoadingText = " LOADING\nPLEASE WAIT\n...";
    static constexpr float kFirstLetterDelay = 0.2f;

    std::string objective_text;
    float letterPause = 0.1f;
    Ref<AudioSource> sound;  // the typing sound on this object, restarted for every letter
    Ref<Text> textComp;
    std::string message;
    float SceneTime = 0.0f;  // seconds until the main menu replaces the splash

    void Start() override;
    Routine SceneToLoad();
    Routine TypeText();
};
