// The page's canvas as the renderer's window: a WebGL 2 context on it, and its drawing
// buffer kept at the canvas's shown size in device pixels.
#pragma once
#include <glm/vec2.hpp>
#include <string>

class WebGlCanvas {
public:
    // Makes a WebGL 2 context on the canvas (selector such as "#canvas") current; false
    // with the reason when the browser has none.
    bool Create(const std::string& selector, std::string& error);
    // Matches the drawing buffer to the canvas's shown size; true when it changed.
    bool FitToPage();

    glm::ivec2 pixels() const { return pixels_; }   // the drawing buffer
    glm::vec2 cssSize() const { return cssSize_; }  // the canvas on the page, CSS pixels

private:
    std::string selector_;
    int context_ = 0;
    glm::ivec2 pixels_{0};
    glm::vec2 cssSize_{0.0f};
};
