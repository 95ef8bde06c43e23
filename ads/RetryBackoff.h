// Retrying something that keeps failing (an ad load without fill, a promotion server
// that is down): the first retry at once, then 1, 2, 4 ... 60 seconds apart, and one
// log line per run of failures instead of one per failure.
#pragma once
#include <algorithm>
#include <chrono>
#include <functional>

class RetryBackoff {
public:
    using Clock = std::function<double()>;

    // Seconds on the wall clock. A headless run steps its frames far faster than real
    // time, while the peer that keeps failing lives in real time, so the pauses do too.
    static double WallSeconds() {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }

    // The pause before the next try after `streak` failures in a row.
    static double Delay(int streak) {
        if (streak <= 1) return 0.0;
        return std::min(60.0, static_cast<double>(1 << std::min(streak - 2, 6)));
    }

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // A failed try; true when it starts a run of failures (the one to log).
    bool Failed() {
        ++streak_;
        retryAt_ = Now() + Delay(streak_);
        return streak_ == 1;
    }
    // A try that worked; returns how many failures it ends (0 when none).
    int Succeeded() {
        const int ended = streak_;
        streak_ = 0;
        retryAt_ = 0.0;
        return ended;
    }
    // The pause after the last failure is over.
    bool Due() const { return streak_ == 0 || Now() >= retryAt_; }
    // Seconds left of the pause (0 when due).
    double Remaining() const { return streak_ == 0 ? 0.0 : std::max(0.0, retryAt_ - Now()); }
    int streak() const { return streak_; }

private:
    double Now() const { return clock_ ? clock_() : WallSeconds(); }
    Clock clock_;
    int streak_ = 0;
    double retryAt_ = 0.0;
};
