// The operating-system layer: files, directories, environment, clock and processes.
//
// Paths reach this layer as the user wrote them: '\' and '/' both separate directories.
// Every function that meets the file system turns them into the native form first and
// matches existing names without regard to ASCII letter case, as the DOS-derived systems
// that the sysops' configurations come from do. New files are created with the name as
// given (only the directories on the way are matched case-insensitively).
//
// Nothing here throws. Failures are reported by return values.
#pragma once

#include <cstdint>
#include <cstdio>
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
  kReadExclusive,  // existing file, reading; fails while another process holds a lock on it
  kReadWrite,      // existing file, reading and writing from the start
  kCreate,         // new or truncated file, writing
  kCreateNew,      // new file, writing; fails when a file of the name exists
  kAppend,         // existing or new file, writing at its end
};

// An open file, closed when the object goes. Reads and writes are buffered.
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

  [[nodiscard]] bool isOpen() const { return stream_ != nullptr; }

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
  bool syncData();
  // Waits until this process holds the file's exclusive lock (released when it is closed);
  // other runs that take the same lock wait meanwhile. False when it cannot be taken.
  bool lockExclusive();
  // Writes the buffered data and cuts the file to `size` bytes.
  bool truncate(std::int64_t size);

  // Closes the file; false when buffered data could not be written.
  bool close();

 private:
  explicit File(std::FILE* stream, bool written);
  std::FILE* stream_ = nullptr;
  std::vector<char> buffer_;
  std::vector<std::uint8_t> memory_;
  bool written_ = false;
};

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

// Creates one directory (its parent must exist). True when it exists afterwards.
bool makeDirectory(std::string_view path);
bool removeFile(std::string_view path, NameCase nameCase = NameCase::kAny);
// Renames, replacing an existing target in one step.
bool renameReplacing(std::string_view from, std::string_view to);
// Renames only when no file of the target name exists; never replaces one.
bool renameNoReplace(std::string_view from, std::string_view to);

// ---- Environment and clock --------------------------------------------------------------

[[nodiscard]] std::optional<std::string> environmentValue(std::string_view name);

// A monotonic clock in hundredths of a second, for timing the run.
[[nodiscard]] std::int64_t clockHundredths();
[[nodiscard]] std::int64_t secondsSinceEpoch();
[[nodiscard]] std::tm localTime(std::int64_t secondsSinceEpoch);
// Seconds since the epoch of a local calendar time; tm_isdst is taken as given.
[[nodiscard]] std::int64_t fromLocalTime(std::tm time);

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
// ended it, or -1 when it could not be started.
[[nodiscard]] int runProgram(const std::vector<std::string>& argv);

// Hands the command line to the system's command interpreter and waits for it; the
// result is as for runProgram.
[[nodiscard]] int runShellCommand(std::string_view commandLine);

}  // namespace platform
