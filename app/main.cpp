// The game executable: parses the command line and hands over to a runner.
//   game [--headless] [--seconds N] [--data-dir DIR] [--editor] [--scene NAME]
//   game validate [DIR]
//   game script FILE [--data-dir DIR]
//   game autopilot [--levels 1-18] [--data-dir DIR] [--screenshot-dir DIR] [--seed N]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/EngineSetup.h"
#include "app/HeadlessRunner.h"
#include "app/ScenarioRunner.h"
#include "core/Log.h"
#include "core/SceneLoader.h"

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: game [--headless] [--seconds N] [--data-dir DIR] [--editor] [--scene NAME]\n"
        "       game validate [DIR]\n"
        "       game script FILE [--data-dir DIR]\n"
        "       game autopilot [--levels 1-18] [--data-dir DIR] [--screenshot-dir DIR] [--seed N]\n");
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
        std::string file, dataDir;
        for (size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--data-dir" && i + 1 < args.size()) {
                dataDir = args[++i];
            } else if (file.empty() && args[i].rfind("--", 0) != 0) {
                file = args[i];
            } else {
                std::fprintf(stderr, "unknown argument: %s\n", args[i].c_str());
                return Usage();
            }
        }
        if (file.empty()) return Usage();
        return RunScenarioFile(file, dataDir, stdout, stderr);
    }
    if (!args.empty() && args[0] == "autopilot") {
        AutopilotOptions ap;
        for (size_t i = 1; i < args.size(); ++i) {
            const bool hasValue = i + 1 < args.size();
            if (args[i] == "--levels" && hasValue) {
                if (!ParseLevelRange(args[++i], ap.firstLevel, ap.lastLevel)) {
                    std::fprintf(stderr, "--levels takes N or A-B within 1-18, got '%s'\n", args[i].c_str());
                    return 2;
                }
            } else if (args[i] == "--data-dir" && hasValue) {
                ap.dataDir = args[++i];
            } else if (args[i] == "--screenshot-dir" && hasValue) {
                ap.screenshotDir = args[++i];
            } else if (args[i] == "--seed" && hasValue) {
                char* end = nullptr;
                const unsigned long seed = std::strtoul(args[++i].c_str(), &end, 10);
                if (!end || *end != '\0' || args[i].empty()) {
                    std::fprintf(stderr, "--seed takes a whole number, got '%s'\n", args[i].c_str());
                    return 2;
                }
                ap.seed = static_cast<uint32_t>(seed);
            } else {
                std::fprintf(stderr, "unknown argument: %s\n", args[i].c_str());
                return Usage();
            }
        }
        return RunAutopilotCommand(ap, stdout, stderr);
    }
    HeadlessRunOptions run;
    EngineOptions options;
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
            if (!next(value)) return Usage();
            run.seconds = std::atof(value.c_str());
        } else {
            std::fprintf(stderr, "unknown argument: %s\n", a.c_str());
            return Usage();
        }
    }
    return RunHeadless(options, run);
}
