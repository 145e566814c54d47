// Helpers for the tests: scratch directories, files, and running the built programs.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

// A fresh directory below the system's temporary directory, removed with everything in it
// when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }
  // path() + "/" + relative
  [[nodiscard]] std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

void writeFile(const std::string& path, std::string_view bytes);
void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::string readFile(const std::string& path);
[[nodiscard]] std::vector<std::uint8_t> readBytes(const std::string& path);
[[nodiscard]] bool exists(const std::string& path);
void makeDirectories(const std::string& path);
// Names of the entries of a directory, sorted.
[[nodiscard]] std::vector<std::string> listDirectory(const std::string& path);
// Copies a directory tree.
void copyTree(const std::string& from, const std::string& to);

// Every file below a directory with its content and every directory below it (its content
// "<dir>"), by path relative to the directory ("p1/FILTER.TXT").
using TreeSnapshot = std::map<std::string, std::string>;
[[nodiscard]] TreeSnapshot snapshotTree(const std::string& root);
// The relative paths that were added, removed or changed between two snapshots, sorted.
[[nodiscard]] std::vector<std::string> changedPaths(const TreeSnapshot& before,
                                                    const TreeSnapshot& after);

// A file of the bundled reference data (real FidoNet packets and nodelists).
[[nodiscard]] std::string referenceFile(std::string_view name);
// A path below the source tree.
[[nodiscard]] std::string sourceFile(std::string_view relative);

struct ProgramRun {
  int exitCode = -1;   // exit value, 128 + signal when killed
  std::string output;  // standard output and standard error
};

// Runs a program in `directory` with the given arguments; `environment` entries
// ("NAME=value") are added to the environment, entries "NAME" alone remove a variable.
[[nodiscard]] ProgramRun runProgram(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& directory,
                                    const std::vector<std::string>& environment = {});

// A program started without waiting for it; its output goes to a file. One that is still
// running when the object goes is killed, so that a failed test leaves no process behind.
struct StartedProgram {
  StartedProgram() = default;
  StartedProgram(StartedProgram&& other) noexcept;
  StartedProgram& operator=(StartedProgram&& other) = delete;
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;
  ~StartedProgram();

  long processId = -1;
  std::string outputPath;
  bool leadsGroup = false;  // the program leads a process group of its own (startGroup)
};

// Starts the program as runProgram does, its standard output and error going to
// `outputPath`.
[[nodiscard]] StartedProgram startProgram(const std::string& program,
                                          const std::vector<std::string>& arguments,
                                          const std::string& directory,
                                          const std::vector<std::string>& environment,
                                          const std::string& outputPath);

// As startProgram, the program leading a process group of its own, so that what it starts
// (a mailer's sessions, the programs it runs) ends with it: the whole group is killed when
// the object goes while the program runs.
[[nodiscard]] StartedProgram startGroup(const std::string& program,
                                        const std::vector<std::string>& arguments,
                                        const std::string& directory,
                                        const std::vector<std::string>& environment,
                                        const std::string& outputPath);

// Waits at most `seconds` for the program to end: true, with `run` holding its exit value
// and output. False when it did not end in time: then it (with its group, when it leads
// one) is killed, and `run` holds the output so far.
[[nodiscard]] bool finishWithin(StartedProgram& program, int seconds, ProgramRun& run);

// Waits at most `seconds` for the program to end: true, with `run` holding its exit value
// and output; false while it still runs.
[[nodiscard]] bool endsWithin(StartedProgram& program, int seconds, ProgramRun& run);

// Waits at most `seconds` for the program to end (true, as endsWithin), and no longer than
// until it waits for a lock that another process holds (false, it still runs).
[[nodiscard]] bool endsUnlessBlocked(StartedProgram& program, int seconds, ProgramRun& run);

// Asks the program (its group, when it leads one) to end with SIGTERM, and kills it when it
// has not ended after `seconds`. Its exit value is not looked at.
void stopWithin(StartedProgram& program, int seconds);

// Waits until the program has stopped itself (true) or has ended (false; `exitCode` is
// then its exit value, 128 + signal when killed).
[[nodiscard]] bool waitUntilStopped(StartedProgram& program, int& exitCode);

// Lets a stopped program go on and waits until it ends.
[[nodiscard]] ProgramRun continueAndFinish(StartedProgram& program);

// Waits until the program ends.
[[nodiscard]] ProgramRun finish(StartedProgram& program);

// Runs `body` in a child process and returns the child's exit value, which `body`'s own
// checks decide (128 + the signal number when a signal ended it), so that limits and
// signals stay out of the test process.
[[nodiscard]] int inChildProcess(const std::function<int()>& body);

// As inChildProcess, in a child whose files cannot grow beyond `limit` bytes: the disk is
// "full" there, and a write beyond fails (SIGXFSZ is ignored). 90 when the limit cannot be
// set.
[[nodiscard]] int withFileSizeLimit(std::uint64_t limit, const std::function<int()>& body);

// A directory on a disk of its own, for tests of a full or a read-only disk: a small tmpfs
// mounted on an empty directory `path`, where the tests may mount one. Unmounted (and left
// writable) when the object goes.
class SmallDisk {
 public:
  explicit SmallDisk(std::string path);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  // False where the tests may not mount: the test is skipped.
  [[nodiscard]] bool mounted() const { return mounted_; }
  // Takes every free block with a file "FULL" (another program's data); false when it
  // cannot.
  [[nodiscard]] bool fill();
  // Mounts it read-only (or writable again): a change fails with "read-only file system".
  [[nodiscard]] bool setReadOnly(bool readOnly);

 private:
  std::string path_;
  bool mounted_ = false;
};

// A file that cannot be removed or renamed while the object lives ("device or resource
// busy"), where the tests may mount: the file is bind-mounted onto itself, and its
// directory stays writable for every other file.
class PinnedFile {
 public:
  explicit PinnedFile(std::string path);
  ~PinnedFile();
  PinnedFile(const PinnedFile&) = delete;
  PinnedFile& operator=(const PinnedFile&) = delete;

  // False where the tests may not mount: the test is skipped.
  [[nodiscard]] bool pinned() const { return pinned_; }

 private:
  std::string path_;
  bool pinned_ = false;
};

// Waits until `path` exists, at most `seconds`; false when it did not appear.
[[nodiscard]] bool waitForFile(const std::string& path, int seconds);

// Replaces the day, month and time of every log line prefix ("\n+ 05 Mar 14:03:09 SX  ")
// by "DD Mon hh:mm:ss", so that logs can be compared.
[[nodiscard]] std::string maskLogTimes(std::string log);

// A local calendar time as std::tm holds it (years since 1900, month 0-11).
[[nodiscard]] std::tm calendarTime(int yearsSince1900, int monthIndex, int day, int hour,
                                   int minute, int second);

// 1 March, 09:05:07: a fixed clock for the prefixes of log lines (Log::now).
[[nodiscard]] std::tm fixedLogTime();

// The offset of the first byte where the two differ, or -1 when they are equal; for
// messages about byte-exact comparisons.
[[nodiscard]] long firstDifference(std::string_view a, std::string_view b);

// The nodelist index of a home as Knotix compiles it from the real NODELIST.122 (copied to
// <home>/nl, named by <home>/knotix.cfg), and the ways it goes wrong afterwards.
enum class IndexDamage { kNone, kMissing, kCutInHalf, kOutOfDate };
// True when `knotix` compiled <home>/knotix.dat.
[[nodiscard]] bool compileNodelistIndex(const std::string& home, const std::string& knotix);
// kOutOfDate: next week's nodelist arrives beside this week's.
void damageNodelistIndex(const std::string& home, IndexDamage damage);

}  // namespace testing_support
