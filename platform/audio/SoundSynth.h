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
    // The same clip, read from a copy in cacheDir that this very build of the game made,
    // else made and copied there for the next run. A missing, damaged or older copy is
    // made again; a folder that cannot be written only costs the next run the making.
    static std::shared_ptr<AudioClip> MakeCached(std::string_view name, int variant,
                                                 const std::string& cacheDir);
    static const std::vector<std::string>& Names();
    // Whether the sound is made to loop without a seam (engine, siren, music).
    static bool IsLoop(std::string_view name);
};
