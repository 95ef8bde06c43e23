// Messages the runtime has for the player that no scene put there (progress that
// cannot be saved, say): the window's renderer draws them over the game, and the
// headless runners print them. Each is logged where it is posted.
#pragma once
#include <string>
#include <vector>

class Engine;

class RuntimeNotices {
public:
    // Adds a notice (a second post of the same text is not repeated) and logs it.
    void Post(const std::string& text);
    // Every notice of this run, oldest first.
    const std::vector<std::string>& Current() const { return notices_; }

    // The engine's notices; an engine without any gets an empty list.
    static RuntimeNotices& Of(Engine& engine);

private:
    std::vector<std::string> notices_;
};
