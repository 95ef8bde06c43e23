// Procedural sounds for the game: short effects, seamless loops and a few music
// loops, built from oscillators and noise so the game ships no recorded audio.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Audio.h"

class SoundSynth {
public:
    static constexpr int kSampleRate = 22050;
    // Takes of each effect the demo screen walks through.
    static constexpr int kVariants = 30;

    // The named sound, mono at kSampleRate. Variant 0 is the sound itself; variants
    // 1 to kVariants - 1 of a one-shot effect are retuned, retimed takes of it (loops
    // ignore the variant, so they stay seamless). The same name and variant always
    // give the same samples. nullptr for an unknown name.
    static std::shared_ptr<AudioClip> Make(std::string_view name, int variant = 0);
    static const std::vector<std::string>& Names();
    // Whether the sound is made to loop without a seam (engine, siren, music).
    static bool IsLoop(std::string_view name);
};
