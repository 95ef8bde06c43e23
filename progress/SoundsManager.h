// Sound settings and music for the whole run: the two sliders (effects and music, in
// decibels, -80 to 0) drive the mixer's "BG_Sound" and "Music" parameters and are saved
// at once; Play_Sound switches tracks by place in the flow. One manager lives per run.
#pragma once
#include "core/AudioSource.h"
#include "core/Component.h"
#include "progress/SoundsLocation.h"

class Slider;

class SoundsManager : public Behaviour {
public:
    static Ref<SoundsManager> instance;
    Ref<GameObject> Settings;
    Ref<Slider> SoundsSlider;
    Ref<Slider> MusicSlider;
    AudioMixerRef Audio_Mixer;
    Ref<AudioSource> MainMenuSounds;
    Ref<AudioSource> MainMenuMusic;
    Ref<AudioSource> GamePlayMusic;
    Ref<AudioSource> LevelSelectionMusic;
    Ref<AudioSource> StoreMusic;
    Ref<AudioSource> ButtonSound;
    Ref<AudioSource> Pause_DS;
    Ref<AudioSource> LevelComplete_DS;
    Ref<AudioSource> LevelFail_DS;
    Ref<AudioSource> PickupSound;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void OnSceneLoaded(const std::string& scene);
    void SetSoundsLevel(float SoundsLevel);
    void SetMusicLevel(float MusicLevel);
    void Play_Sound(SoundsLocation Soundss);
    void SettingsPanel();
    void SettingsPanelOk();

private:
    // The slider's "Value" text, from the text table.
    void ShowLevel(Slider* slider);
    int sceneListener_ = 0;
};
