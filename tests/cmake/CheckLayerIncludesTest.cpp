// The layer check the build runs before compiling: small source trees with one
// include each, and whether the check lets them through.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace fs = std::filesystem;

namespace {

// The platform headers the check is told game code may include, as the build tells it.
constexpr const char* kVisible = "platform/physics/Wheels.h,platform/tween/Tween.h";

// What one run of the check gave back. The exit code stays -1 if the command could not be started
// and is also -1 if it did not exit normally, so it can't be mistaken for a pass. The output holds
// stdout and stderr together.
struct CheckRun {
    int exitCode = -1;
    std::string output;
};

// A small source tree in a temporary folder, with the layer check run over it. The tree passes as
// the constructor leaves it, so a complaint comes from what a test adds or replaces. Each test
// makes its own tree, and the destructor deletes it.
class LayerTree {
public:
    LayerTree() {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal. If it fails, root_ stays empty.
        char templ[] = "/tmp/layer-check-test-XXXXXX";
        if (mkdtemp(templ)) root_ = templ;
        // What every case starts from: a backend header, a visible platform header that keeps
        // its backend to its .cpp, a core header every component sees and one that loads.
        Write("platform/physics/World.h", "#pragma once\n#include <btBulletDynamicsCommon.h>\n");
        Write("platform/physics/Wheels.h", "#pragma once\n#include \"core/Component.h\"\n");
        // The backend is reached from a .cpp here, which does not count against Wheels.h: a header
        // is judged by what it includes itself or through other headers.
        Write("platform/physics/Wheels.cpp",
              "#include \"platform/physics/Wheels.h\"\n#include \"World.h\"\n");
        Write("platform/tween/Tween.h", "#pragma once\n#include <vector>\n");
        Write("core/Component.h",
              "#pragma once\n#include <glm/vec3.hpp>\n#include <nlohmann/json_fwd.hpp>\n");
        // Brings in the full JSON library and still passes. That include is a break only when a
        // header seen by every component reaches it, as TypeRegistry.h does in a test below.
        Write("core/FieldCodec.h",
              "#pragma once\n#include \"core/Component.h\"\n#include <nlohmann/json.hpp>\n");
    }
    ~LayerTree() {
        // The overload with an error code reports a failed removal without throwing, which matters
        // because an exception leaving a destructor ends the program.
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    // Creates missing folders and overwrites a file that is already there; the test of a visible
    // header relies on that to swap Wheels.h. Binary mode keeps the line ends as given.
    void Write(const std::string& rel, const std::string& text) {
        fs::create_directories((root_ / rel).parent_path());
        std::ofstream(root_ / rel, std::ios::binary) << text;
    }
    CheckRun Check(const std::string& visible = kVisible) const {
        CheckRun r;
        // Runs the check in CMake's script mode. The -D settings stand before -P because CMake
        // requires them defined ahead of the script. stderr is folded into stdout because popen
        // reads stdout alone, and CMake prints its errors on stderr.
        const std::string cmd = std::string("'") + GAME_CMAKE_COMMAND + "' -DROOT='" + root_.string() +
                                "' -DVISIBLE='" + visible + "' -P '" + GAME_SOURCE_DIR +
                                "/cmake/CheckLayerIncludes.cmake' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
        // pclose waits for the process and returns a wait status, not the exit code, so it has to
        // be unpacked. It comes after the loop has read to the end of the output.
        const int status = pclose(p);
        r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

private:
    fs::path root_;
};

// One file added to the starting tree and the words the check must answer with. The complaint is
// searched for as a substring, so a row can give either the include itself or a phrase of the
// broken rule.
struct IncludeCase {
    const char* name;
    const char* file;
    const char* text;
    const char* complaint;  // null: the tree passes
};

class LayerIncludeCase : public ::testing::TestWithParam<IncludeCase> {};

TEST_P(LayerIncludeCase, PassesOrNamesTheFileAndTheInclude) {
    const IncludeCase& c = GetParam();
    LayerTree tree;
    // Written after the starting files, so a row whose path matches one of them would replace it.
    tree.Write(c.file, c.text);
    const CheckRun run = tree.Check();
    if (!c.complaint) {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return;
    }
    EXPECT_NE(run.exitCode, 0) << run.output;
    // The report has to tie the complaint to the file by its path from the root, for example
    // "level/Car.cpp: includes".
    EXPECT_NE(run.output.find(std::string(c.file) + ": includes"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.complaint), std::string::npos) << run.output;
}

// Many of the included files, such as level/Car.h and app/EngineSetup.h, are not in the tree, so
// the check must judge those from the path as written. The Sqlite row puts spaces around the #
// because the preprocessor allows them. Folders of equal rank may not include each other, as
// components and actors show, but a folder may include itself: progress/Menu.cpp passes with
// progress/Store.h.
const IncludeCase kIncludeCases[] = {
    {"GameIncludesBullet", "level/Car.cpp", "#include <btBulletDynamicsCommon.h>\n",
     "<btBulletDynamicsCommon.h>"},
    {"GameIncludesBulletByFolder", "ads/Car.h", "#include <bullet/btBulletDynamicsCommon.h>\n",
     "only platform/ and app/ use a backend library"},
    {"GameIncludesSqlite", "progress/Store.cpp", "  #  include <sqlite3.h>\n", "<sqlite3.h>"},
    {"GameIncludesSdl", "actors/Walker.cpp", "#include <SDL.h>\n", "<SDL.h>"},
    {"GameIncludesCurl", "ads/Promo.cpp", "#include <curl/curl.h>\n", "<curl/curl.h>"},
    {"GameIncludesDetour", "actors/Mover.cpp", "#include <DetourCrowd.h>\n", "<DetourCrowd.h>"},
    {"GameIncludesGl", "components/Fx.cpp", "#include <GL/gl.h>\n", "<GL/gl.h>"},
    {"GameIncludesEgl", "components/Fx.cpp", "#include <EGL/egl.h>\n", "<EGL/egl.h>"},
    {"GameIncludesStb", "components/Fx.cpp", "#include <stb_image.h>\n", "<stb_image.h>"},
    {"GameIncludesPng", "components/Fx.cpp", "#include <png.h>\n", "<png.h>"},
    {"GameIncludesHttplib", "ads/Promo.cpp", "#include <httplib.h>\n", "<httplib.h>"},
    {"GameIncludesBackendPlatformHeader", "level/Car.cpp", "#include \"platform/physics/World.h\"\n",
     "a backend header"},
    {"GameReachesBackendHeaderByRelativePath", "level/Car.cpp", "#include \"../platform/physics/World.h\"\n",
     "a backend header"},
    {"GameIncludesApp", "level/Car.cpp", "#include \"app/EngineSetup.h\"\n", "never includes app/"},
    {"CoreIncludesPlatform", "core/Engine.cpp", "#include \"platform/tween/Tween.h\"\n", "nothing above it"},
    {"CoreIncludesGame", "core/Engine.cpp", "#include \"level/Car.h\"\n", "nothing above it"},
    {"CoreIncludesBackend", "core/Engine.cpp", "#include <sqlite3.h>\n", "<sqlite3.h>"},
    {"PlatformIncludesGame", "platform/tween/Tween.cpp", "#include \"level/Car.h\"\n",
     "only core/ and platform/"},
    {"GameIncludesVisiblePlatformHeader", "level/Car.cpp",
     "#include \"platform/physics/Wheels.h\"\n#include \"platform/tween/Tween.h\"\n#include "
     "\"core/Component.h\"\n",
     nullptr},
    {"GameIncludesGlmAndJson", "level/Car.cpp", "#include <glm/vec3.hpp>\n#include <nlohmann/json.hpp>\n",
     nullptr},
    {"PlatformIncludesItsBackend", "platform/storage/Prefs.cpp", "#include <sqlite3.h>\n", nullptr},
    {"CoreIncludesItsOwnFolderByShortName", "core/Engine.cpp", "#include \"Component.h\"\n", nullptr},
    // The game folders in their order: saved, then components and actors, ads, level, progress.
    {"AdsIncludeTheLevelAboveThem", "ads/Offer.cpp", "#include \"level/Car.h\"\n",
     "ads/ includes only the game folders below it"},
    {"AdsIncludeTheMenusAboveThem", "ads/Offer.h", "#include \"progress/Store.h\"\n",
     "ads/ includes only the game folders below it"},
    {"LevelIncludesTheMenusAboveIt", "level/Exit.cpp", "#include \"progress/Menu.h\"\n",
     "level/ includes only the game folders below it"},
    {"LevelReachesTheMenusByRelativePath", "level/Exit.cpp", "#include \"../progress/Menu.h\"\n",
     "level/ includes only the game folders below it"},
    {"ComponentsIncludeActorsOfTheirOwnRank", "components/Fx.cpp", "#include \"actors/Walker.h\"\n",
     "components/ includes only the game folders below it"},
    {"SavedKeysIncludeAFolderAboveThem", "saved/Keys.h", "#include \"components/Fx.h\"\n",
     "saved/ includes only the game folders below it"},
    {"EachFolderIncludesTheFoldersBelowIt", "progress/Menu.cpp",
     "#include \"level/Car.h\"\n#include \"ads/Offer.h\"\n#include \"components/Fx.h\"\n#include "
     "\"actors/Walker.h\"\n#include \"saved/Keys.h\"\n#include \"progress/Store.h\"\n",
     nullptr},
    {"AdsIncludeTheFoldersBelowThem", "ads/Offer.cpp",
     "#include \"components/Fx.h\"\n#include \"saved/Keys.h\"\n", nullptr},
};

// The row names become part of the test names, so each has to be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(LayerIncludes, LayerIncludeCase, ::testing::ValuesIn(kIncludeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LayerIncludes, AVisibleHeaderThatPullsInABackendFails) {
    LayerTree tree;
    // Replaces a header listed in kVisible. The short name resolves to World.h in the same folder,
    // and that one includes Bullet, so the check has to follow the chain from Wheels.h through
    // World.h to the library.
    tree.Write("platform/physics/Wheels.h", "#pragma once\n#include \"World.h\"\n");
    const CheckRun run = tree.Check();
    EXPECT_NE(run.exitCode, 0);
    // The message names the visible header and also the one it went through, so that the include
    // to remove can be found.
    EXPECT_NE(run.output.find("platform/physics/Wheels.h: visible to game code but includes "
                              "<btBulletDynamicsCommon.h> (through platform/physics/World.h)"),
              std::string::npos)
        << run.output;
}

TEST(LayerIncludes, AHeaderEveryComponentSeesThatPullsInTheJsonLibraryFails) {
    LayerTree tree;
    // Including the library is no break for Json.h itself. The break begins with TypeRegistry.h on
    // the next line, which every component sees and which reaches the library through it.
    tree.Write("core/Json.h", "#pragma once\n#include <nlohmann/json.hpp>\n");
    tree.Write("core/TypeRegistry.h", "#pragma once\n#include \"core/Component.h\"\n#include \"Json.h\"\n");
    const CheckRun run = tree.Check();
    EXPECT_NE(run.exitCode, 0);
    // Exactly one: neither Json.h nor FieldCodec.h, which include the same library, may be
    // counted.
    EXPECT_NE(run.output.find("1 include(s) break the layer rules"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("core/TypeRegistry.h: seen by every component but includes "
                              "<nlohmann/json.hpp> (through core/Json.h)"),
              std::string::npos)
        << run.output;
}

TEST(LayerIncludes, EveryBreakIsReportedAtOnce) {
    LayerTree tree;
    // Two files break two different rules: game code using a backend library, and core/ including
    // platform/.
    tree.Write("level/Car.cpp", "#include <sqlite3.h>\n");
    tree.Write("core/Engine.cpp", "#include \"platform/tween/Tween.h\"\n");
    const CheckRun run = tree.Check();
    EXPECT_NE(run.exitCode, 0);
    // A check that stopped at its first find would say 1 here and name just one of the files.
    EXPECT_NE(run.output.find("2 include(s) break the layer rules"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("level/Car.cpp"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("core/Engine.cpp"), std::string::npos) << run.output;
}

}  // namespace
