// The typing routine of a text widget.
#include "progress/TextTyper.h"

#include "core/AudioSource.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/UI.h"

// Types objective_text into the Text on the same object: Start launches TypeText, which clears the
// widget and adds one letter per pause.
void TextTyper::Start() {
    sound = GetComponent<AudioSource>();
    StartRoutine(TypeText());
}

Routine TextTyper::TypeText() {
    textComp = GetComponent<Text>();
    message = objective_text;
    if (textComp) textComp->text.clear();
    // The loop walks message, a copy, so changing objective_text during typing does not affect
    // this run.
    for (char letter : message) {
        if (textComp) textComp->text += letter;
        co_await WaitSeconds(letterPause);
    }
}

GAME_REGISTER_COMPONENT(TextTyper) {
    t.Field("letterPause", &TextTyper::letterPause)
        .Field("sound", &TextTyper::sound)
        .Field("message", &TextTyper::message)
        .Field("textComp", &TextTyper::textComp)
        .Field("objective_text", &TextTyper::objective_text);
}
