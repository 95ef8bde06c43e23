// Desktop application services; URLs go to the opener by fork and execvp,
// never through a shell, so no character of an address can run a command.
#include "platform/system/DesktopAppServices.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/Log.h"
#include "platform/web/UrlScheme.h"

namespace {
bool IsControl(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

// A refused address is logged as text the log can hold on one line.
std::string Printable(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (IsControl(c)) c = '?';
    }
    return out;
}

void WriteErrno(int fd, int error) {
    // Best effort: the parent reads EOF as success, so a short write only
    // loses the reason, never the failure itself.
    ssize_t ignored = write(fd, &error, sizeof error);
    (void)ignored;
}
}  // namespace

DesktopAppServices::DesktopAppServices(PlatformProfile profile, std::string applicationId, Mode mode)
    : profile_(profile), applicationId_(std::move(applicationId)), mode_(mode) {}

bool DesktopAppServices::IsOpenableUrl(const std::string& url) {
    if (!UrlScheme::IsOneOf(url, {"http://", "https://", "market://"})) return false;
    for (char c : url) {
        if (IsControl(c)) return false;
    }
    return true;
}

bool DesktopAppServices::OpenUrl(const std::string& url) {
    if (!IsOpenableUrl(url)) {
        Log::Error("OpenUrl refused '" + Printable(url) +
                   "': only http, https and market addresses are opened");
        return false;
    }
    if (mode_ == Mode::System && !Launch(url)) return false;
    events_.push_back(AppEvent{AppEvent::Kind::OpenUrl, url});
    return true;
}

void DesktopAppServices::Quit() {
    quitRequested_ = true;
    events_.push_back(AppEvent{AppEvent::Kind::Quit, {}});
}

bool DesktopAppServices::Launch(const std::string& url) {
    // Everything the children need is built before fork: between fork and
    // exec only async-signal-safe calls are made, the game may run threads.
    std::string program = opener_;
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    rlimit fileLimit{};
    int highestFd = 1024;
    if (getrlimit(RLIMIT_NOFILE, &fileLimit) == 0 && fileLimit.rlim_cur != RLIM_INFINITY) {
        highestFd = static_cast<int>(std::min<rlim_t>(fileLimit.rlim_cur, 65536));
    }

    // The grandchild writes errno here if exec fails; a successful exec
    // closes the pipe, so the parent reads end-of-file.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        Log::Error(std::string("OpenUrl: cannot start '") + program + "': " + std::strerror(errno));
        return false;
    }

    // Double fork: the middle child exits at once and is reaped here, the
    // opener itself is adopted by init, so the game never collects zombies.
    const pid_t middle = fork();
    if (middle < 0) {
        const int error = errno;
        close(report[0]);
        close(report[1]);
        Log::Error(std::string("OpenUrl: cannot start '") + program + "': " + std::strerror(error));
        return false;
    }
    if (middle == 0) {
        close(report[0]);
        const pid_t opener = fork();
        if (opener < 0) {
            WriteErrno(report[1], errno);
            _exit(1);
        }
        if (opener > 0) _exit(0);

        // The opener gets none of the game's files or sockets, quiet stdio
        // and a clean signal mask.
        if (close_range(3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            for (int fd = 3; fd < highestFd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            if (devNull > STDERR_FILENO) close(devNull);
        }
        execvp(argv[0], argv);
        WriteErrno(report[1], errno);
        _exit(127);
    }

    close(report[1]);
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    int childError = 0;
    ssize_t got = 0;
    do {
        got = read(report[0], &childError, sizeof childError);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        Log::Error(std::string("OpenUrl: cannot start '") + program + "': " + std::strerror(childError));
        return false;
    }
    return true;
}
