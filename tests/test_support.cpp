/*
 * Runs programs as child processes for the tests, and prepares, compares and damages the files
 * around them. The argument and environment arrays are built before the fork, and the child then
 * only redirects its output, changes directory and executes. runProgram collects output through a
 * pipe, while a started program writes to a file that is read back once the waiting is over. The
 * waiting functions share processId as their state: a positive number is a child not yet reaped,
 * and a function that reaps it sets -1, so that later calls and the destructor leave that number
 * alone.
 */
#include "tests/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

extern char** environ;

namespace testing_support {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "sievix-test-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's, so it needs a writable buffer ending in a
  // zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) std::abort();
  path_ = buffer.data();
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure instead of throwing; an exception leaving a
  // destructor would end the whole test process.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

// Replaces an existing file whole. The directory must exist already, since the stream creates only
// the file.
void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file. The functions that read back a program's output rely on this when no output file was made.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
  std::string text = readFile(path);
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

bool exists(const std::string& path) { return fs::exists(path); }

void makeDirectories(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // The directory iterator gives the names in no particular order; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void copyTree(const std::string& from, const std::string& to) {
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TreeSnapshot snapshotTree(const std::string& root) {
  TreeSnapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string relative = fs::relative(entry.path(), root).generic_string();
    snapshot[relative] =
        entry.is_directory() ? std::string("<dir>") : readFile(entry.path().string());
  }
  return snapshot;
}

// The first pass finds removed and altered paths, the second only added ones, so no path is listed
// twice. Example: {a:1, b:2} against {b:3, c:4} gives a, b, c.
std::vector<std::string> changedPaths(const TreeSnapshot& before, const TreeSnapshot& after) {
  std::vector<std::string> changed;
  for (const auto& [path, content] : before) {
    auto found = after.find(path);
    if (found == after.end() || found->second != content) changed.push_back(path);
  }
  for (const auto& [path, content] : after) {
    if (before.find(path) == before.end()) changed.push_back(path);
  }
  std::sort(changed.begin(), changed.end());
  return changed;
}

std::string referenceFile(std::string_view name) {
  return std::string(FTN_REFERENCE_DIR) + "/" + std::string(name);
}

std::string sourceFile(std::string_view relative) {
  return std::string(SIEVIX_SOURCE_DIR) + "/" + std::string(relative);
}

namespace {

// What execve needs. The pointer arrays refer to the characters of the two string lists, so the
// strings must stay unchanged and alive until the exec, and a copy of the struct would still point
// into the original.
struct PreparedExec {
  std::vector<std::string> argvStrings;
  std::vector<std::string> envStrings;
  std::vector<char*> argv;
  std::vector<char*> envp;
};

// Fills an empty PreparedExec; the environment lists are appended to, so one object serves one
// call. Changes apply in order, and a later one for the same name wins.
void prepareExec(PreparedExec& exec, const std::string& program,
                 const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment) {
  for (char** e = environ; *e != nullptr; ++e) exec.envStrings.emplace_back(*e);
  for (const std::string& change : environment) {
    // Without a '=' the find gives npos and the whole entry is the name: "PKTDIR" stays "PKTDIR",
    // while "SIEVIX=/x" gives "SIEVIX".
    std::string name = change.substr(0, change.find('='));
    // The comparison includes the '=', so that removing "PKT" would leave "PKTDIR=..." in place.
    // The old value goes before the new one is added, which keeps the name from appearing twice.
    std::erase_if(exec.envStrings, [&](const std::string& entry) {
      return entry.compare(0, name.size() + 1, name + "=") == 0;
    });
    if (change.find('=') != std::string::npos) exec.envStrings.push_back(change);
  }
  // Pointers are taken only after the last change to the list: a growing vector moves its strings,
  // and short strings carry their characters with them.
  for (std::string& entry : exec.envStrings) exec.envp.push_back(entry.data());
  exec.envp.push_back(nullptr);
  exec.argvStrings = {program};
  exec.argvStrings.insert(exec.argvStrings.end(), arguments.begin(), arguments.end());
  for (std::string& argument : exec.argvStrings) exec.argv.push_back(argument.data());
  exec.argv.push_back(nullptr);
}

// In the child: output to `outputDescriptor`, into the directory, the program in place;
// with `ownGroup` as the leader of a new process group.
[[noreturn]] void execChild(PreparedExec& exec, int outputDescriptor, const std::string& directory,
                            bool ownGroup = false) {
  // Done before the exec, so that processes the program starts inherit the group.
  if (ownGroup) ::setpgid(0, 0);
  ::dup2(outputDescriptor, 1);
  ::dup2(outputDescriptor, 2);
  ::close(outputDescriptor);
  // From here a relative program path resolves against the new directory. _exit leaves without
  // running the exit handlers or flushing the buffers copied from the test process; 126 means the
  // directory could not be entered, 127 that the program could not be executed.
  if (::chdir(directory.c_str()) != 0) ::_exit(126);
  ::execve(exec.argvStrings[0].c_str(), exec.argv.data(), exec.envp.data());
  ::_exit(127);
}

// Follows the shell's convention: exit value 7 stays 7, and an end by SIGKILL (9) becomes 137. A
// status that is neither, such as a stopped child, gives -1.
int exitValue(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& directory, const std::vector<std::string>& environment) {
  ProgramRun run;
  int pipeEnds[2];
  // Without a pipe nothing is started, and the result keeps its exit code of -1.
  if (::pipe(pipeEnds) != 0) return run;
  PreparedExec exec;
  prepareExec(exec, program, arguments, environment);
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeEnds[0]);
    execChild(exec, pipeEnds[1], directory);
  }
  ::close(pipeEnds[1]);
  char buffer[4096];
  ssize_t count;
  // The read ends only when every writing end is closed, which is why the parent has closed its
  // own. Draining comes before waitpid because a child blocked on a full pipe would never exit. A
  // background process that keeps the output open also keeps this loop waiting.
  while ((count = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    run.output.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = exitValue(status);
  return run;
}

StartedProgram::StartedProgram(StartedProgram&& other) noexcept
    : processId(other.processId),
      outputPath(std::move(other.outputPath)),
      leadsGroup(other.leadsGroup) {
  // The source gives up the child, so that just one object kills and reaps it.
  other.processId = -1;
}

namespace {

// Sends the signal to the program, or to its whole group when it leads one; nothing
// without a process (kill with 0 or -1 would reach far more than the program).
void signalProgram(const StartedProgram& program, int signal) {
  // For a group leader with id 1234 the signal goes to -1234, which kill takes as the whole group
  // 1234.
  pid_t id = static_cast<pid_t>(program.processId);
  if (id <= 0) return;
  ::kill(program.leadsGroup ? -id : id, signal);
}

StartedProgram start(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& directory, const std::vector<std::string>& environment,
                     const std::string& outputPath, bool ownGroup) {
  StartedProgram started;
  started.outputPath = outputPath;
  started.leadsGroup = ownGroup;
  PreparedExec exec;
  prepareExec(exec, program, arguments, environment);
  // Opened in the parent, so a relative outputPath counts from the test's directory and not from
  // `directory`. The file is there, emptied of earlier output, as soon as this function returns.
  int output = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (output < 0) return started;
  pid_t child = ::fork();
  if (child == 0) execChild(exec, output, directory, ownGroup);
  // Also here, so that the group exists before anyone signals it.
  if (ownGroup) ::setpgid(child, child);
  ::close(output);
  // A failed fork leaves -1 here, the same state as a program that was never started.
  started.processId = child;
  return started;
}

}  // namespace

StartedProgram::~StartedProgram() {
  if (processId <= 0) return;
  signalProgram(*this, SIGKILL);
  ::waitpid(static_cast<pid_t>(processId), nullptr, 0);
}

StartedProgram startProgram(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& directory,
                            const std::vector<std::string>& environment,
                            const std::string& outputPath) {
  return start(program, arguments, directory, environment, outputPath, false);
}

StartedProgram startGroup(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& directory, const std::vector<std::string>& environment,
                          const std::string& outputPath) {
  return start(program, arguments, directory, environment, outputPath, true);
}

// Looks every 10 ms, seconds * 100 + 1 times: 201 looks for 2 seconds, and a single one for 0.
// Without a process it returns false at once.
bool endsWithin(StartedProgram& program, int seconds, ProgramRun& run) {
  run = ProgramRun{};
  for (int tick = 0; program.processId > 0 && tick <= seconds * 100; ++tick) {
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child is still running.
    if (::waitpid(static_cast<pid_t>(program.processId), &status, WNOHANG) != 0) {
      run.exitCode = exitValue(status);
      program.processId = -1;
      run.output = readFile(program.outputPath);
      return true;
    }
    ::usleep(10'000);
  }
  return false;
}

bool waitsForALock(const StartedProgram& program) {
  // A process that waits for a lock stands in /proc/locks as "<n>: -> FLOCK  ADVISORY  WRITE
  // <process> …".
  std::istringstream locks(readFile("/proc/locks"));
  // The spaces on both sides keep process 123 from matching a line about 1234. If the lock table
  // cannot be read, no line matches and the answer is false.
  const std::string process = " " + std::to_string(program.processId) + " ";
  for (std::string line; std::getline(locks, line);) {
    if (line.find(" -> ") != std::string::npos && line.find(process) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool endsUnlessBlocked(StartedProgram& program, int seconds, ProgramRun& run) {
  run = ProgramRun{};
  for (int tick = 0; program.processId > 0 && tick <= seconds * 100; ++tick) {
    // A limit of 0 makes this a single look, which also reaps an ended program and fills `run`. It
    // comes before the lock test, so a program that has ended is reported as such.
    if (endsWithin(program, 0, run)) return true;
    if (waitsForALock(program)) return false;
    ::usleep(10'000);
  }
  return false;
}

bool finishWithin(StartedProgram& program, int seconds, ProgramRun& run) {
  bool ended = endsWithin(program, seconds, run);
  // Skipped for a program that never started; the result is then false as well. After a kill,
  // run.exitCode stays -1, as endsWithin left it, and the signal's number is not reported.
  if (!ended && program.processId > 0) {
    signalProgram(program, SIGKILL);
    ::waitpid(static_cast<pid_t>(program.processId), nullptr, 0);
    program.processId = -1;
  }
  run.output = readFile(program.outputPath);
  return ended;
}

void stopWithin(StartedProgram& program, int seconds) {
  // Kept in a local because finishWithin sets processId to -1, while the group may outlive its
  // leader and is still signalled by this number at the end.
  const pid_t id = static_cast<pid_t>(program.processId);
  if (id <= 0) return;
  signalProgram(program, SIGTERM);
  ProgramRun ignored;
  static_cast<void>(finishWithin(program, seconds, ignored));
  // What the group started and left running goes too.
  if (program.leadsGroup) ::kill(-id, SIGKILL);
}

bool waitUntilStopped(StartedProgram& program, int& exitCode) {
  int status = 0;
  // WUNTRACED makes waitpid return for a stopped child too, not only for one that has ended.
  if (::waitpid(static_cast<pid_t>(program.processId), &status, WUNTRACED) < 0) {
    exitCode = -1;
    return false;
  }
  // A stopped child is not reaped, so processId stays valid for continueAndFinish.
  if (WIFSTOPPED(status)) return true;
  exitCode = exitValue(status);
  program.processId = -1;
  return false;
}

// Waits without a time limit and reads the file only afterwards, so the program's output is
// complete. Without a process the exit code is -1.
ProgramRun finish(StartedProgram& program) {
  ProgramRun run;
  if (program.processId > 0) {
    int status = 0;
    ::waitpid(static_cast<pid_t>(program.processId), &status, 0);
    run.exitCode = exitValue(status);
    program.processId = -1;
  }
  run.output = readFile(program.outputPath);
  return run;
}

ProgramRun continueAndFinish(StartedProgram& program) {
  // Call this once waitUntilStopped has returned true: a SIGCONT that arrives before the stop is
  // spent, and finish would then wait for a program that stays stopped.
  if (program.processId > 0) ::kill(static_cast<pid_t>(program.processId), SIGCONT);
  return finish(program);
}

int inChildProcess(const std::function<int()>& body) {
  pid_t child = ::fork();
  // The body works on a copy of the test's memory, so changes it makes there are lost. Only the
  // low eight bits of its result get through: 256 would arrive as 0.
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return exitValue(status);
}

int withFileSizeLimit(std::uint64_t limit, const std::function<int()>& body) {
  return inChildProcess([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The soft and hard limits are equal, so an unprivileged body cannot raise its own. With a
    // limit of 100, a write of 150 bytes to an empty file stores 100, and the next one fails.
    struct rlimit rl = {static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    if (::setrlimit(RLIMIT_FSIZE, &rl) != 0) return 90;
    return body();
  });
}

SmallDisk::SmallDisk(std::string path) : path_(std::move(path)) {
  fs::create_directories(path_);
  // Mounting needs privileges; when it fails, the path remains an ordinary directory on the normal
  // disk.
  mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=256k") == 0;
}

SmallDisk::~SmallDisk() {
  // MNT_DETACH takes the mount out of the tree even while a file on it is open. Declared after the
  // TempDir that holds it, the object goes first, and the directory can then be removed.
  if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

bool SmallDisk::fill() {
  // Without this check the loop below would fill the real disk; on the small one, 256k has room
  // for at most 64 blocks of 4096 bytes.
  if (!mounted_) return false;
  int file = ::open((path_ + "/FULL").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0) return false;
  const std::string block(4096, 'x');
  while (::write(file, block.data(), block.size()) > 0) {
  }
  // Read before the close, which may change errno. Any other write error counts as not filled.
  bool full = errno == ENOSPC;
  ::close(file);
  return full;
}

bool SmallDisk::setReadOnly(bool readOnly) {
  // A remount changes the flags of the existing mount and keeps its files. Going read-only fails
  // while a file there is open for writing.
  unsigned long flags = MS_REMOUNT;
  if (readOnly) flags |= MS_RDONLY;
  return mounted_ && ::mount("tmpfs", path_.c_str(), "tmpfs", flags, "size=256k") == 0;
}

PinnedFile::PinnedFile(std::string path) : path_(std::move(path)) {
  // The file must exist already, as a bind mount needs both its source and its target.
  pinned_ = ::mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

PinnedFile::~PinnedFile() {
  if (pinned_) ::umount2(path_.c_str(), MNT_DETACH);
}

bool waitForFile(const std::string& path, int seconds) {
  for (int i = 0; i < seconds * 100; ++i) {
    if (fs::exists(path)) return true;
    ::usleep(10'000);
  }
  // One last look after the final sleep, and the only one when `seconds` is 0. It shows that the
  // file exists, not that its writer is done.
  return fs::exists(path);
}

std::string maskLogTimes(std::string log) {
  // "\n" class ' ' DD ' ' Mon ' ' hh:mm:ss " SX  "
  for (std::size_t at = log.find('\n'); at != std::string::npos; at = log.find('\n', at + 1)) {
    // A full prefix is 22 characters behind the newline. Later newlines lie even closer to the
    // end, so the search can stop. A prefix on the very first line, with no newline before it, is
    // left as it is.
    if (at + 23 > log.size()) break;
    std::string_view rest(log.data() + at + 1, log.size() - at - 1);
    if (rest.size() >= 22 && rest[1] == ' ' && rest[4] == ' ' && rest[8] == ' ' &&
        rest[11] == ':' && rest[14] == ':' && rest.substr(17, 5) == " SX  ") {
      // Offset 3 skips the newline, the class character and a space. Old and new text are both 15
      // characters, so the length and later positions do not shift.
      log.replace(at + 3, 15, "DD Mon hh:mm:ss");
    }
  }
  return log;
}

std::tm calendarTime(int yearsSince1900, int monthIndex, int day, int hour, int minute,
                     int second) {
  // Fields not set below stay 0, including the weekday and the day of the year, which are not
  // computed from the date.
  std::tm time{};
  time.tm_year = yearsSince1900;
  time.tm_mon = monthIndex;
  time.tm_mday = day;
  time.tm_hour = hour;
  time.tm_min = minute;
  time.tm_sec = second;
  return time;
}

std::tm fixedLogTime() { return calendarTime(0, 2, 1, 9, 5, 7); }

// "abc" and "abd" give 2. When one text is the beginning of the other, the shorter length is the
// answer: "ab" and "abc" also give 2.
long firstDifference(std::string_view a, std::string_view b) {
  std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

bool compileNodelistIndex(const std::string& home, const std::string& knotix) {
  makeDirectories(home + "/nl");
  fs::copy_file(referenceFile("NODELIST.122"), home + "/nl/NODELIST.122",
                fs::copy_options::overwrite_existing);
  writeFile(home + "/knotix.cfg", "NODELIST=nl\\NODELIST.*\r\n");
  // Run with the home as its directory, so the relative nodelist path in knotix.cfg resolves
  // there, as does `knotix` itself if it is relative.
  return runProgram(knotix, {}, home).exitCode == 0;
}

// Expects a home that compileNodelistIndex has prepared.
void damageNodelistIndex(const std::string& home, IndexDamage damage) {
  const std::string index = home + "/knotix.dat";
  switch (damage) {
    case IndexDamage::kNone:
      break;
    case IndexDamage::kMissing:
      fs::remove(index);
      break;
    case IndexDamage::kCutInHalf: {
      const std::string bytes = readFile(index);
      // Keeps half the bytes plus one: 1000 bytes become 501.
      writeFile(index, bytes.substr(0, bytes.size() / 2 + 1));
      break;
    }
    case IndexDamage::kOutOfDate: {
      const std::string thisWeek = home + "/nl/NODELIST.122";
      const std::string nextWeek = home + "/nl/NODELIST.129";
      // Throws when the target exists, so this damage can be done once per home.
      fs::copy_file(thisWeek, nextWeek);
      // The copy has the same content; its name (122 + 7 = 129) and a file time exactly seven days
      // later make it the newer list.
      fs::last_write_time(nextWeek, fs::last_write_time(thisWeek) + std::chrono::hours(24 * 7));
      break;
    }
  }
}

}  // namespace testing_support
