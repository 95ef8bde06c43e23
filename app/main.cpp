// The game executable: parses the command line and hands over to a runner.
//   game [--headless] [--seconds N] [--data-dir DIR] [--editor] [--scene NAME]
//        [--screenshot-dir DIR] [--screenshot-every SECONDS]
//   game validate [DIR]
//   game script FILE [--data-dir DIR] [--screenshot-dir DIR] [--screenshot-every SECONDS]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/EngineSetup.h"
#include "app/HeadlessRunner.h"
#include "app/ScenarioRunner.h"
#include "app/WindowRunner.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "platform/render/EglContext.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: game [--headless] [--seconds N] [--data-dir DIR] [--editor] [--scene NAME]\n"
        "            [--screenshot-dir DIR] [--screenshot-every SECONDS]\n"
        "       game validate [DIR]\n"
        "       game script FILE [--data-dir DIR] [--screenshot-dir DIR] [--screenshot-every SECONDS]\n");
    return 2;
}

int Validate(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "validate: %s is not a folder\n", dir.c_str());
        return 2;
    }
    std::vector<fs::path> files;
    for (auto& e : fs::recursive_directory_iterator(dir, ec))
        if (e.path().extension() == ".json") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    int bad = 0;
    for (auto& f : files) {
        const std::string err = SceneLoader::ValidateFile(f.string());
        if (!err.empty()) {
            std::fprintf(stderr, "%s\n", err.c_str());
            ++bad;
        }
    }
    std::printf("validate: %zu scene file(s), %d with errors\n", files.size(), bad);
    return bad == 0 ? 0 : 1;
}

// A number of seconds for --seconds and --screenshot-every: finite and not negative.
bool ParseSeconds(const std::string& text, double& out) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v) || v < 0.0) {
        std::fprintf(stderr, "expected seconds (a number of 0 or more), got '%s'\n", text.c_str());
        return false;
    }
    out = v;
    return true;
}

// No window here: say so in one line and play headless, with offscreen pictures when EGL works.
int RunWithoutWindow(const std::string& why, const EngineOptions& options, const HeadlessRunOptions& run) {
    std::string eglWhy;
    const bool egl = EglContext::Create(eglWhy) != nullptr;
    if (egl) {
        std::printf("game: no display (%s): running headless, pictures only offscreen\n", why.c_str());
    } else {
        std::printf("game: no display (%s) and no EGL device (%s): running headless without pictures\n",
                    why.c_str(), eglWhy.c_str());
    }
    std::fflush(stdout);
    return RunHeadless(options, run);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args[0] == "validate") {
        Log::SetEchoToStderr(false);
        // A headless engine sets up the asset loaders (sounds, sprites) the checks go through.
        EngineOptions o;
        o.memoryPrefs = true;
        auto engine = CreateEngine(o);
        return Validate(args.size() > 1 ? args[1] : DefaultAssetsDir() + "/scenes");
    }
    if (!args.empty() && args[0] == "script") {
        std::string file, dataDir, shotDir;
        double shotEvery = 0.0;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--data-dir" && i + 1 < args.size()) {
                dataDir = args[++i];
            } else if (args[i] == "--screenshot-dir" && i + 1 < args.size()) {
                shotDir = args[++i];
            } else if (args[i] == "--screenshot-every" && i + 1 < args.size()) {
                if (!ParseSeconds(args[++i], shotEvery)) return Usage();
            } else if (file.empty() && args[i].rfind("--", 0) != 0) {
                file = args[i];
            } else {
                std::fprintf(stderr, "unknown argument: %s\n", args[i].c_str());
                return Usage();
            }
        }
        if (file.empty()) return Usage();
        return RunScenarioFile(file, dataDir, stdout, stderr, shotDir, shotEvery);
    }
    HeadlessRunOptions run;
    EngineOptions options;
    options.headless = false;
    bool secondsGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto next = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string value;
        if (a == "--headless") {
            options.headless = true;
        } else if (a == "--editor") {
            options.profile = PlatformProfile::Editor;
        } else if (a == "--data-dir") {
            if (!next(options.dataDir)) return Usage();
        } else if (a == "--scene") {
            if (!next(run.scene)) return Usage();
        } else if (a == "--seconds") {
            if (!next(value) || !ParseSeconds(value, run.seconds)) return Usage();
            secondsGiven = true;
        } else if (a == "--screenshot-dir") {
            if (!next(run.screenshotDir)) return Usage();
        } else if (a == "--screenshot-every") {
            if (!next(value) || !ParseSeconds(value, run.screenshotEvery)) return Usage();
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
            return Usage();
        }
    }
    if (!run.screenshotDir.empty() && run.screenshotEvery <= 0.0) {
        std::fprintf(stderr, "--screenshot-dir needs --screenshot-every SECONDS\n");
        return Usage();
    }
    if (options.headless) return RunHeadless(options, run);
    WindowRunOptions window;
    window.scene = run.scene;
    window.seconds = secondsGiven ? run.seconds : 0.0;
    std::string why;
    const int code = RunWindowed(options, window, why);
    if (code != kNoWindow) return code;
    return RunWithoutWindow(why, options, run);
}
