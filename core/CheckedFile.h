// Opening the files the game reads or appends (scenes, settings, scenarios, images,
// sounds, fonts, logs): never blocking on a pipe or a device, only regular files, and
// no more than a limit per kind, known from the file's size before anything is read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace CheckedFile {

// Size limits per kind of file, far above what the game ships and far below what
// would take the machine down when read whole.
inline constexpr size_t kSceneBytes = 64u << 20;
inline constexpr size_t kSettingsBytes = 1u << 20;
inline constexpr size_t kScenarioBytes = 16u << 20;
inline constexpr size_t kImageBytes = 16u << 20;
inline constexpr size_t kFontBytes = 32u << 20;
inline constexpr size_t kModelBytes = 64u << 20;
inline constexpr size_t kStoreBytes = 64u << 20;

// Why a file at path cannot be read as a whole text of at most maxBytes: "is a pipe",
// "is a folder", "is 3000000000 bytes, more than the limit of 1048576" and the like;
// empty when it can. The checks of ReadText, without reading.
std::string Problem(const std::string& path, size_t maxBytes);

// Reads the whole regular file at path. False with error = "<path>: <reason>" for
// anything else: missing, a pipe, a device, a folder, larger than maxBytes, not
// enough memory to hold it, or a read error.
bool ReadText(const std::string& path, size_t maxBytes, std::string& out, std::string& error);
bool ReadBytes(const std::string& path, size_t maxBytes, std::vector<uint8_t>& out, std::string& error);

// Opens path for writing without following a symbolic link at its name and without
// blocking: appending (created if missing), or replacing its contents. Only a regular
// file is opened. Returns the descriptor, or -1 with error = "<path>: <reason>".
int OpenForAppend(const std::string& path, std::string& error);
int OpenForReplace(const std::string& path, std::string& error);

// Writes all of data to fd, retrying short writes. False with error set (a full disk
// says "the disk is full"); the caller decides what was lost.
bool WriteAll(int fd, const void* data, size_t size, std::string& error);

// True when an errno from a write means the disk (or this process's file size limit)
// is full, as opposed to some other failure.
bool IsDiskFull(int err);

// Makes the process survive a write past its file size limit: the write then fails
// with EFBIG (handled as a full disk) instead of the process being killed.
void IgnoreFileSizeSignal();

}  // namespace CheckedFile
