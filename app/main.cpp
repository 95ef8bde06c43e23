// The game executable: the command line and its subcommands, each handing over to a runner.
// Adding a command is one entry in Commands() below: its name, its help and a function that
// declares its options and returns what runs once they are parsed.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "app/Autopilot.h"
#include "app/EngineSetup.h"
#include "app/Explorer.h"
#include "app/Gallery.h"
#include "app/HeadlessRunner.h"
#include "app/LayoutCheck.h"
#include "app/NavMeshBaker.h"
#include "app/PromoServer.h"
#include "app/ScenarioFile.h"
#include "app/ScenarioRunner.h"
#include "app/WindowRunner.h"
#include "core/CheckedFile.h"
#include "core/Log.h"
#include "core/SceneLoader.h"
#include "core/Settings.h"
#include "core/TextTable.h"
#include "platform/render/EglContext.h"
#include "platform/render/FontAtlas.h"

#ifndef GAME_VERSION
// Used only when the build does not define GAME_VERSION itself; --version prints it after the word
// "game".
#define GAME_VERSION "0.0.0"
#endif

namespace {

// What every command accepts.
struct CommonOptions {
    std::vector<std::string> settingOverrides;  // --set NAME=VALUE, in order
    bool verbose = false;                       // informational log lines on the terminal too
};

using Runner = std::function<int()>;

// One entry of the command table. main calls declare for each entry before the command line is
// parsed, so declare may only register options; reading their values and doing the work belong in
// the runner it returns.
struct Command {
    const char* name;  // empty: the command that runs when no subcommand is named
    const char* help;
    // Declares the command's options on `cli`; the returned runner sees them parsed.
    std::function<Runner(CLI::App& cli, CommonOptions& common)> declare;
};

// The settings as this run will see them: the file, then the --set overrides in order.
// Returns the first error, empty when every override names a setting with a fitting value.
std::string LoadSettings(const std::string& assetsDir, const CommonOptions& common, Settings& out) {
    // The file has to load first: the overrides are then applied on top of its values. On an error
    // `out` may be partly filled, so callers drop it.
    if (std::string err = out.LoadFile(assetsDir + "/settings.json"); !err.empty()) return err;
    for (const std::string& assignment : common.settingOverrides)
        if (std::string err = out.Override(assignment); !err.empty()) return err;
    return {};
}

// No window here: say so in one line and play headless, with offscreen pictures when EGL works.
int RunWithoutWindow(const std::string& why, const EngineOptions& options, const HeadlessRunOptions& run) {
    std::string eglWhy;
    // The context is only a probe, tested and not kept; it decides which line is printed. The
    // headless run starts either way.
    if (EglContext::Create(eglWhy)) {
        std::printf("game: no display (%s): running headless, pictures only offscreen\n", why.c_str());
    } else {
        std::printf("game: no display (%s) and no EGL device (%s): running headless without pictures\n",
                    why.c_str(), eglWhy.c_str());
    }
    // Output to a pipe is buffered, so without the flush this line could appear only after a long
    // headless run.
    std::fflush(stdout);
    return RunHeadless(options, run);
}

// Offscreen screenshots: a folder and how often; the folder is made when missing.
void AddScreenshotOptions(CLI::App& cli, std::string& dir, double& every) {
    // Both options are bound by reference and written during parsing, after this function has
    // returned, so callers pass fields of a shared_ptr state that lives on in their runner.
    cli.add_option("--screenshot-dir", dir, "Save offscreen screenshots (PNG) into this folder")
        ->type_name("DIR");
    // Accepts 0 to 86400 seconds, a day. Zero passes this check, so a command that needs a
    // positive interval has to test for it itself, as PlayCommand does.
    cli.add_option("--screenshot-every", every, "Take a screenshot every so many seconds of running time")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 24.0 * 3600.0));
}

// Runs when no subcommand is named. It tries a real window first and falls back to headless play
// when none can be opened; --headless skips the attempt.
Runner PlayCommand(CLI::App& cli, CommonOptions& common) {
    struct Play {
        EngineOptions engine;
        HeadlessRunOptions run;
        bool headless = false;
        bool editor = false;
        bool inspector = false;
    };
    // Shared ownership is what keeps the fields alive: CLI11 writes into them after this function
    // returns, and the runner, which main copies, reads them later.
    auto play = std::make_shared<Play>();
    cli.add_flag("--headless", play->headless,
                 "Run without a window or audio device (pictures only through --screenshot-dir)");
    cli.add_flag("--editor", play->editor, "Report the editor platform instead of a device");
    cli.add_flag("--inspector", play->inspector, "Open the scene inspector (F1) from the start");
    cli.add_option("--data-dir", play->engine.dataDir, "Folder of the saved preferences")->type_name("DIR");
    cli.add_option("--scene", play->run.scene,
                   "Scene to start in, by name (default: the first of the build list)")
        ->type_name("NAME")
        ->check(CLI::Validator(
            [](const std::string& name) {
                // A CLI11 validator returns an empty string to accept the value and an error text
                // to refuse it.
                return IsSceneName(name) ? std::string()
                                         : "expected a scene name such as GamePlay, not a path";
            },
            ""));
    // The option itself is kept because the runner must know whether --seconds was given, which
    // the value alone cannot tell.
    CLI::Option* seconds =
        cli.add_option(
               "--seconds", play->run.seconds,
               "Game time to run, at 60 frames per second (a window stays open until closed without it)")
            ->type_name("N")
            ->check(CLI::Range(0.0, 24.0 * 3600.0));
    AddScreenshotOptions(cli, play->run.screenshotDir, play->run.screenshotEvery);
    // `common` is captured by reference and `seconds` points into the CLI::App. Both live in main
    // until the runner has returned.
    return [play, seconds, &common] {
        play->engine.headless = play->headless;
        if (play->editor) play->engine.profile = PlatformProfile::Editor;
        play->engine.settingOverrides = common.settingOverrides;
        // Refused before any engine or window is made. The opposite case, an interval without a
        // folder, is let through; a window run then takes no pictures, since it needs both.
        if (!play->run.screenshotDir.empty() && play->run.screenshotEvery <= 0.0) {
            std::fprintf(stderr, "game: --screenshot-dir needs --screenshot-every SECONDS\n");
            return 2;
        }
        if (play->headless) return RunHeadless(play->engine, play->run);
        WindowRunOptions window;
        window.scene = play->run.scene;
        // Without --seconds the headless default must not reach the window, or it would close by
        // itself; 0 keeps it open until the player quits. With --seconds 10 the window runs 10 *
        // 60 = 600 fixed frames.
        window.seconds = seconds->count() > 0 ? play->run.seconds : 0.0;
        window.inspector = play->inspector;
        window.screenshotDir = play->run.screenshotDir;
        window.screenshotEvery = play->run.screenshotEvery;
        std::string why;
        const int code = RunWindowed(play->engine, window, why);
        // Only kNoWindow (-1) leads to the fallback. A window run that opened but could not start
        // its scene returns 1, and that code stands without a second try headless.
        if (code != kNoWindow) return code;
        return RunWithoutWindow(why, play->engine, play->run);
    };
}

// Every scene of the build list at every screen shape, in every language; prints each
// finding and returns how many there were.
int ValidateLayouts(const std::string& assetsDir) {
    std::string error;
    const auto font = FontAtlas::Load(FontAtlas::kDefaultFontPath, error);
    // Without a font no text can be measured. The 1 returned counts as a finding for the caller,
    // so validation fails instead of passing unchecked.
    if (!font) {
        std::fprintf(stderr, "validate: no font to measure texts with: %s\n", error.c_str());
        return 1;
    }
    EngineOptions o;
    o.memoryPrefs = true;
    o.assetsDir = assetsDir;
    auto engine = CreateEngine(o);
    // A copy, not a reference: the engine is only needed for this list and is destroyed on the
    // next line, before the layout checks run.
    const std::vector<std::string> scenes = engine->BuildList();
    engine.reset();
    int findings = 0;
    for (const std::string& language : TextTable::Languages(assetsDir)) {
        LayoutCheckOptions options;
        options.assetsDir = assetsDir;
        // Same NAME=VALUE form as --set, so a language listed as "de" becomes "ui.language=de".
        options.settingOverrides = {"ui.language=" + language};
        for (const std::string& scene : scenes) {
            // Each language repeats all scenes, so one fault that shows in three languages adds
            // three findings. The scene count printed at the end is not multiplied this way.
            for (const LayoutFinding& f : CheckSceneLayout(scene, *font, options)) {
                std::fprintf(stderr, "layout (%s): %s\n", language.c_str(), f.Text().c_str());
                ++findings;
            }
        }
    }
    std::printf("validate: layout of %zu scene(s), %d finding(s)\n", scenes.size(), findings);
    return findings;
}

// Checks the scene files first, then the layouts. It exits with 0 when both come out without
// findings, 1 when either has some, and 2 when the folder does not exist.
Runner ValidateCommand(CLI::App& cli, CommonOptions&) {
    auto dir = std::make_shared<std::string>();
    cli.add_option("DIR", *dir, "Folder of scene files (default: the game's scenes)");
    return [dir] {
        namespace fs = std::filesystem;
        // With the echo off, log lines do not mix with the findings printed to stderr.
        Log::SetEchoToStderr(false);
        // A headless engine sets up the asset loaders (sounds, sprites) the checks go through.
        EngineOptions o;
        o.memoryPrefs = true;
        auto engine = CreateEngine(o);
        const std::string folder = dir->empty() ? DefaultAssetsDir() + "/scenes" : *dir;
        std::error_code ec;
        // The error_code form does not throw, so a missing or unreadable path simply ends up here
        // as not a folder.
        if (!fs::is_directory(folder, ec)) {
            std::fprintf(stderr, "validate: %s is not a folder\n", folder.c_str());
            return 2;
        }
        std::vector<fs::path> files;
        for (auto& e : fs::recursive_directory_iterator(folder, ec))
            if (e.path().extension() == ".json") files.push_back(e.path());
        // Directory iteration has no set order; sorting makes the report the same from run to run
        // and machine to machine.
        std::sort(files.begin(), files.end());
        int bad = 0;
        for (auto& f : files) {
            // An empty string means the file passed. A bad file does not stop the loop, so one run
            // reports on every file.
            const std::string err = SceneLoader::ValidateFile(*engine, f.string());
            if (!err.empty()) {
                std::fprintf(stderr, "%s\n", err.c_str());
                ++bad;
            }
        }
        std::printf("validate: %zu scene file(s), %d with errors\n", files.size(), bad);
        // The layout of every scene of the build list beside the folder, when there is one.
        const fs::path assets = fs::path(folder).parent_path();
        int findings = 0;
        // The layout check needs the build list, so a folder without build.json beside it is
        // judged by its files alone and findings stays 0.
        if (fs::exists(assets / "build.json", ec)) findings = ValidateLayouts(assets.string());
        return bad == 0 && findings == 0 ? 0 : 1;
    };
}

Runner ScriptCommand(CLI::App& cli, CommonOptions& common) {
    struct Script {
        std::string file, dataDir, screenshotDir;
        double screenshotEvery = 0.0;
    };
    auto script = std::make_shared<Script>();
    // A missing FILE is a parse error, which main turns into exit code 2 before the runner is
    // called.
    cli.add_option("FILE", script->file, "Scenario file to run")->required();
    cli.add_option("--data-dir", script->dataDir,
                   "Folder of the saved preferences (default: a fresh temporary one)")
        ->type_name("DIR");
    AddScreenshotOptions(cli, script->screenshotDir, script->screenshotEvery);
    return [script, &common] {
        return RunScenarioFile(script->file, script->dataDir, stdout, stderr, common.settingOverrides,
                               script->screenshotDir, script->screenshotEvery);
    };
}

// The range stays text while parsing and is split into first and last level only in the runner.
Runner AutopilotCommand(CLI::App& cli, CommonOptions& common) {
    struct Autopilot {
        AutopilotOptions options;
        std::string levels = "1-18";
    };
    auto ap = std::make_shared<Autopilot>();
    cli.add_option("--levels", ap->levels, "Levels to play, N or A-B within 1-18")
        ->type_name("RANGE")
        ->check(CLI::Validator(
            [](const std::string& text) {
                // These two are thrown away; the validator only asks whether the text can be
                // parsed.
                int first = 0, last = 0;
                return ParseLevelRange(text, first, last) ? std::string() : "expected N or A-B within 1-18";
            },
            ""));
    cli.add_option("--data-dir", ap->options.dataDir,
                   "Folder of the saved preferences (default: a fresh temporary one)")
        ->type_name("DIR");
    cli.add_option("--screenshot-dir", ap->options.screenshotDir, "Folder for a screenshot of every level")
        ->type_name("DIR");
    cli.add_option("--seed", ap->options.seed, "Seed of the player's reaction times")->type_name("N");
    return [ap, &common] {
        // The result can be ignored: a given value has already passed the validator. The default
        // "1-18" does not go through it, so it must stay a range that ParseLevelRange accepts.
        ParseLevelRange(ap->levels, ap->options.firstLevel, ap->options.lastLevel);
        ap->options.settingOverrides = common.settingOverrides;
        return RunAutopilotCommand(ap->options, stdout, stderr);
    };
}

Runner ExploreCommand(CLI::App& cli, CommonOptions& common) {
    auto ex = std::make_shared<ExploreOptions>();
    cli.add_option("--seconds", ex->seconds, "Game time to explore")
        ->type_name("N")
        ->check(CLI::Range(0.0, 24.0 * 3600.0));
    cli.add_option("--seed", ex->seed, "Seed of the player's choices")->type_name("S");
    cli.add_option("--data-dir", ex->dataDir,
                   "Folder of the saved preferences (default: a fresh temporary one)")
        ->type_name("DIR");
    return [ex, &common] {
        ex->settingOverrides = common.settingOverrides;
        return RunExploreCommand(*ex, stdout, stderr);
    };
}

// Needs no engine: it loads the file and overrides into its own Settings and prints each row as
// "name = value  # help".
Runner SettingsCommand(CLI::App&, CommonOptions& common) {
    return [&common] {
        Settings settings;
        if (std::string err = LoadSettings(DefaultAssetsDir(), common, settings); !err.empty()) {
            std::fprintf(stderr, "settings: %s\n", err.c_str());
            return 2;
        }
        for (const Settings::Listed& row : settings.List())
            std::printf("%s = %s  # %s\n", row.name.c_str(), row.value.c_str(), row.help);
        return 0;
    };
}

Runner PromoServerCommand(CLI::App& cli, CommonOptions& common) {
    struct Promo {
        int port = 0;
        std::string dir;
    };
    auto promo = std::make_shared<Promo>();
    // Port 0 is a real choice here, any free port, so it cannot also mean "not given". The runner
    // asks the option's count instead.
    CLI::Option* port = cli.add_option("--port", promo->port,
                                       "Loopback port to listen on (0: any free port; default: promo.port)")
                            ->type_name("N")
                            ->check(CLI::Range(0, 65535));
    cli.add_option("--dir", promo->dir, "Folder with apps.json and icons/ (default: the game's assets/promo)")
        ->type_name("DIR");
    return [promo, port, &common] {
        // The game finds the server through the same setting, so both agree on the port.
        if (port->count() == 0) {
            Settings settings;
            if (std::string err = LoadSettings(DefaultAssetsDir(), common, settings); !err.empty()) {
                std::fprintf(stderr, "promo-server: %s\n", err.c_str());
                return 2;
            }
            promo->port = settings.PromoPort();
            // The range check on --port does not cover a port that comes from the settings, so it
            // is repeated here.
            if (promo->port < 0 || promo->port > 65535) {
                std::fprintf(stderr, "promo-server: promo.port %d is not a port (0 to 65535)\n", promo->port);
                return 2;
            }
        }
        return RunPromoServer(promo->port, promo->dir.empty() ? DefaultAssetsDir() + "/promo" : promo->dir);
    };
}

Runner GalleryCommand(CLI::App& cli, CommonOptions& common) {
    struct Gallery {
        GalleryOptions options;
        std::string size = "1280x720";
    };
    auto gallery = std::make_shared<Gallery>();
    cli.add_option("--out", gallery->options.outDir, "Folder for the pictures")->type_name("DIR")->required();
    cli.add_option("--size", gallery->size, "Picture size (1280x720; 1560x720 and 960x720 are phone shapes)")
        ->type_name("WxH");
    return [gallery, &common] {
        int w = 0, h = 0;
        char tail = 0;
        // The extra %c catches anything after the height: "1280x720" converts 2 fields and passes,
        // "1280x720p" converts 3 and "1280" only 1, so both are refused.
        if (std::sscanf(gallery->size.c_str(), "%dx%d%c", &w, &h, &tail) != 2) {
            std::fprintf(stderr, "gallery: --size is WIDTHxHEIGHT, not '%s'\n", gallery->size.c_str());
            return 2;
        }
        gallery->options.width = w;
        gallery->options.height = h;
        gallery->options.settingOverrides = common.settingOverrides;
        return RunGallery(gallery->options, stdout, stderr);
    };
}

Runner BakeNavMeshCommand(CLI::App& cli, CommonOptions&) {
    struct Bake {
        std::string dir;
        bool check = false;
    };
    auto bake = std::make_shared<Bake>();
    cli.add_option("DIR", bake->dir, "Folder of scene files (default: the game's scenes)");
    // The flag is handed to BakeNavMeshes, whose result becomes the exit code, so a script can use
    // it to detect stale bakes.
    cli.add_flag("--check", bake->check, "Write nothing; fail if a bake file is missing or out of date");
    return [bake] {
        Log::SetEchoToStderr(false);
        return BakeNavMeshes(bake->dir.empty() ? DefaultAssetsDir() + "/scenes" : bake->dir, 18, bake->check);
    };
}

const std::vector<Command>& Commands() {
    // Built once, on the first call. The entry with the empty name must stay: main takes its
    // runner as the default, and without it `run` would be empty when no subcommand is given.
    static const std::vector<Command> commands = {
        {"", "Play the game from its first scene (or --scene)", PlayCommand},
        {"validate", "Check every scene file of a folder", ValidateCommand},
        {"bake-navmesh", "Bake the nav mesh of every level beside its scene file", BakeNavMeshCommand},
        {"script", "Run a scenario file headless and print its report", ScriptCommand},
        {"autopilot", "Play the levels headless by themselves and report each one", AutopilotCommand},
        {"explore",
         "Play at random from the splash, checking the game never gets stuck; print a scenario on a finding",
         ExploreCommand},
        {"gallery", "Save offscreen pictures of every screen of the game", GalleryCommand},
        {"settings", "List every setting with the value this run would use", SettingsCommand},
        {"promo-server", "Serve the cross-promotion list and icons on the loopback address",
         PromoServerCommand},
    };
    return commands;
}

}  // namespace

// Declares all commands, parses, picks one runner, checks the settings and runs it. Exit code 2
// covers a bad command line, bad settings and running out of memory; otherwise the runner's code
// is returned.
int main(int argc, char** argv) {
    // A write past the file size limit fails (and is handled as a full disk) instead of
    // killing the game.
    CheckedFile::IgnoreFileSizeSignal();
    CLI::App cli{"A mission-driving game: park, chase and beat the clock across 18 levels.", "game"};
    cli.set_version_flag("--version", std::string("game ") + GAME_VERSION);
    // None or one: plain "game" plays, while naming two subcommands is a parse error.
    cli.require_subcommand(0, 1);
    // The runners hold references to this, so it has to outlive the call to run() below.
    CommonOptions common;
    // The main app and each subcommand parse their own arguments, so each gets these options.
    // --set fills a list, and without allow_extra_args(false) it would also swallow what follows:
    // in "script --set A=1 FILE", FILE would become a second override.
    auto addCommonOptions = [&common](CLI::App& app) {
        app.add_option("--set", common.settingOverrides,
                       "Override a setting of assets/settings.json for this run")
            ->type_name("NAME=VALUE")
            ->allow_extra_args(false);
        app.add_flag("--verbose", common.verbose,
                     "Show the informational log on the terminal too (it always goes to game.log "
                     "in the data folder)");
    };

    Runner run;
    std::vector<std::pair<CLI::App*, Runner>> subcommands;
    for (const Command& command : Commands()) {
        // Tests the first character: an empty name declares its options on the main app, any other
        // name makes a subcommand, which `cli` owns.
        CLI::App* app = *command.name ? cli.add_subcommand(command.name, command.help) : &cli;
        addCommonOptions(*app);
        Runner runner = command.declare(*app, common);
        if (*command.name)
            subcommands.emplace_back(app, std::move(runner));
        else
            run = std::move(runner);
    }

    try {
        // Fills the fields bound by the declare functions; until this returns they hold only their
        // defaults.
        cli.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // CLI11 reports --help and --version as exceptions too. Success derives from ParseError,
        // so it must be caught first, or asking for help would end with code 2.
        return cli.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        // Called for its message only; CLI11's own error codes are replaced by 2.
        cli.exit(e);
        return 2;
    }
    // At most one subcommand can be parsed here. When none was, `run` keeps the play runner set
    // while declaring.
    for (auto& [app, runner] : subcommands)
        if (app->parsed()) run = runner;
    Log::SetEchoInfo(common.verbose);

    // A bad settings file or override stops every command before it starts, with the reason.
    Settings settings;
    // This copy serves only as a check; commands that use the overrides take them from `common`
    // and apply them again.
    if (std::string err = LoadSettings(DefaultAssetsDir(), common, settings); !err.empty()) {
        std::fprintf(stderr, "game: %s\n", err.c_str());
        return 2;
    }
    try {
        return run();
    } catch (const std::bad_alloc&) {
        // Said plainly instead of an abort without a word.
        std::fprintf(stderr, "game: out of memory; the command was stopped\n");
        // By now the unwinding has destroyed the runner's local objects, including an engine it
        // held.
        return 2;
    }
}
