// Types a text into the text widget on its own object, one letter per pause, silently.
#pragma once
#include <string>

#include "core/Component.h"
#include "core/Routine.h"

class AudioSource;
class Text;

class TextTyper : public Behaviour {
public:
    float letterPause = 0.1f;
    Ref<AudioSource> sound;  // found at start, never played
    std::string message;
    Ref<Text> textComp;
    std::string objective_text;  // nothing sets it, so a typer as authored clears its widget

    void Start() override;
    Routine TypeText();
};
