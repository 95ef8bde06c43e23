// The sound recipes: glides, arpeggios, filtered noise and note sequences. Every
// random choice comes from a seeded generator of our own, so a sound never changes.
#include "platform/audio/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = SoundSynth::kSampleRate;

// xorshift32: tiny, and unlike the standard distributions the same on every library.
struct Rng {
    uint32_t state;
    explicit Rng(uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    uint32_t Next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double Unit() { return (Next() >> 8) * (1.0 / 16777216.0); }  // 0..1
    double Signed() { return Unit() * 2.0 - 1.0; }                // -1..1
};

uint32_t Hash(std::string_view text, int variant) {
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h ^ (static_cast<uint32_t>(variant) * 0x9e3779b9u);
}

enum class Wave { Sine, Square, Saw, Triangle };

double Osc(Wave wave, double phase, double duty) {
    double p = phase - std::floor(phase);
    switch (wave) {
        case Wave::Sine:
            return std::sin(2.0 * kPi * p);
        case Wave::Square:
            return p < duty ? 1.0 : -1.0;
        case Wave::Saw:
            return 2.0 * p - 1.0;
        case Wave::Triangle:
            return 4.0 * std::abs(p - 0.5) - 1.0;
    }
    return 0.0;
}

double Midi(double note) {
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

// One tone: an exponential glide from f0 to f1 under a quick attack and a decay that
// reaches exactly zero at its end, so notes never click when they stop.
struct Tone {
    Wave wave = Wave::Square;
    double f0 = 440.0, f1 = 440.0;
    double seconds = 0.1;
    double attack = 0.004;
    double decay = 1.0;  // envelope (1 - x)^decay after the attack
    double duty = 0.5;
    double vibratoHz = 0.0, vibratoDepth = 0.0;  // depth as a fraction of the pitch
    double noise = 0.0;                          // share of white noise
    double gain = 1.0;
};

struct Take {
    std::vector<float> buffer;
    Rng rng;
    double pitch = 1.0;   // variants retune ...
    double length = 1.0;  // ... and retime
};

// Grows the buffer once for a whole tone rather than sample by sample.
void Reserve(Take& take, int64_t end) {
    if (end > 0 && static_cast<size_t>(end) > take.buffer.size())
        take.buffer.resize(static_cast<size_t>(end), 0.0f);
}

void Write(Take& take, int64_t index, double value) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= take.buffer.size())
        take.buffer.resize(static_cast<size_t>(index) + 1, 0.0f);
    take.buffer[static_cast<size_t>(index)] += static_cast<float>(value);
}

// A curve that changes slowly against the sample rate (an envelope, a filter's
// coefficient), worked out exactly every kBlock samples and followed in a straight
// line in between: the ear cannot tell, and it spares a pow() or exp() per sample.
template <class F>
class ControlCurve {
public:
    static constexpr int kBlock = 32;
    ControlCurve(F f, int64_t count) : f_(std::move(f)), count_(count) { Begin(0); }
    double Next() {
        if (left_ == 0) Begin(at_);
        --left_;
        ++at_;
        const double v = value_;
        value_ += slope_;
        return v;
    }

private:
    void Begin(int64_t i) {
        const int64_t end = std::min(i + kBlock, count_);
        value_ = f_(i);
        left_ = std::max<int64_t>(end - i, 1);
        slope_ = (f_(end) - value_) / static_cast<double>(left_);
    }
    F f_;
    int64_t count_;
    int64_t at_ = 0;
    int64_t left_ = 0;
    double value_ = 0.0, slope_ = 0.0;
};

void AddTone(Take& take, double start, const Tone& t) {
    const double seconds = t.seconds * take.length;
    const int64_t first = static_cast<int64_t>(std::llround(start * take.length * kRate));
    const int64_t count = static_cast<int64_t>(seconds * kRate);
    const double attack = std::min(t.attack, seconds * 0.5);
    // The glide is exponential, so each sample's pitch is the last one's times a constant.
    const double glide = std::pow(t.f1 / t.f0, 1.0 / (seconds * kRate));
    double glidingFreq = t.f0 * take.pitch;
    ControlCurve env(
        [&](int64_t i) {
            const double time = static_cast<double>(i) / kRate;
            if (time < attack) return time / attack;
            return std::pow(std::max(0.0, 1.0 - (time - attack) / (seconds - attack)), t.decay);
        },
        count);
    // Vibrato is a few hertz: as slow against the sample rate as the envelope.
    ControlCurve vibrato(
        [&](int64_t i) {
            return 1.0 + t.vibratoDepth * std::sin(2.0 * kPi * t.vibratoHz * static_cast<double>(i) / kRate);
        },
        count);
    Reserve(take, first + count);
    double phase = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        double freq = glidingFreq;
        glidingFreq *= glide;
        if (t.vibratoDepth > 0.0) freq *= vibrato.Next();
        phase += freq / kRate;
        double value = Osc(t.wave, phase, t.duty) * (1.0 - t.noise) + take.rng.Signed() * t.noise;
        Write(take, first + i, value * env.Next() * t.gain);
    }
}

// Notes one after another, each `step` seconds long.
void AddNotes(Take& take, double start, std::initializer_list<double> notes, double step, Tone tone) {
    double at = start;
    for (double n : notes) {
        tone.f0 = tone.f1 = Midi(n);
        AddTone(take, at, tone);
        at += step;
    }
}

// Noise through a one-pole low-pass whose cutoff falls from c0 to c1 Hz: booms and crashes.
void AddFilteredNoise(Take& take, double start, double seconds, double c0, double c1, double decay,
                      double gain) {
    seconds *= take.length;
    const int64_t first = static_cast<int64_t>(std::llround(start * take.length * kRate));
    const int64_t count = static_cast<int64_t>(seconds * kRate);
    const double n = static_cast<double>(count);
    ControlCurve coefficient(
        [&](int64_t i) {
            const double cutoff = c0 * std::pow(c1 / c0, static_cast<double>(i) / n) * take.pitch;
            return 1.0 - std::exp(-2.0 * kPi * cutoff / kRate);
        },
        count);
    ControlCurve fade(
        [&](int64_t i) { return std::pow(std::max(0.0, 1.0 - static_cast<double>(i) / n), decay); }, count);
    Reserve(take, first + count);
    double state = 0.0;
    for (int64_t i = 0; i < count; ++i) {
        state += coefficient.Next() * (take.rng.Signed() - state);
        double env = std::min(1.0, i / (0.003 * kRate)) * fade.Next();
        Write(take, first + i, state * env * gain * 3.0);  // the filter loses level; win it back
    }
}

// Loops are sums of partials with a whole number of cycles over the clip, so the last
// sample leads straight into the first.
void MakeEngine(Take& take) {
    const double seconds = 1.0;
    const int64_t count = static_cast<int64_t>(seconds * kRate);
    take.buffer.assign(static_cast<size_t>(count), 0.0f);
    for (int64_t i = 0; i < count; ++i) {
        double t = i / kRate;
        double value = 0.0;
        for (int h = 1; h <= 7; ++h) value += std::sin(2.0 * kPi * 55.0 * h * t + h * 0.7) / h;
        double putt = 0.75 + 0.25 * std::sin(2.0 * kPi * 12.0 * t);  // cylinder beat, 12 per second
        take.buffer[static_cast<size_t>(i)] = static_cast<float>(value * putt);
    }
}

// The engine under load: the same 55 Hz firing with a brighter, rasping spectrum and a hard
// beat at 28 Hz (both whole cycles over the second). The amplitudes are worked out once.
void MakeEngineLoad(Take& take) {
    constexpr int kPartials = 16;
    double amplitude[kPartials + 1] = {};
    for (int h = 1; h <= kPartials; ++h) amplitude[h] = 1.0 / std::pow(static_cast<double>(h), 0.8);
    const int64_t count = static_cast<int64_t>(kRate);
    take.buffer.assign(static_cast<size_t>(count), 0.0f);
    for (int64_t i = 0; i < count; ++i) {
        const double t = i / kRate;
        double value = 0.0;
        for (int h = 1; h <= kPartials; ++h)
            value += amplitude[h] * std::sin(2.0 * kPi * 55.0 * h * t + h * 1.3);
        const double beat = 0.6 + 0.4 * std::abs(std::sin(2.0 * kPi * 14.0 * t));  // 28 pulses a second
        take.buffer[static_cast<size_t>(i)] = static_cast<float>(value * beat);
    }
}

// Tyre squeal: a wavering high whistle with rough upper partials; 1 s, every partial
// a whole number of cycles, so the loop has no seam.
void MakeSkid(Take& take) {
    const int64_t count = static_cast<int64_t>(kRate);
    take.buffer.assign(static_cast<size_t>(count), 0.0f);
    for (int64_t i = 0; i < count; ++i) {
        const double t = i / kRate;
        // 1400 Hz +- 60 Hz at 7 wobbles a second: the phase gains a whole 1400 cycles.
        const double phase = 1400.0 * t - (60.0 / (2.0 * kPi * 7.0)) * std::cos(2.0 * kPi * 7.0 * t);
        const double value = 0.6 * std::sin(2.0 * kPi * phase) + 0.2 * std::sin(4.0 * kPi * phase) +
                             0.12 * std::sin(2.0 * kPi * 2113.0 * t) +
                             0.08 * std::sin(2.0 * kPi * 3307.0 * t);
        take.buffer[static_cast<size_t>(i)] = static_cast<float>(value);
    }
}

void MakeSiren(Take& take) {
    // Pitch 900 +- 300 Hz, one rise and fall per two seconds; the phase of
    // 900 t - (300 / pi) cos(pi t) gains exactly 1800 cycles over the loop.
    const double seconds = 2.0;
    const int64_t count = static_cast<int64_t>(seconds * kRate);
    take.buffer.assign(static_cast<size_t>(count), 0.0f);
    for (int64_t i = 0; i < count; ++i) {
        double t = i / kRate;
        double phase = 900.0 * t - (300.0 / kPi) * std::cos(kPi * t);
        double value = std::sin(2.0 * kPi * phase) + 0.3 * std::sin(6.0 * kPi * phase);
        take.buffer[static_cast<size_t>(i)] = static_cast<float>(value);
    }
}

// A music loop: eight steps a bar, a lead line (0 is a rest), a bass note per quarter and,
// if asked, a kick on every beat. The step is a whole number of samples so the loop
// length is exact, and every note dies away inside its own step.
struct Song {
    double bpm;
    std::vector<int> lead;  // one entry per eighth note
    std::vector<int> bass;  // one entry per quarter note
    bool kick;
    Wave leadWave;
};

void MakeSong(Take& take, const Song& song) {
    const int64_t stepSamples = std::llround(kRate * 60.0 / song.bpm / 2.0);
    const double step = stepSamples / kRate;
    take.buffer.assign(static_cast<size_t>(stepSamples * static_cast<int64_t>(song.lead.size())), 0.0f);
    for (size_t i = 0; i < song.lead.size(); ++i) {
        if (song.lead[i] == 0) continue;
        Tone lead{song.leadWave,
                  Midi(song.lead[i]),
                  Midi(song.lead[i]),
                  step * 0.95,
                  0.005,
                  1.5,
                  0.25,
                  5.0,
                  0.004,
                  0.0,
                  0.45};
        AddTone(take, static_cast<double>(i) * step, lead);
    }
    for (size_t i = 0; i < song.bass.size(); ++i) {
        Tone bass{Wave::Triangle, Midi(song.bass[i]), Midi(song.bass[i]), step * 1.9, 0.005, 0.8};
        bass.gain = 0.6;
        AddTone(take, static_cast<double>(2 * i) * step, bass);
        if (song.kick) {
            Tone kick{Wave::Sine, 150.0, 40.0, std::min(0.12, step * 1.9), 0.002, 2.0};
            kick.gain = 0.7;
            AddTone(take, static_cast<double>(2 * i) * step, kick);
        }
    }
    // Notes end at zero before their step is out, so nothing spills past the loop end.
    take.buffer.resize(static_cast<size_t>(stepSamples * static_cast<int64_t>(song.lead.size())));
}

struct Recipe {
    const char* name;
    bool loop;
    std::function<void(Take&)> make;
};

const std::vector<Recipe>& Recipes() {
    static const std::vector<Recipe> recipes = {
        {"jump", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Square, 300.0, 720.0, 0.22, 0.004, 1.2, 0.25});
         }},
        {"coin", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Square, Midi(83), Midi(83), 0.07, 0.002, 0.2});
             AddTone(t, 0.07, {Wave::Square, Midi(88), Midi(88), 0.35, 0.002, 1.6});
         }},
        {"laser", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Saw, 1800.0, 150.0, 0.18, 0.002, 1.0});
         }},
        {"explosion", false,
         [](Take& t) {
             AddFilteredNoise(t, 0.0, 0.9, 3000.0, 150.0, 2.0, 1.0);
             AddTone(t, 0.0, {Wave::Sine, 70.0, 30.0, 0.6, 0.004, 1.5, 0.5, 0.0, 0.0, 0.0, 0.6});
         }},
        {"powerup", false,
         [](Take& t) {
             AddNotes(t, 0.0, {60, 64, 67, 72, 76, 79, 84}, 0.06,
                      {Wave::Square, 0, 0, 0.09, 0.003, 0.7, 0.5, 18.0, 0.02});
         }},
        {"hit", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Square, 180.0, 60.0, 0.15, 0.002, 1.5, 0.5, 0.0, 0.0, 0.5});
         }},
        // A car meeting something hard: a dull thump, a crunch of noise and a short metal ring.
        {"impact", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Sine, 110.0, 45.0, 0.25, 0.002, 2.0});
             AddFilteredNoise(t, 0.0, 0.35, 2500.0, 250.0, 2.5, 0.8);
             AddTone(t, 0.01, {Wave::Square, 640.0, 610.0, 0.18, 0.001, 3.0, 0.3, 0.0, 0.0, 0.3, 0.25});
         }},
        {"gameover", false,
         [](Take& t) {
             AddNotes(t, 0.0, {67, 66, 65}, 0.22, {Wave::Square, 0, 0, 0.2, 0.004, 0.5});
             AddTone(t, 0.66, {Wave::Square, Midi(64), Midi(64), 0.7, 0.004, 1.0, 0.5, 6.0, 0.015});
         }},
        {"pickup", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Sine, Midi(79), Midi(79), 0.06, 0.002, 0.3});
             AddTone(t, 0.06, {Wave::Square, Midi(86), Midi(86), 0.15, 0.002, 1.5, 0.25});
         }},
        {"typing", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Sine, 2200.0, 1800.0, 0.02, 0.0005, 3.0, 0.5, 0.0, 0.0, 0.6});
         }},
        {"button", false,
         [](Take& t) {
             AddTone(t, 0.0, {Wave::Sine, 1200.0, 900.0, 0.05, 0.001, 2.0});
             AddTone(t, 0.0, {Wave::Triangle, 600.0, 600.0, 0.04, 0.001, 2.0, 0.5, 0.0, 0.0, 0.0, 0.5});
         }},
        {"alarm", false,
         [](Take& t) {
             AddNotes(t, 0.0, {81, 81, 81}, 0.2, {Wave::Square, 0, 0, 0.12, 0.003, 0.3});
         }},
        {"pause", false,
         [](Take& t) {
             AddNotes(t, 0.0, {76, 69}, 0.09, {Wave::Sine, 0, 0, 0.08, 0.003, 0.8});
         }},
        {"levelcomplete", false,
         [](Take& t) {
             AddNotes(t, 0.0, {72, 76, 79}, 0.12, {Wave::Square, 0, 0, 0.11, 0.003, 0.6});
             AddTone(t, 0.36, {Wave::Square, Midi(84), Midi(84), 0.6, 0.003, 1.2, 0.5, 5.0, 0.01});
             AddTone(t, 0.36, {Wave::Triangle, Midi(72), Midi(72), 0.6, 0.003, 1.2});
         }},
        {"levelfail", false,
         [](Take& t) {
             AddNotes(t, 0.0, {64, 63, 62}, 0.3, {Wave::Triangle, 0, 0, 0.28, 0.004, 0.6});
             AddTone(t, 0.9, {Wave::Triangle, Midi(61), Midi(59), 0.8, 0.004, 1.0, 0.5, 5.0, 0.02});
         }},
        {"engine", true, MakeEngine},
        {"engine_load", true, MakeEngineLoad},
        {"siren", true, MakeSiren},
        {"skid", true, MakeSkid},
        {"music_menu", true,
         [](Take& t) {
             MakeSong(t, {110.0,
                          {72, 76, 79, 76, 72, 76, 79, 84, 81, 79, 76, 72, 69, 72, 76, 0,
                           77, 81, 84, 81, 77, 74, 72, 74, 79, 0,  74, 77, 79, 77, 74, 71},
                          {48, 55, 48, 55, 45, 52, 45, 52, 41, 48, 41, 48, 43, 50, 43, 50},
                          false,
                          Wave::Triangle});
         }},
        {"music_gameplay", true,
         [](Take& t) {
             MakeSong(t, {140.0,
                          {69, 0, 72, 69, 76, 69, 74, 72, 65, 0, 69, 65, 72, 69, 77, 76,
                           72, 0, 76, 72, 79, 76, 74, 72, 71, 0, 68, 71, 76, 74, 72, 71},
                          {45, 57, 45, 57, 41, 53, 41, 53, 48, 60, 48, 60, 40, 52, 40, 52},
                          true,
                          Wave::Square});
         }},
        {"music_store", true,
         [](Take& t) {
             MakeSong(t, {100.0,
                          {77, 0,  81, 0,  84, 81, 77, 0,  74, 0,  77, 0,  81, 77, 74, 0,
                           70, 74, 77, 82, 81, 77, 74, 70, 72, 76, 79, 76, 72, 0,  0,  0},
                          {41, 48, 41, 48, 38, 45, 38, 45, 46, 53, 46, 53, 48, 55, 48, 55},
                          true,
                          Wave::Triangle});
         }},
        {"music_levels", true,
         [](Take& t) {
             MakeSong(t, {120.0,
                          {74, 78, 81, 0,  78, 74, 81, 86, 83, 81, 78, 0,  76, 79, 83, 0,
                           81, 0,  78, 81, 86, 83, 81, 78, 76, 0,  74, 76, 78, 76, 74, 0},
                          {50, 57, 50, 57, 47, 54, 47, 54, 43, 50, 43, 50, 45, 52, 45, 52},
                          false,
                          Wave::Square});
         }},
        // The menu's ambience: a soft, slow pad under the menu music.
        {"ambience", true,
         [](Take& t) {
             MakeSong(t, {60.0,
                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {36, 43, 40, 43, 33, 40, 36, 40, 29, 36, 33, 36, 31, 38, 35, 38},
                          false,
                          Wave::Sine});
         }},
    };
    return recipes;
}

const Recipe* FindRecipe(std::string_view name) {
    for (const Recipe& r : Recipes()) {
        if (name == r.name) return &r;
    }
    return nullptr;
}
}  // namespace

std::shared_ptr<AudioClip> SoundSynth::Make(std::string_view name, int variant) {
    const Recipe* recipe = FindRecipe(name);
    if (!recipe) return nullptr;
    if (recipe->loop || variant < 0 || variant >= kVariants) variant = 0;
    Take take{{}, Rng(Hash(name, variant))};
    if (variant > 0) {
        // Within a fourth either way and a quarter longer or shorter: the same effect, a new take.
        take.pitch = std::pow(2.0, take.rng.Signed() * 5.0 / 12.0);
        take.length = 0.8 + take.rng.Unit() * 0.45;
    }
    recipe->make(take);

    float peak = 0.0f;
    for (float s : take.buffer) peak = std::max(peak, std::abs(s));
    if (peak > 0.0f) {
        for (float& s : take.buffer) s *= 0.8f / peak;  // every sound sits at the same headroom
    }
    auto clip = std::make_shared<AudioClip>();
    clip->name = variant > 0 ? std::string(name) + "_" + std::to_string(variant) : std::string(name);
    clip->sampleRate = kSampleRate;
    clip->channels = 1;
    clip->samples = std::move(take.buffer);
    return clip;
}

namespace {
// Which build made a cached copy: the recipes are this file, so the moment it was
// compiled tells a copy made by these recipes from one made by older ones.
uint64_t BuildStamp() {
    static const uint64_t stamp = [] {
        uint64_t h = 1469598103934665603ull;
        for (char c : std::string_view(__DATE__ " " __TIME__ " " __FILE__)) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ull;
        }
        return h;
    }();
    return stamp;
}

// FNV-1a over whole samples rather than bytes: a copy is read on every start.
uint64_t Checksum(const std::vector<float>& samples) {
    uint64_t h = 1469598103934665603ull;
    for (float s : samples) {
        uint32_t bits = 0;
        std::memcpy(&bits, &s, sizeof bits);
        h ^= bits;
        h *= 1099511628211ull;
    }
    return h;
}

// A cached clip: magic, format, build stamp, sample rate, sample count, the samples, their checksum.
constexpr uint32_t kCacheMagic = 0x534e4443;  // "CDNS" on disk
constexpr uint32_t kCacheFormat = 1;
constexpr uint32_t kMaxCachedSamples = SoundSynth::kSampleRate * 600;

bool ReadCached(const std::filesystem::path& path, std::vector<float>& samples) {
    std::ifstream in(path, std::ios::binary);
    uint32_t magic = 0, format = 0, rate = 0, count = 0;
    uint64_t stamp = 0, sum = 0;
    if (!in.read(reinterpret_cast<char*>(&magic), 4) || !in.read(reinterpret_cast<char*>(&format), 4) ||
        !in.read(reinterpret_cast<char*>(&stamp), 8) || !in.read(reinterpret_cast<char*>(&rate), 4) ||
        !in.read(reinterpret_cast<char*>(&count), 4))
        return false;
    if (magic != kCacheMagic || format != kCacheFormat || stamp != BuildStamp() ||
        rate != static_cast<uint32_t>(SoundSynth::kSampleRate) || count > kMaxCachedSamples)
        return false;
    samples.resize(count);
    if (!in.read(reinterpret_cast<char*>(samples.data()),
                 static_cast<std::streamsize>(count * sizeof(float))) ||
        !in.read(reinterpret_cast<char*>(&sum), 8) || sum != Checksum(samples) || in.peek() != EOF)
        return false;
    for (float s : samples)
        if (!(std::abs(s) <= 1.0f)) return false;
    return true;
}

void WriteCached(const std::filesystem::path& path, const std::vector<float>& samples) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return;
    // Beside and renamed over: a run that stops half-way leaves no half a clip.
    const std::filesystem::path temp = path.string() + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        const uint32_t head[] = {kCacheMagic, kCacheFormat};
        const uint64_t stamp = BuildStamp();
        const uint32_t shape[] = {static_cast<uint32_t>(SoundSynth::kSampleRate),
                                  static_cast<uint32_t>(samples.size())};
        const uint64_t sum = Checksum(samples);
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        out.write(reinterpret_cast<const char*>(&stamp), sizeof stamp);
        out.write(reinterpret_cast<const char*>(shape), sizeof shape);
        out.write(reinterpret_cast<const char*>(samples.data()),
                  static_cast<std::streamsize>(samples.size() * sizeof(float)));
        out.write(reinterpret_cast<const char*>(&sum), sizeof sum);
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) std::filesystem::remove(temp, ec);
}
}  // namespace

std::shared_ptr<AudioClip> SoundSynth::MakeCached(std::string_view name, int variant,
                                                  const std::string& cacheDir) {
    const Recipe* recipe = FindRecipe(name);
    if (!recipe || cacheDir.empty()) return Make(name, variant);
    if (recipe->loop || variant < 0 || variant >= kVariants) variant = 0;
    const std::string clipName =
        variant > 0 ? std::string(name) + "_" + std::to_string(variant) : std::string(name);
    const std::filesystem::path path = std::filesystem::path(cacheDir) / (clipName + ".clip");
    std::vector<float> samples;
    if (ReadCached(path, samples)) {
        auto clip = std::make_shared<AudioClip>();
        clip->name = clipName;
        clip->sampleRate = kSampleRate;
        clip->channels = 1;
        clip->samples = std::move(samples);
        return clip;
    }
    auto clip = Make(name, variant);
    if (clip) WriteCached(path, clip->samples);
    return clip;
}

const std::vector<std::string>& SoundSynth::Names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const Recipe& r : Recipes()) n.emplace_back(r.name);
        return n;
    }();
    return names;
}

bool SoundSynth::IsLoop(std::string_view name) {
    const Recipe* recipe = FindRecipe(name);
    return recipe && recipe->loop;
}
