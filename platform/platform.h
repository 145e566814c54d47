// The operating-system layer: files, directories, environment, clock and processes.
//
// Paths reach this layer as the user wrote them: '\' and '/' both separate directories.
// Every function that meets the file system turns them into the native form first and
// matches existing names without regard to ASCII letter case, as the DOS-derived systems
// that the sysops' configurations come from do. New files are created with the name as
// given (only the directories on the way are matched case-insensitively).
//
// Nothing here throws. Failures are reported by return values.
//
// Files are never inherited by programs the process starts (runProgram, runShellCommand):
// the locks a run holds stay with the run.
//
// Test hooks. The programs read three environment variables that only tests set; each
// counts the changes the process makes to the file system, one for every system call that
// makes one (creating a file, each write of data to a file, cutting a file, renaming,
// linking, removing, creating a directory), from 1:
//   SIEVIX_CRASH_TEST_STEP=n       the process kills itself (SIGKILL on POSIX) just before
//                                  its n-th change, so that a test can stop a run at every
//                                  point, including between the system calls that make up
//                                  one operation (the link and the unlink of a fallback
//                                  renameNoReplace, the writes of one file, …);
//   SIEVIX_PAUSE_TEST_STEP=n       the process stops itself (SIGSTOP on POSIX) just before
//                                  its n-th change and goes on when it is continued
//                                  (SIGCONT); a test waits until it is stopped (waitpid with
//                                  WUNTRACED), does what it likes meanwhile, and lets it go on;
//   SIEVIX_RENAME_TEST_FALLBACK=1  renameNoReplace takes the way of a file system without an
//                                  atomic rename-without-replace (link, then unlink).
// Without them nothing of this happens.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- Paths ---------------------------------------------------------------------------

// The separator this system appends to directory paths.
extern const char kNativeSeparator;

// True for '\' and '/', which users may write interchangeably.
[[nodiscard]] bool isPathSeparator(char c);

// True when the path names its place from the root of the file system (a leading
// separator; on Windows also a drive letter, a colon and a separator).
[[nodiscard]] bool isAbsolutePath(std::string_view path);

// The path in the file system's own spelling ('\' becomes '/' on POSIX).
[[nodiscard]] std::string toNativePath(std::string_view path);

// The native path of an existing file or directory whose name differs from `path` at most
// in ASCII letter case, component by component. When an exact entry exists it wins; among
// several case variants the first in byte order is taken. When nothing matches, the path
// is returned in native spelling unchanged (with the directories that do match resolved).
[[nodiscard]] std::string resolveExistingPath(std::string_view path);

// The full path of the current working directory, native spelling.
[[nodiscard]] std::string currentDirectory();

// The program's command line as main() received it, in the programs' code page (437). The
// first element is the program's path: on Windows the path of its file, as DOS gave it,
// however the program was started; on POSIX the word it was started with.
[[nodiscard]] std::vector<std::string> programArguments(int argc, char** argv);

// ---- Files ---------------------------------------------------------------------------

// How an existing name is looked up: in any letter case (names users write), or exactly
// (names the program made itself; this spares the search through the directory that a
// name in another case needs when it does not exist).
enum class NameCase { kAny, kExact };

enum class OpenMode {
  kRead,           // existing file, reading
  kReadExclusive,  // existing file, reading, held exclusively (see below)
  kReadWrite,      // existing file, reading and writing from the start
  kCreate,         // new or truncated file, writing
  kCreateNew,      // new file, writing; fails when a file of the name exists
  kAppend,         // existing or new file, writing at its end
  kUpdate,         // existing or new file, reading and writing from the start; nothing cut
};

// kReadExclusive opens a plain file and takes both kinds of lock that other programs use
// to claim a file: the whole-file lock (flock on POSIX) and a record lock (lockf/fcntl on
// POSIX), so that neither a program holding one of them nor one that asks for one while the
// file is held gets the file meanwhile. It fails, without waiting, while another process
// holds either kind (a record lock for reading counts too). The locks belong to the file
// that the name names once they are held: when the name was given to another file in
// between (a replaced packet), that file is taken instead, or the open fails. They belong to
// this open file (another open and close of the same file in the process leaves them) and
// are released when it is closed; the file may be renamed or replaced meanwhile.

// An open file, closed when the object goes. Reads and writes are buffered; a write
// reaches the file when the buffer is full, on flush, syncData, seek, size, truncate and
// close.
class File {
 public:
  File() = default;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // The file is opened or the returned object is not open (isOpen() false).
  [[nodiscard]] static File open(std::string_view path, OpenMode mode,
                                 NameCase nameCase = NameCase::kAny);
  // A read-only file over a copy of `bytes`; lets parsers run without a disk.
  [[nodiscard]] static File fromMemory(std::span<const std::uint8_t> bytes);

  [[nodiscard]] bool isOpen() const { return handle_ != kNoHandle || memory_; }
  // Why the open that gave this object failed, or the first read, write or close of it
  // that failed: the system's error number (errno on POSIX, the Windows error code), for
  // errorText; 0 while nothing failed. It stays after close().
  [[nodiscard]] int systemError() const { return systemError_; }

  // Reads up to `count` bytes; fewer means end of file or an error (see atEnd, failed).
  std::size_t read(void* destination, std::size_t count);
  // Next byte, or -1 at the end of the file or on an error.
  int readByte();
  [[nodiscard]] bool atEnd() const;
  [[nodiscard]] bool failed() const;

  // Writes all bytes; false when the write failed.
  bool write(const void* source, std::size_t count);
  bool write(std::string_view text) { return write(text.data(), text.size()); }

  bool seek(std::int64_t offset);          // from the start of the file
  bool seekRelative(std::int64_t offset);  // from the current position
  [[nodiscard]] std::int64_t tell();
  [[nodiscard]] std::int64_t size();  // -1 when it cannot be told
  bool flush();
  // Writes the buffered data and waits until the file's data is on the disk.
  [[nodiscard]] bool syncData();
  // Waits until this process holds the file's exclusive whole-file lock (released when it
  // is closed); other runs that take the same lock wait meanwhile. False when it cannot be
  // taken.
  bool lockExclusive();
  // The same lock without waiting: false while another process holds it.
  [[nodiscard]] bool tryLockExclusive();
  // Writes the buffered data (data that cannot be written is dropped), clears the error
  // state, cuts the file to `size` bytes and goes on writing at its new end. False when the
  // file could not be cut.
  [[nodiscard]] bool truncate(std::int64_t size);
  // True when `path` names this open file (and not another file of the same name that took
  // its place, nor nothing).
  [[nodiscard]] bool isNamed(std::string_view path, NameCase nameCase = NameCase::kExact) const;
  // The system's handle of the open file, for the crash note.
  [[nodiscard]] std::intptr_t handle() const { return handle_; }

  // Closes the file; false when buffered data could not be written, or when a read or
  // write failed before (failed()).
  bool close();

 private:
  // The system's handle of an open file (a file descriptor on POSIX), as a number.
  static constexpr std::intptr_t kNoHandle = -1;
  // A handle of kNoHandle keeps the system's error of the failed open.
  explicit File(std::intptr_t handle);
  bool fill();           // reads the next block into the buffer
  bool drainWrites();    // writes what waits in the buffer
  bool dropReadAhead();  // gives back what was read ahead
  bool writeDirect(const char* bytes, std::size_t count);
  // Keeps the system's error of a call that failed just now, unless one is kept already.
  void noteSystemError();

  std::intptr_t handle_ = kNoHandle;
  bool memory_ = false;  // fromMemory: the buffer is the whole file
  std::vector<char> buffer_;
  std::size_t readBegin_ = 0;  // bytes read ahead: buffer_[readBegin_, readEnd_)
  std::size_t readEnd_ = 0;
  std::size_t pending_ = 0;  // bytes waiting to be written: buffer_[0, pending_)
  bool atEnd_ = false;
  bool failed_ = false;
  int systemError_ = 0;
};

// What a system error number (as File::systemError gives it) means, as far as a message
// about a file names it.
enum class ErrorKind {
  kNone,          // 0: no error
  kNotFound,      // no such file, or a directory of the path is missing
  kAccessDenied,  // no permission, or the file is held by another program
  kExists,        // a new file was wanted, and the name is taken
  kIsDirectory,   // a directory where a file was wanted
  kNotDirectory,  // a file where a directory of the path was wanted
  kDiskFull,
  kReadOnly,     // a read-only file system
  kNameTooLong,  // the path or a name in it is too long
  kOther,
};
[[nodiscard]] ErrorKind errorKind(int error);

// ---- Directories and file system ----------------------------------------------------------

// Names (not paths) of the plain files in `directory` whose names match `mask` ('*' and
// '?', ASCII case ignored), sorted in byte order. A directory that cannot be read lists
// nothing.
[[nodiscard]] std::vector<std::string> listFiles(std::string_view directory, std::string_view mask);

// True when `name` matches `mask` ('*' any run, '?' one character), ASCII case ignored.
[[nodiscard]] bool maskMatches(std::string_view mask, std::string_view name);

[[nodiscard]] bool fileExists(std::string_view path, NameCase nameCase = NameCase::kAny);
[[nodiscard]] bool directoryExists(std::string_view path);   // a directory
[[nodiscard]] std::int64_t fileSize(std::string_view path);  // -1 when missing
// When the file's data last changed, in nanoseconds since 1 January 1970 UTC, as finely as
// the file system keeps it (POSIX file systems to the nanosecond, NTFS to 100 ns, FAT to
// 2 s); nothing when the file cannot be looked at.
[[nodiscard]] std::optional<std::int64_t> fileModificationTime(std::string_view path);

// Creates one directory (its parent must exist). True when it exists afterwards.
[[nodiscard]] bool makeDirectory(std::string_view path);
[[nodiscard]] bool removeFile(std::string_view path, NameCase nameCase = NameCase::kAny);
// Renames, replacing an existing target in one step.
[[nodiscard]] bool renameReplacing(std::string_view from, std::string_view to);
// Renames only when no file of the target name exists; never replaces one. Where the file
// system renames without replacing in one step, it does so (on Linux renameat2 with
// RENAME_NOREPLACE: ext4, xfs, btrfs, tmpfs). Elsewhere the file first gets the new name as
// a second name (a hard link, which also never replaces a file) and then loses the old one:
// a process stopped in between leaves the file under both names, which callers recognise
// with sameFile and finish by removing the old name. Where a file system has no links
// either, the target is checked and the file renamed, which is not proof against a file
// that appears in between.
[[nodiscard]] bool renameNoReplace(std::string_view from, std::string_view to);
// Waits until the directory's entries (names given, replaced or removed in it) are on the
// disk, so that a rename survives a power cut; an empty path is the current directory.
// False when the directory cannot be opened or synced. On Windows the renames of this layer
// already wait for the disk (MOVEFILE_WRITE_THROUGH), and this is true without doing more.
[[nodiscard]] bool syncDirectory(std::string_view directory);

// True when both names name the same existing file (one file under two names).
[[nodiscard]] bool sameFile(std::string_view a, std::string_view b,
                            NameCase nameCase = NameCase::kExact);
// The number of names the file has (hard links); 0 when it does not exist.
[[nodiscard]] int fileNameCount(std::string_view path, NameCase nameCase = NameCase::kExact);

// The path as seen from the root of the file system (the current directory prefixed to a
// relative path), native spelling; for paths that must mean the same to a later run
// started elsewhere.
[[nodiscard]] std::string absolutePath(std::string_view path);

// ---- Errors ---------------------------------------------------------------------------

// The system's error number of the last call of this layer that failed (errno on POSIX,
// the Windows error code), for errorKind and ftn::errorText: a caller that saw a failure
// takes it at once, before it calls anything else. 0 when there is none to tell.
[[nodiscard]] int lastSystemError();
// Forgets the last error, so that the next failure is not told an older one.
void clearSystemError();

// ---- Environment and clock --------------------------------------------------------------

[[nodiscard]] std::optional<std::string> environmentValue(std::string_view name);

// A monotonic clock in hundredths of a second, for timing the run.
[[nodiscard]] std::int64_t clockHundredths();
[[nodiscard]] std::int64_t secondsSinceEpoch();
[[nodiscard]] std::tm localTime(std::int64_t secondsSinceEpoch);
// Seconds since the epoch of a local calendar time; tm_isdst is taken as given.
[[nodiscard]] std::int64_t fromLocalTime(std::tm time);
// Waits the given number of milliseconds.
void sleepMilliseconds(int milliseconds);

// ---- Console --------------------------------------------------------------------------

// True when standard output is a terminal whose locale speaks UTF-8.
[[nodiscard]] bool standardOutputIsUtf8Terminal();
void writeStandardOutput(std::string_view bytes);
void flushStandardOutput();

// ---- Processes --------------------------------------------------------------------------

[[nodiscard]] long currentProcessId();
// True while a process of that number exists.
[[nodiscard]] bool processExists(long processId);

// Starts argv[0] directly (a name without separator is searched in PATH) with the argument
// vector and waits for it. Returns its exit value, 128 + the signal number when a signal
// ended it, or -1 when it could not be started. What this process's files still hold in
// their buffers is not written first: callers flush what the program should see.
[[nodiscard]] int runProgram(const std::vector<std::string>& argv);

// Hands the command line to the system's command interpreter and waits for it; the
// result is as for runProgram.
[[nodiscard]] int runShellCommand(std::string_view commandLine);

// ---- Crash notes ------------------------------------------------------------------------

// What the process leaves behind when it ends by a crash (on POSIX the signals SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, on Windows an unhandled exception): the note's bytes
// are written into `file` from its start and the file is cut behind them, so that the next
// run learns of it; then the process ends as the crash would have ended it. The file must
// stay open while a note is set (at most kMaxCrashNote bytes; a longer note is not set). An
// empty note writes nothing.
inline constexpr std::size_t kMaxCrashNote = 4096;
void setCrashNote(const File& file, std::string_view bytes);
// Writes the note now, as a crash would: for ends the program makes itself, such as memory
// that ran out. Nothing when no note is set.
void writeCrashNote();

}  // namespace platform
