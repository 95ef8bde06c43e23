// Running the built game binary from a test: one shell command line, its standard output
// captured, its standard error kept in a file, its exit code.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

struct GameRun {
    int exitCode = -1;
    std::string out, err;
};

// A test with a fresh folder of its own, removed afterwards.
class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char templ[] = "/tmp/game-test-XXXXXX";
        ASSERT_NE(mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // Writes a file in the folder and returns its path.
    std::filesystem::path File(const std::string& name, const std::string& text) {
        const std::filesystem::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << text;
        return p;
    }
    std::filesystem::path dir_;
};

// The game binary, quoted for a shell command line.
inline std::string QuotedGameBinary() {
    return "'" + std::string(GAME_BINARY) + "'";
}

// Runs `command` (environment and arguments already quoted where needed) with its standard
// error sent to errFile.
inline GameRun RunCommand(const std::string& command, const std::filesystem::path& errFile) {
    GameRun r;
    const std::string cmd = command + " 2>'" + errFile.string() + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int status = pclose(p);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream e(errFile);
    std::stringstream ss;
    ss << e.rdbuf();
    r.err = ss.str();
    return r;
}
