// The main-thread queue: any thread may post work; the engine runs it at the
// start of the next frame. Its lock guards only the queue: what runs from it runs on the
// main thread, unlocked.
#pragma once
#include <functional>
#include <mutex>
#include <vector>

class MainThreadQueue {
public:
    void Post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(std::move(work));
    }
    // Runs everything posted so far; work posted while draining waits a frame.
    void Drain() {
        std::vector<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            batch.swap(pending_);
        }
        for (auto& w : batch) w();
    }
    size_t Pending() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pending_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};
