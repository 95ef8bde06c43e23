// Desktop application services: which addresses may be opened, that an
// address reaches the opener as one untouched argument, the recorded events,
// and the reachability override.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/Log.h"
#include "platform/system/DesktopAppServices.h"
#include "platform/web/SystemReachability.h"

namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs the desktop services against a shell script that takes the place of the real opener. SetUp
// writes the script into a fresh temporary directory. A test hands a URL to OpenUrl, the script
// leaves its arguments in argvFile_, and AwaitArgv reads that file back for comparison. Refused
// addresses and recorded mode are checked the other way round: the file must stay absent. The
// tests outside the fixture start no process and look at default settings, the frame rate and the
// reachability override.
class AppServicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and
        // dir_ can be taken from the string only after the call.
        std::string pattern = (fs::temp_directory_path() / "appservices_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        argvFile_ = dir_ / "argv";
        opener_ = dir_ / "opener.sh";
        // Stands in for the desktop's opener: writes how many arguments it got
        // and each one on its own line, then renames, so a reader never sees
        // half a file.
        std::ofstream script(opener_);
        script
            << "#!/bin/sh\n"
            << "out='" << argvFile_.string() << "'\n"
            << "{ printf '%s\\n' \"$#\"; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.tmp\"\n"
            << "mv \"$out.tmp\" \"$out\"\n";
        // Closing flushes the text and gives up the write handle; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        ASSERT_EQ(chmod(opener_.c_str(), 0755), 0);
    }

    void TearDown() override {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        fs::remove_all(dir_, ignored);
    }

    // The opener runs detached; give it a bounded time to leave its file.
    std::string AwaitArgv() const {
        const auto until = Clock::now() + std::chrono::seconds(5);
        // The script renames its finished file into place, so existence alone means complete.
        // After five seconds the loop gives up, the stream fails to open and the result is an
        // empty string: the comparison fails instead of hanging.
        while (!fs::exists(argvFile_) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::ifstream in(argvFile_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    DesktopAppServices SystemServices() const {
        DesktopAppServices services(PlatformProfile::Device, DesktopAppServices::DefaultApplicationId,
                                    DesktopAppServices::Mode::System);
        services.SetOpener(opener_.string());
        return services;
    }

    LogCapture capture_;
    fs::path dir_;
    fs::path argvFile_;
    fs::path opener_;
};

TEST_F(AppServicesTest, UrlReachesTheOpenerAsOneArgumentAndRunsNothingElse) {
    const std::string d = dir_.string();
    // Through a shell each of these would create its file.
    const std::string commands = "https://x.test/a;touch${IFS}" + d + "/pwned1;x=`touch${IFS}" + d +
                                 "/pwned2`$(touch${IFS}" + d + "/pwned3)&&id|tee>" + d + "/pwned4";
    // Quotes, escapes, blanks and globs that would split or mangle the argument.
    const std::string quoting = "https://x.test/q?a='b c'&d=\"e\"\\*  ~ $HOME";
    for (const std::string& url : {commands, quoting}) {
        SCOPED_TRACE(url);
        std::error_code ignored;
        // Without this, AwaitArgv would return at once with the previous URL's file.
        fs::remove(argvFile_, ignored);
        DesktopAppServices services = SystemServices();
        ASSERT_TRUE(services.OpenUrl(url));

        // The leading 1 is the script's argument count. An address split at a blank would raise
        // it, and an expanded $HOME or glob would change the second line.
        EXPECT_EQ(AwaitArgv(), "1\n" + url + "\n");
        ASSERT_EQ(services.Events().size(), 1u);
        EXPECT_EQ(services.Events()[0].kind, AppEvent::Kind::OpenUrl);
        EXPECT_EQ(services.Events()[0].detail, url);
    }
    for (const char* name : {"pwned1", "pwned2", "pwned3", "pwned4"})
        EXPECT_FALSE(fs::exists(dir_ / name)) << name;

    // The helper process was reaped and the opener handed to init: nothing
    // of ours is left to wait for.
    int status = 0;
    // With WNOHANG, 0 would mean a child still running and a positive number one that had ended
    // unreaped. Only -1 with ECHILD says there is no child, and errno has to be read before
    // another call can change it.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST_F(AppServicesTest, OpenerThatCannotStartIsReportedAndNotRecorded) {
    DesktopAppServices services = SystemServices();
    // Replaces the script set by SystemServices with a path that nothing has created.
    services.SetOpener((dir_ / "no-such-opener").string());
    EXPECT_FALSE(services.OpenUrl("https://x.test/"));
    EXPECT_TRUE(services.Events().empty());
    EXPECT_TRUE(capture_.Contains("cannot start"));
}

TEST_F(AppServicesTest, OnlyWebAndStoreAddressesAreOpened) {
    const char* refused[] = {
        "file:///etc/passwd",
        "javascript:alert(1)",
        "ftp://x.test/",
        "intent://x.test/",
        "",
        "https://",
        "market:/details?id=x",
        " https://x.test/",
        "-https://x.test/",
        "https://x.test/\nnext",
        "xdg-open https://x",
        "httpx://x.test/",
    };
    // Both modes get the same list, so a refusal may not depend on whether an opener would be
    // started.
    DesktopAppServices system = SystemServices();
    DesktopAppServices recorded(PlatformProfile::Device);
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        // Otherwise the message logged for an earlier address would satisfy the check for this
        // one.
        capture_.Clear();
        EXPECT_FALSE(system.OpenUrl(url));
        EXPECT_FALSE(recorded.OpenUrl(url));
        EXPECT_TRUE(capture_.Contains("OpenUrl refused"));
    }
    EXPECT_TRUE(system.Events().empty());
    EXPECT_TRUE(recorded.Events().empty());
    EXPECT_FALSE(fs::exists(argvFile_)) << "a refused address reached the opener";
}

TEST_F(AppServicesTest, RecordedModeRecordsInOrderWithoutStartingAnything) {
    DesktopAppServices services(PlatformProfile::Editor, "com.example.other");
    // An opener that works is set on purpose: the missing file at the end then shows that the mode
    // kept it from running, not a bad path.
    services.SetOpener(opener_.string());
    EXPECT_EQ(services.Profile(), PlatformProfile::Editor);
    EXPECT_EQ(services.ApplicationId(), "com.example.other");

    EXPECT_TRUE(services.OpenUrl("http://a.test/privacy-policy.html"));
    EXPECT_FALSE(services.QuitRequested());
    services.Quit();
    // The scheme is accepted in any letter case, and the event keeps the address as written. A
    // request after Quit is still recorded, in third place.
    EXPECT_TRUE(services.OpenUrl("Market://details?id=com.example.other"));
    EXPECT_TRUE(services.OpenUrl("HTTPS://store.test/store/apps/details?id=com.example.game"));
    EXPECT_TRUE(services.QuitRequested());

    const std::vector<AppEvent>& events = services.Events();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, AppEvent::Kind::OpenUrl);
    EXPECT_EQ(events[0].detail, "http://a.test/privacy-policy.html");
    EXPECT_EQ(events[1].kind, AppEvent::Kind::Quit);
    EXPECT_EQ(events[2].detail, "Market://details?id=com.example.other");
    EXPECT_EQ(events[3].detail, "HTTPS://store.test/store/apps/details?id=com.example.game");

    // Opening would have forked synchronously; allow the script time to write anyway.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(argvFile_));
}

TEST(AppServices, DefaultsAndFrameRate) {
    DesktopAppServices services(PlatformProfile::Device);
    EXPECT_EQ(services.ApplicationId(), DesktopAppServices::DefaultApplicationId);
    EXPECT_EQ(services.RunMode(), DesktopAppServices::Mode::Recorded);
    EXPECT_EQ(services.Opener(), "xdg-open");
    EXPECT_EQ(services.TargetFrameRate(), DesktopAppServices::DefaultTargetFrameRate);
    services.SetTargetFrameRate(30);
    EXPECT_EQ(services.TargetFrameRate(), 30);
}

TEST(AppServicesReachability, OverrideWinsUntilCleared) {
    SystemReachability reachability;
    // The real answer depends on the machine running the test, so it is taken from a second object
    // without an override and compared at the end.
    const bool system = SystemReachability().InternetReachable();
    reachability.SetOverride(false);
    EXPECT_FALSE(reachability.InternetReachable());
    reachability.SetOverride(true);
    EXPECT_TRUE(reachability.InternetReachable());
    // An empty optional is not the same as false: it removes the override, where false would force
    // the answer to unreachable.
    reachability.SetOverride(std::nullopt);
    EXPECT_EQ(reachability.InternetReachable(), system);
}
}  // namespace
