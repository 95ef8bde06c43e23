// WAVE decoding with bounded reads: a chunk may claim any size, so every size is
// checked against what is left of the file before it is used.
#include "platform/audio/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "core/CheckedFile.h"
#include "core/Log.h"

namespace {
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// WAVE stores numbers low byte first, so putting them together byte by byte gives the same value
// on any host and needs no alignment: 22 56 in hex becomes 0x5622, or 22050. The caller must
// already know that both bytes exist.
uint16_t U16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
// Each byte is widened before the shift; as a plain int, a top byte of 0x80 or more shifted by 24
// would run into the sign bit.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Header values exactly as the file states them. Nothing may divide by them or size a buffer from
// them until CheckFormat has passed.
struct Format {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bits = 0;
};

// The reason, or nothing when the format is one we decode.
std::optional<std::string> CheckFormat(const Format& f) {
    if (f.tag != kFormatPcm && f.tag != kFormatFloat)
        return "unsupported sample format " + std::to_string(f.tag) + " (PCM or float only)";
    if (f.channels != 1 && f.channels != 2)
        return std::to_string(f.channels) + " channels (mono or stereo only)";
    if (f.sampleRate < 1000 || f.sampleRate > 384000)
        return "sample rate " + std::to_string(f.sampleRate) + " Hz";
    bool pcmOk = f.tag == kFormatPcm && (f.bits == 8 || f.bits == 16);
    bool floatOk = f.tag == kFormatFloat && f.bits == 32;
    if (!pcmOk && !floatOk)
        return std::to_string(f.bits) + "-bit samples (8/16-bit PCM or 32-bit float only)";
    // Parse divides by blockAlign and then steps by bits / 8 per sample, so the two must agree;
    // 16-bit stereo needs exactly 4. Channels and bits are known to be non-zero here, so a match
    // also rules out division by zero.
    if (f.blockAlign != f.channels * (f.bits / 8))
        return "block size " + std::to_string(f.blockAlign) + " does not match " +
               std::to_string(f.channels) + " channels of " + std::to_string(f.bits) + " bits";
    return std::nullopt;
}

// The null return lets Parse fail in a single statement; Save calls it just for the logging and
// the error text.
std::shared_ptr<AudioClip> Fail(const std::string& where, const std::string& reason, std::string* error) {
    std::string message = "WAV " + where + ": " + reason;
    Log::Error(message);
    if (error) *error = message;
    return nullptr;
}

void Put16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::shared_ptr<AudioClip> WavFile::Parse(std::span<const uint8_t> bytes, const std::string& name,
                                          std::string* error) {
    const size_t size = bytes.size();
    const uint8_t* data = bytes.data();
    // The size test comes first because the two compares read up to byte 12.
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return Fail(name, "not a RIFF WAVE file", error);

    std::optional<Format> format;
    const uint8_t* samples = nullptr;
    size_t sampleBytes = 0;
    // The RIFF size is ignored: writers get it wrong often, and the real end is `size`.
    size_t at = 12;
    // Room for a whole 8-byte chunk header is required on each pass, which also keeps the
    // subtraction for `left` from wrapping. A tail shorter than that simply ends the walk.
    while (at + 8 <= size) {
        const uint8_t* chunk = data + at;
        const uint32_t claimed = U32(chunk + 4);
        const size_t body = at + 8;
        const size_t left = size - body;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below end 16 bytes into the body, so a shorter chunk would have them
            // taken from whatever follows.
            if (claimed < 16 || claimed > left) return Fail(name, "format chunk is cut short", error);
            Format f;
            f.tag = U16(chunk + 8);
            f.channels = U16(chunk + 10);
            f.sampleRate = U32(chunk + 12);
            f.blockAlign = U16(chunk + 20);
            f.bits = U16(chunk + 22);
            // Extensible headers carry the real format in the first two bytes of their sub-format.
            if (f.tag == kFormatExtensible) {
                // The sub-format starts 24 bytes into the body. The claim was already checked
                // against the file's end, so reading there stays in bounds.
                if (claimed < 40) return Fail(name, "extensible format chunk is cut short", error);
                f.tag = U16(chunk + 8 + 24);
            }
            format = f;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (claimed > left)
                return Fail(name,
                            "data chunk claims " + std::to_string(claimed) + " bytes but only " +
                                std::to_string(left) + " remain (truncated file)",
                            error);
            // This points into the caller's bytes without copying; the samples are converted
            // before Parse returns, so the pointer never outlives them.
            samples = chunk + 8;
            sampleBytes = claimed;
            break;  // everything we need comes before the samples
        }
        if (claimed > left) break;             // a trailing chunk we do not read, cut short: harmless
        // A 5-byte chunk advances by 6. If the pad byte is absent at the end of the file, `at`
        // lands one past the end and the loop test stops the walk. The sum cannot overflow, as the
        // claim is no larger than what is left.
        at = body + claimed + (claimed & 1u);  // chunks are padded to an even size
    }
    // The walk stops at the data chunk, so a format chunk placed after it counts as absent.
    if (!format) return Fail(name, "no format chunk", error);
    if (auto reason = CheckFormat(*format)) return Fail(name, *reason, error);
    if (!samples) return Fail(name, "no data chunk", error);

    // With 16-bit stereo, 10 data bytes over a block of 4 give 2 frames, and the last 2 bytes are
    // left out.
    const size_t frames = sampleBytes / format->blockAlign;  // a partial last frame is dropped
    if (frames == 0) return Fail(name, "data chunk holds no whole sample frame", error);

    auto clip = std::make_shared<AudioClip>();
    clip->name = name;
    clip->sampleRate = static_cast<int>(format->sampleRate);
    clip->channels = format->channels;
    // Counted from whole frames, so count times the sample size never exceeds sampleBytes and
    // every read in the loop stays inside the chunk.
    const size_t count = frames * format->channels;
    clip->samples.resize(count);
    for (size_t i = 0; i < count; ++i) {
        float v = 0.0f;
        if (format->bits == 8) {
            // 8-bit WAVE samples are unsigned with silence at 128: 0 becomes -1, 128 becomes 0 and
            // 255 becomes about 0.992.
            v = (static_cast<int>(samples[i]) - 128) / 128.0f;
        } else if (format->bits == 16) {
            // The cast to a signed type restores negative values: 0x8000 reads as -32768 and gives
            // -1.
            v = static_cast<int16_t>(U16(samples + 2 * i)) / 32768.0f;
        } else {
            uint32_t raw = U32(samples + 4 * i);
            // Copying the bits reinterprets them as a float without breaking the aliasing rules.
            std::memcpy(&v, &raw, sizeof v);
            v = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;  // a NaN would poison the whole mix
        }
        clip->samples[i] = v;
    }
    return clip;
}

std::shared_ptr<AudioClip> WavFile::Load(const std::string& path, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!CheckedFile::ReadBytes(path, static_cast<size_t>(kMaxFileBytes), bytes, reason)) {
        const std::string message = "WAV " + reason;
        Log::Error(message);
        if (error) *error = message;
        return nullptr;
    }
    return Parse(bytes, path, error);
}

std::string WavFile::Encode(const AudioClip& clip) {
    const uint16_t channels = static_cast<uint16_t>(clip.channels);
    // Two bytes per sample. The total must fit 32 bits, which Save ensures by checking the clip
    // against kMaxFileBytes before it encodes.
    const uint32_t dataBytes = static_cast<uint32_t>(clip.FrameCount() * channels * 2);
    std::string out;
    out.reserve(44 + dataBytes);
    out += "RIFF";
    // The RIFF size leaves out its own 8-byte header: 44 - 8 = 36 plus the samples. One mono frame
    // gives 38 in a file of 46 bytes.
    Put32(out, 36 + dataBytes);
    out += "WAVEfmt ";
    Put32(out, 16);
    Put16(out, kFormatPcm);
    Put16(out, channels);
    Put32(out, static_cast<uint32_t>(clip.sampleRate));
    // Bytes per second, so 22050 Hz mono gives 44100.
    Put32(out, static_cast<uint32_t>(clip.sampleRate) * channels * 2);
    Put16(out, static_cast<uint16_t>(channels * 2));
    Put16(out, 16);
    out += "data";
    Put32(out, dataBytes);
    const size_t count = static_cast<size_t>(clip.FrameCount()) * channels;
    for (size_t i = 0; i < count; ++i) {
        float v = std::isfinite(clip.samples[i]) ? std::clamp(clip.samples[i], -1.0f, 1.0f) : 0.0f;
        // Scaling by 32767 keeps +1 inside the 16-bit range, where 32768 would not fit. 0.5
        // becomes 16383.5 and rounds to 16384. Parse divides by 32768, so full scale reads back
        // slightly below 1.
        Put16(out, static_cast<uint16_t>(static_cast<int16_t>(std::lround(v * 32767.0f))));
    }
    return out;
}

bool WavFile::Save(const AudioClip& clip, const std::string& path, std::string* error) {
    if (!clip.IsValid()) {
        Fail(path, "clip '" + clip.name + "' has nothing to save", error);
        return false;
    }
    if (clip.FrameCount() * clip.channels * 2 > kMaxFileBytes) {
        Fail(path, "clip '" + clip.name + "' is too long for a WAV file", error);
        return false;
    }
    const std::string bytes = Encode(clip);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The flush pushes buffered bytes out while the result can still be checked; a failure in the
    // stream's destructor would go unnoticed.
    if (!out || !out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !out.flush()) {
        Fail(path, "cannot write the file", error);
        return false;
    }
    return true;
}
