// The checked open: O_NONBLOCK so a pipe or a device never stalls the open, fstat on
// the opened descriptor (not the name) so what is checked is what is read.
#include "core/CheckedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>

namespace CheckedFile {
namespace {

// Opens, reads and writes regular files only, turning each failure into a readable reason. Both
// open paths run fstat on the descriptor they just opened and close it if the kind, or for reading
// the size, is wrong. Reads then fill a buffer bounded by the caller's limit, while the
// open-for-writing calls hand the descriptor to the caller, who must close it. WriteAll sends data
// to such a descriptor and expects IgnoreFileSizeSignal to have been called if a file size limit
// is to come back as an error.
std::string KindProblem(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "is a folder, not a file";
    if (S_ISFIFO(st.st_mode)) return "is a pipe, not a file";
    if (S_ISSOCK(st.st_mode)) return "is a socket, not a file";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "is a device, not a file";
    return "is not a regular file";
}

// A file of exactly maxBytes passes; one byte more is refused.
std::string SizeProblem(const struct stat& st, size_t maxBytes) {
    if (static_cast<uintmax_t>(st.st_size) <= maxBytes) return {};
    return "is " + std::to_string(st.st_size) + " bytes, more than the limit of " + std::to_string(maxBytes) +
           " for this kind of file";
}

// ENXIO arises, for example, when a pipe nobody reads is opened for writing without blocking, so
// the kind is reported here before fstat gets a chance.
std::string OpenProblem(int err) {
    if (err == ENOENT) return "no such file";
    if (err == ELOOP) return "is a symbolic link, which is not followed here";
    if (err == ENXIO) return "is a pipe or a device, not a file";
    return std::strerror(err);
}

// Opens for reading and checks; -1 with reason set.
int OpenChecked(const std::string& path, size_t maxBytes, struct stat& st, std::string& reason) {
    // O_NOCTTY keeps a terminal at this path from becoming the controlling one, and O_CLOEXEC
    // keeps the descriptor out of programs started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        reason = OpenProblem(errno);
        return -1;
    }
    if (::fstat(fd, &st) != 0) {
        reason = std::strerror(errno);
    } else {
        reason = KindProblem(st);
        if (reason.empty()) reason = SizeProblem(st, maxBytes);
    }
    // Every refusal closes the descriptor here, so the caller owns one only when the result is not
    // negative.
    if (!reason.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <class Buffer>
bool ReadInto(const std::string& path, size_t maxBytes, Buffer& out, std::string& error) {
    // Cleared first, so a failed open leaves an empty buffer and not the caller's old data.
    out.clear();
    struct stat st {};
    std::string reason;
    const int fd = OpenChecked(path, maxBytes, st, reason);
    if (fd < 0) {
        error = path + ": " + reason;
        return false;
    }
    const size_t expected = static_cast<size_t>(st.st_size);
    try {
        // One byte more than the size, to see a file that grew past its limit while read.
        out.resize(expected + 1);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        error = path + ": not enough memory to read its " + std::to_string(expected) + " bytes";
        return false;
    }
    size_t got = 0;
    while (true) {
        // A full buffer means the file grew since fstat. For a 10-byte file the buffer holds 11,
        // so an unchanged file leaves one byte free and the next read returns 0.
        if (got == out.size()) {
            if (out.size() > maxBytes) {
                ::close(fd);
                out.clear();
                error = path + ": grew past the limit of " + std::to_string(maxBytes) + " bytes while read";
                return false;
            }
            try {
                // Capped at one byte above the limit, so growth is allowed up to maxBytes and the
                // extra byte reveals anything beyond. From 11 bytes with a limit of 100 the buffer
                // goes to 101, not 4118.
                out.resize(std::min(maxBytes + 1, out.size() * 2 + 4096));
            } catch (const std::bad_alloc&) {
                ::close(fd);
                out.clear();
                error = path + ": not enough memory to read it";
                return false;
            }
        }
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n == 0) break;
        if (n < 0) {
            // A signal interrupted the read before any data came; nothing is lost by trying again.
            if (errno == EINTR) continue;
            // Saved because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            out.clear();
            error = path + ": cannot be read: " + std::strerror(err);
            return false;
        }
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    // Cuts off the spare room, leaving just the bytes read, also when the file shrank meanwhile.
    out.resize(got);
    return true;
}

// `mode` is an extra open flag, O_APPEND or 0, not the permissions. O_NOFOLLOW refuses a symbolic
// link as the last part of the path, which OpenProblem reports from ELOOP.
int OpenForWriting(const std::string& path, int mode, std::string& error) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | mode, 0644);
    if (fd < 0) {
        error = path + ": " + OpenProblem(errno);
        return -1;
    }
    struct stat st {};
    std::string reason = ::fstat(fd, &st) != 0 ? std::strerror(errno) : KindProblem(st);
    if (!reason.empty()) {
        ::close(fd);
        error = path + ": " + reason;
        return -1;
    }
    // Only the open had to be non-blocking; writes to a regular file wait for the disk.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

// Empty when the file can be opened and passes the checks. The reason comes without the path,
// unlike the errors of the other calls.
std::string Problem(const std::string& path, size_t maxBytes) {
    struct stat st {};
    std::string reason;
    const int fd = OpenChecked(path, maxBytes, st, reason);
    if (fd >= 0) ::close(fd);
    return reason;
}

bool ReadText(const std::string& path, size_t maxBytes, std::string& out, std::string& error) {
    return ReadInto(path, maxBytes, out, error);
}

bool ReadBytes(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string& error) {
    return ReadInto(path, maxBytes, out, error);
}

// With O_APPEND the system places each write at the current end of the file.
int OpenForAppend(const std::string& path, std::string& error) {
    return OpenForWriting(path, O_APPEND, error);
}

int OpenForReplace(const std::string& path, std::string& error) {
    // Truncated only after the checks: a pipe or a device at the name is left as it is.
    const int fd = OpenForWriting(path, 0, error);
    if (fd >= 0 && ::ftruncate(fd, 0) != 0) {
        error = path + ": cannot be emptied: " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A file size limit and a used-up quota count as a full disk too.
bool IsDiskFull(int err) {
    return err == ENOSPC || err == EFBIG || err == EDQUOT;
}

// A write may take only part of the data: if 60 of 100 bytes go out, the loop continues with the
// remaining 40. On failure the part already written stays in the file.
bool WriteAll(int fd, const void* data, size_t size, std::string& error) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that takes nothing sets no errno, so it is treated as a full disk, which
            // also keeps the loop from spinning.
            const int err = n < 0 ? errno : ENOSPC;
            error = IsDiskFull(err) ? "the disk is full" : std::strerror(err);
            return false;
        }
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// By default SIGXFSZ ends the process when a write passes the file size limit. Ignored, the write
// fails with EFBIG, which IsDiskFull recognises. The setting holds for the whole process.
void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace CheckedFile
