// Web Audio output: each frame, chunks of mixed stereo are scheduled back to back on the
// context's clock so playback never waits on the frame loop's timing.
#include "platform/audio/WebAudioDevice.h"

#include <emscripten.h>

#include <string>

#include "core/Log.h"

namespace {
constexpr int kChunkFrames = 1024;    // about 23 ms at 44.1 kHz
constexpr double kLeadSeconds = 0.1;  // queued ahead: covers a frame that comes late
}  // namespace

// The context starts held until the player's first tap or key (the browsers' rule); the page
// resumes it then. Returns the output rate, 0 without Web Audio.
// clang-format off
EM_JS(int, game_web_audio_open, (int rate), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return 0;
    let ctx;
    try {
        ctx = new Context({sampleRate : rate, latencyHint : "interactive"});
    } catch (e) {
        ctx = new Context();
    }
    Module.gameAudio = {ctx : ctx, next : 0};
    const wake = () => {
        if (ctx.state === "suspended" && !document.hidden) ctx.resume();
    };
    for (const type of ["pointerdown", "touchend", "keydown"])
        window.addEventListener(type, wake, {capture : true});
    document.addEventListener(
        "visibilitychange", () => {
            if (document.hidden)
                ctx.suspend();
            else
                wake();
        });
    return ctx.sampleRate | 0;
});
// clang-format on

// Seconds of sound still queued ahead of the context's clock; -1 while it is not playing.
// clang-format off
EM_JS(double, game_web_audio_queued, (), {
    const a = Module.gameAudio;
    if (a.ctx.state !== "running") return -1;
    if (a.next < a.ctx.currentTime) a.next = a.ctx.currentTime + 0.01;  // an underrun restarts the queue
    return a.next - a.ctx.currentTime;
});
// clang-format on

// clang-format off
EM_JS(void, game_web_audio_queue, (const float* samples, int frames), {
    const a = Module.gameAudio;
    const buffer = a.ctx.createBuffer(2, frames, a.ctx.sampleRate);
    const left = buffer.getChannelData(0);
    const right = buffer.getChannelData(1);
    const base = samples >> 2;
    for (let i = 0; i < frames; ++i) {
        left[i] = HEAPF32[base + 2 * i];
        right[i] = HEAPF32[base + 2 * i + 1];
    }
    const source = a.ctx.createBufferSource();
    source.buffer = buffer;
    source.connect(a.ctx.destination);
    source.start(a.next);
    a.next += frames / a.ctx.sampleRate;
});
// clang-format on

std::unique_ptr<WebAudioDevice> WebAudioDevice::Open() {
    const int rate = game_web_audio_open(kDefaultOutputRate);
    if (rate <= 0) {
        Log::Error("Audio: this browser has no Web Audio, sound is off");
        return nullptr;
    }
    Log::Info("Audio: Web Audio output at " + std::to_string(rate) + " Hz");
    return std::unique_ptr<WebAudioDevice>(new WebAudioDevice(rate));
}

WebAudioDevice::WebAudioDevice(int outputRate)
    : SoftwareMixer(outputRate), chunk_(static_cast<size_t>(kChunkFrames) * 2) {}

void WebAudioDevice::Update(double realDeltaSeconds) {
    SoftwareMixer::Update(realDeltaSeconds);
    double queued = game_web_audio_queued();
    if (queued < 0.0) {
        Skip(realDeltaSeconds);
        return;
    }
    while (queued < kLeadSeconds) {
        Render(chunk_.data(), kChunkFrames);
        game_web_audio_queue(chunk_.data(), kChunkFrames);
        queued += static_cast<double>(kChunkFrames) / OutputRate();
    }
}
