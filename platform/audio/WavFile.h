// Reading and writing RIFF WAVE files: 8- and 16-bit PCM and 32-bit float, mono or
// stereo, in; 16-bit PCM out.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/Audio.h"

class WavFile {
public:
    // Files bigger than this are refused before anything is read: no sound of ours is
    // near it, and a bad path should not eat the memory.
    static constexpr int64_t kMaxFileBytes = 256ll * 1024 * 1024;

    // Loads a file. On failure returns nullptr, logs the reason with the path and, if
    // asked, hands it back in `error`.
    static std::shared_ptr<AudioClip> Load(const std::string& path, std::string* error = nullptr);
    // Parses a whole file held in memory; `name` becomes the clip's name. Every chunk
    // size is checked against the bytes that are really there.
    static std::shared_ptr<AudioClip> Parse(std::span<const uint8_t> bytes, const std::string& name,
                                            std::string* error = nullptr);
    // Encodes a clip as 16-bit PCM, samples clamped to -1..1.
    static std::string Encode(const AudioClip& clip);
    // Writes Encode's bytes; false (logged, and in `error`) when the file cannot be written.
    static bool Save(const AudioClip& clip, const std::string& path, std::string* error = nullptr);
};
