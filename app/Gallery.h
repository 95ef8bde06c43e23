// The picture gallery: offscreen screenshots of every screen of the game (splash, menu,
// level selection, the stores, a frame of each level, pause and the result dialogs).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

struct GalleryOptions {
    std::string outDir;
    int width = 1280;
    int height = 720;
    std::vector<std::string> settingOverrides;
};

// Writes OUT/NAME.png for each screen and lists them on `out`; 0, or 1 with the reason on `err`.
int RunGallery(const GalleryOptions& options, std::FILE* out, std::FILE* err);
