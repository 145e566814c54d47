// What the shared sources of the platform layer (platform.cpp, file.cpp) and the source of
// each system (platform_posix.cpp, platform_win32.cpp) give each other. Only the sources
// of platform/ include it; the rest of the code sees platform.h alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// ---- Shared: names (platform.cpp) ------------------------------------------------------

// 'A'-'Z' as 'a'-'z'; every other byte as it is.
[[nodiscard]] char foldAscii(char c);
// True when both are equal but for ASCII letter case.
[[nodiscard]] bool equalNoCase(std::string_view a, std::string_view b);

// ---- Shared: test hooks (platform.cpp, see platform.h) --------------------------------

// Called just before every system call that changes the file system: counts the change and
// stops or kills the process at the steps the hooks name.
void fileSystemChange();
// True when renameNoReplace is to take the way of a file system without an atomic
// rename-without-replace (SIEVIX_RENAME_TEST_FALLBACK=1).
[[nodiscard]] bool renameFallbackForTest();

// ---- Per system: crash notes (platform.cpp keeps the note) ---------------------------------

// Makes the system call `writeNote` before the process ends by a crash (installed once).
void installCrashHandler(void (*writeNote)());
// Writes `bytes` into the file from its start and cuts it behind them, with plain system
// calls that are safe in a signal handler (not counted as changes for the test hooks).
void systemOverwrite(std::intptr_t handle, const char* bytes, std::size_t count);

// ---- Per system: what the test hooks do to the process ----------------------------------

// Stops this process until it is continued (the pause hook). Where the system has no such
// stop, nothing happens.
void stopProcessForTest();
// Ends this process at once, as SIGKILL does; where a process ends with an exit value only,
// with that of a process killed by SIGKILL on POSIX (128 + 9).
void killProcessForTest();

// ---- Per system: the system calls under File (file.cpp) ---------------------------------

// The File keeps the C runtime's descriptor of its file (on POSIX the file descriptor) as
// its handle number.
inline int descriptorOf(std::intptr_t handle) { return static_cast<int>(handle); }

enum class SeekFrom { kStart, kCurrent };

// Reads up to `count` bytes: the number read, 0 at the end of the file, below 0 on an error.
[[nodiscard]] std::int64_t systemRead(std::intptr_t handle, char* destination, std::size_t count);
// Writes the first of the bytes (all, or as many as the system takes in one call): the
// number written, 0 or below on an error. Every system call counts as one change
// (fileSystemChange).
[[nodiscard]] std::int64_t systemWrite(std::intptr_t handle, const char* source, std::size_t count);
// Moves the file position: the new position, below 0 on an error.
[[nodiscard]] std::int64_t systemSeek(std::intptr_t handle, std::int64_t offset, SeekFrom from);
// The size of the file, -1 when it cannot be told.
[[nodiscard]] std::int64_t systemSize(std::intptr_t handle);
// Waits until the file's data is on the disk.
[[nodiscard]] bool systemSyncData(std::intptr_t handle);
// Cuts the file to `size` bytes, counted as one change (fileSystemChange).
[[nodiscard]] bool systemTruncate(std::intptr_t handle, std::int64_t size);
// Closes the file; false when that failed (it is not tried again).
[[nodiscard]] bool systemClose(std::intptr_t handle);

}  // namespace platform
