// The run-long sound settings and the music switchboard.
#include "progress/SoundsManager.h"

#include <cmath>
#include <string>

#include "core/Audio.h"
#include "core/Engine.h"
#include "core/FieldCodec.h"
#include "core/IPreferences.h"
#include "core/Log.h"
#include "core/TextTable.h"
#include "core/Transform.h"
#include "core/UI.h"
#include "saved/SaveKeys.h"

// Keeps one sound manager alive across scenes and turns slider moves and places in the flow into
// mixer levels and playing tracks. Awake settles which object is the shared instance; Start then
// loads the saved levels into the sliders and from there into the mixer, and subscribes to scene
// loads so that OnSceneLoaded can clear what a paused scene left behind. SetSoundsLevel and
// SetMusicLevel pass a new level to the mixer, the preferences and the label, while Play_Sound
// starts one set of tracks and stops or pauses others.
Ref<SoundsManager> SoundsManager::instance;

namespace {
// These helpers accept an unset reference, so a manager may lack a track without breaking the
// switch in Play_Sound.
void StartTrack(const Ref<AudioSource>& s) {
    if (s) s->Play();
}
void StopTrack(const Ref<AudioSource>& s) {
    if (s) s->Stop();
}
void PauseTrack(const Ref<AudioSource>& s) {
    if (s) s->Pause();
}
}  // namespace

void SoundsManager::Awake() {
    engine().KeepAlive(gameObject());
    // A second manager destroys its own object and returns before the assignment, so instance
    // stays on the first one.
    if (instance && instance.Get() != this) {
        engine().Destroy(gameObject());
        return;
    }
    instance = this;
}

void SoundsManager::Start() {
    Ref<SoundsManager> self(this);
    // The callback holds a Ref and tests it before the call, so it does not depend on a raw this
    // staying valid.
    sceneListener_ = engine().AddSceneLoadedListener([self](const std::string& scene) {
        if (self) self->OnSceneLoaded(scene);
    });
    IPreferences& prefs = engine().Prefs();
    // The sliders hold a stored value inside their own range before it reaches the mixer.
    if (SoundsSlider) SoundsSlider->SetValueWithoutNotify(prefs.GetFloat(SaveKeys::GSound));
    if (MusicSlider) MusicSlider->SetValueWithoutNotify(prefs.GetFloat(SaveKeys::GMusic));
    // The mixer takes the value read back from the slider, not the stored one, so these lines must
    // follow the two that fill the sliders. Without a slider its parameter is not set here.
    if (SoundsSlider) Audio_Mixer.SetFloat(engine(), "BG_Sound", SoundsSlider->value());
    if (MusicSlider) Audio_Mixer.SetFloat(engine(), "Music", MusicSlider->value());
    ShowLevel(SoundsSlider.Get());
    ShowLevel(MusicSlider.Get());
}

void SoundsManager::ShowLevel(Slider* slider) {
    // Beside each slider its level in words: the player sees what a drag did.
    if (!slider) return;
    // The label is looked up by name on each call; a slider without a "Value" child, or whose
    // child has no Text, shows no number.
    Transform* value = slider->transform()->Find("Value");
    Text* text = value ? value->gameObject()->GetComponent<Text>() : nullptr;
    if (!text) return;
    // lround rounds to the nearest whole number with halves away from zero, so -12.4 is shown as
    // -12 and -12.5 as -13.
    text->text = TextTable::Of(engine()).Format(
        "sound.level", {{"v", std::to_string(static_cast<long>(std::lround(slider->value())))}});
}

void SoundsManager::OnDestroy() {
    // Zero stands for no listener: the field starts at 0 and is filled in Start, so a manager
    // destroyed before that has nothing to remove.
    if (sceneListener_) engine().RemoveSceneLoadedListener(sceneListener_);
}

void SoundsManager::OnSceneLoaded(const std::string& scene) {
    Log::Info("Start Function   " + scene);
    // A scene left without its own exits (the back key from a paused level) would hand its
    // pause on to the next one: every scene starts at full speed and volume, as a fresh one.
    engine().Clock().SetTimeScale(1.0f);
    if (auto* audio = engine().GetService<IAudioSystem>()) audio->SetMasterVolume(1.0f);
    // Nor does the settings panel a paused level opened stay over the next scene.
    if (Settings) Settings->SetActive(false);
}

void SoundsManager::SetSoundsLevel(float SoundsLevel) {
    // The mixer gets the argument while the preference gets the slider's own value; the two agree
    // when the argument came from the slider. Without a slider the level still reaches the mixer
    // but is not saved.
    Audio_Mixer.SetFloat(engine(), "BG_Sound", SoundsLevel);
    if (SoundsSlider) engine().Prefs().SetFloat(SaveKeys::GSound, SoundsSlider->value());
    ShowLevel(SoundsSlider.Get());
}

void SoundsManager::SetMusicLevel(float MusicLevel) {
    Audio_Mixer.SetFloat(engine(), "Music", MusicLevel);
    if (MusicSlider) engine().Prefs().SetFloat(SaveKeys::GMusic, MusicSlider->value());
    ShowLevel(MusicSlider.Get());
}

// The first four places are whole screens: each starts its own music and stops the other screens'
// tracks. Pause, LevelComplete, LevelFail and pickup play a sound over the level and only pause
// the gameplay music.
void SoundsManager::Play_Sound(SoundsLocation Soundss) {
    switch (Soundss) {
        case SoundsLocation::MainMenu:
            StartTrack(MainMenuMusic);
            StartTrack(MainMenuSounds);
            StopTrack(LevelSelectionMusic);
            StopTrack(GamePlayMusic);
            StopTrack(StoreMusic);
            break;
        case SoundsLocation::GamePlayMusic:
            StartTrack(GamePlayMusic);
            StopTrack(LevelSelectionMusic);
            StopTrack(MainMenuMusic);
            StopTrack(MainMenuSounds);
            StopTrack(StoreMusic);
            break;
        case SoundsLocation::LevelSelection:
            StartTrack(LevelSelectionMusic);
            StopTrack(MainMenuMusic);
            StopTrack(MainMenuSounds);
            StopTrack(GamePlayMusic);
            StopTrack(StoreMusic);
            break;
        case SoundsLocation::Store:
            StartTrack(StoreMusic);
            StopTrack(LevelSelectionMusic);
            StopTrack(MainMenuMusic);
            StopTrack(MainMenuSounds);
            StopTrack(GamePlayMusic);
            break;
        case SoundsLocation::Pause:
            StartTrack(Pause_DS);
            PauseTrack(GamePlayMusic);
            break;
        case SoundsLocation::LevelComplete:
            StartTrack(LevelComplete_DS);
            PauseTrack(GamePlayMusic);
            break;
        case SoundsLocation::LevelFail:
            StartTrack(LevelFail_DS);
            PauseTrack(GamePlayMusic);
            break;
        case SoundsLocation::pickup:
            StartTrack(PickupSound);
            PauseTrack(GamePlayMusic);
            break;
        // A click sounds over whatever is playing, so no other track is touched.
        case SoundsLocation::ButtonSound:
            StartTrack(ButtonSound);
            break;
        // Undoes the Pause case: its sound is stopped and the gameplay track it paused is started
        // again.
        case SoundsLocation::Resume:
            StopTrack(Pause_DS);
            StartTrack(GamePlayMusic);
            break;
    }
}

void SoundsManager::SettingsPanel() {
    if (Settings) Settings->SetActive(true);
}

void SoundsManager::SettingsPanelOk() {
    if (Settings) Settings->SetActive(false);
}

// The numbers repeat the values in SoundsLocation.h, so a place added or renumbered there needs
// the same change here.
GAME_REGISTER_ENUM(SoundsLocation, {{"MainMenu", 0},
                                    {"GamePlayMusic", 1},
                                    {"LevelSelection", 2},
                                    {"Store", 3},
                                    {"Pause", 4},
                                    {"LevelComplete", 5},
                                    {"LevelFail", 6},
                                    {"pickup", 7},
                                    {"ButtonSound", 8},
                                    {"Resume", 9}});
GAME_REGISTER_COMPONENT(SoundsManager) {
    using S = SoundsManager;
    t.Static("instance", &S::instance)
        .Field("Settings", &S::Settings)
        .Field("SoundsSlider", &S::SoundsSlider)
        .Field("MusicSlider", &S::MusicSlider)
        .Field("Audio_Mixer", &S::Audio_Mixer)
        .Field("MainMenuSounds", &S::MainMenuSounds)
        .Field("MainMenuMusic", &S::MainMenuMusic)
        .Field("GamePlayMusic", &S::GamePlayMusic)
        .Field("LevelSelectionMusic", &S::LevelSelectionMusic)
        .Field("StoreMusic", &S::StoreMusic)
        .Field("ButtonSound", &S::ButtonSound)
        .Field("Pause_DS", &S::Pause_DS)
        .Field("LevelComplete_DS", &S::LevelComplete_DS)
        .Field("LevelFail_DS", &S::LevelFail_DS)
        .Field("PickupSound", &S::PickupSound)
        .Op("OnSceneLoaded", &S::OnSceneLoaded)
        .Op("SetSoundsLevel", &S::SetSoundsLevel)
        .Op("SetMusicLevel", &S::SetMusicLevel)
        .Op("Play_Sound", &S::Play_Sound)
        .Op("SettingsPanel", &S::SettingsPanel)
        .Op("SettingsPanelOk", &S::SettingsPanelOk);
}
// Clears the shared reference on a static reset, so that a leftover one cannot make Awake take a
// new manager for a duplicate.
GAME_STATIC_RESET([] { SoundsManager::instance = nullptr; });
