// Timed routines: C++20 coroutines started by a behaviour and stepped by the
// frame loop. A routine waits on scaled seconds, real seconds, the next frame
// or a web request (co_await one of the waits below).
#pragma once
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

struct WebRequest;

enum class WaitKind { None, NextFrame, ScaledSeconds, RealSeconds, Request };

struct RoutineWait {
    WaitKind kind = WaitKind::None;
    double seconds = 0.0;  // asked-for duration (scaled or real)
    std::shared_ptr<WebRequest> request;
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        // The engine resumes the first step inside StartRoutine.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    Handle Release() { return std::exchange(handle_, {}); }
    explicit operator bool() const { return static_cast<bool>(handle_); }

private:
    Handle handle_;
};

namespace routine_detail {
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().wait = std::move(wait); }
    void await_resume() const noexcept {}
};
}  // namespace routine_detail

// co_await WaitSeconds(2.0f): scaled time; stands still while the time scale is 0.
inline routine_detail::WaitAwaiter WaitSeconds(double seconds) {
    return {RoutineWait{WaitKind::ScaledSeconds, seconds, nullptr}};
}
// co_await WaitRealSeconds(1.0f): real time, runs on while the game is paused.
inline routine_detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return {RoutineWait{WaitKind::RealSeconds, seconds, nullptr}};
}
// co_await NextFrame(): resume in the routine step of the next frame.
inline routine_detail::WaitAwaiter NextFrame() {
    return {RoutineWait{WaitKind::NextFrame, 0.0, nullptr}};
}
// co_await WaitRequest(request): resume once the web request is done.
inline routine_detail::WaitAwaiter WaitRequest(std::shared_ptr<WebRequest> request) {
    return {RoutineWait{WaitKind::Request, 0.0, std::move(request)}};
}
