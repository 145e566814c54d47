// POSIX implementation of the platform layer. Files are read and written through their
// descriptors with a buffer of our own, so that every system call that changes the file
// system is known (see the test hooks in platform.h). The programs are single-threaded.
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "platform/platform.h"
#include "platform/system.h"

// Turns paths as users write them into POSIX calls and reports failure by return value, with errno
// as the shared record of the reason. A path first goes through existingPath or
// resolveExistingPath when it must name something present, or through pathForCreation when the
// last name may be new. Only then is fileSystemChange called and the system call made, so that a
// test's step falls directly before the change. The system functions work below File's buffer and
// know nothing of data still waiting in it. Crash handling stands apart: installCrashHandler keeps
// one callback, which runs inside the signal handler.
extern char** environ;

namespace platform {

const char kNativeSeparator = '/';

namespace {

// Follows symbolic links, and any failure of stat counts as missing, so a link to nothing or a
// directory that may not be searched gives false.
bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// kExact only turns the separators; kAny may read a directory for each component that has no exact
// match.
std::string existingPath(std::string_view path, NameCase nameCase) {
  return nameCase == NameCase::kExact ? toNativePath(path) : resolveExistingPath(path);
}

// Splits off the last component: "a/b/c" gives "a/b" and "c"; "c" gives "" and "c".
std::pair<std::string, std::string> splitLast(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {"", native};
  // The root keeps its slash: "/c" gives "/" and "c", since an empty directory part would mean the
  // current directory.
  if (slash == 0) return {"/", native.substr(1)};
  return {native.substr(0, slash), native.substr(slash + 1)};
}

// The path for a file that is about to be created: the directories are resolved, the
// name is kept as written.
std::string pathForCreation(std::string_view path) {
  std::string native = toNativePath(path);
  // An exact match needs no search. A file whose name differs only in case is not taken: with
  // "log.txt" present, "LOG.TXT" stays as written and names a second file.
  if (pathExists(native)) return native;
  auto [directory, name] = splitLast(native);
  if (directory.empty()) return name;
  std::string resolved = resolveExistingPath(directory);
  // The root already ends in its separator; other directories get one here, so "/" and "c" give
  // "/c" and not "//c".
  if (resolved != "/") resolved += '/';
  return resolved + name;
}

int waitForChild(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // A signal that arrives during the wait does not end it; giving up here would leave the child
    // unreaped.
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by SIGKILL (9) gives 137, in the manner of the shells.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// The pointers handed to the child lead into argv's strings, so argv must stay unchanged until the
// spawn returns. The child gets this process's environment as it is at that moment.
int spawnAndWait(const char* file, const std::vector<std::string>& argv, bool searchPath) {
  std::vector<char*> vector;
  vector.reserve(argv.size() + 1);
  for (const std::string& argument : argv) vector.push_back(const_cast<char*>(argument.c_str()));
  // The spawn calls find the end of the arguments by this null pointer.
  vector.push_back(nullptr);
  // Empties stdio's output buffers, so that text printed before the start appears ahead of the
  // child's own output. The buffers of File objects are not touched by it.
  std::fflush(nullptr);
  pid_t child = 0;
  int error = searchPath ? ::posix_spawnp(&child, file, nullptr, nullptr, vector.data(), environ)
                         : ::posix_spawn(&child, file, nullptr, nullptr, vector.data(), environ);
  if (error != 0) return -1;
  return waitForChild(child);
}

}  // namespace

// ---- Test hooks -------------------------------------------------------------------------

void stopProcessForTest() { ::raise(SIGSTOP); }

namespace {

// Set by installCrashHandler and read in the signal handler; null means there is no note to write.
void (*noteWriter)() = nullptr;

// Writes the note and lets the signal end the process as it would have.
void onFatalSignal(int signal) {
  // The note comes first, because the default action restored next ends the process as soon as the
  // raised signal is delivered.
  if (noteWriter != nullptr) noteWriter();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

}  // namespace

void installCrashHandler(void (*writeNote)()) {
  // The callback is stored before the first handler is installed, so a signal between the two
  // steps already finds it.
  noteWriter = writeNote;
  for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::signal(signal, onFatalSignal);
}

// Runs inside a signal handler, so it keeps to pwrite and ftruncate, which may be called there,
// and does not go through fileSystemChange, which uses stdio. pwrite leaves the file position
// alone.
void systemOverwrite(std::intptr_t handle, const char* bytes, std::size_t count) {
  int descriptor = descriptorOf(handle);
  // The file is cut only after the whole note is written; after a short or failed write the old
  // tail stays.
  if (::pwrite(descriptor, bytes, count, 0) == static_cast<ssize_t>(count)) {
    static_cast<void>(::ftruncate(descriptor, static_cast<off_t>(count)));
  }
}

// SIGKILL cannot be caught: no destructor runs, no File buffer is written and no crash note is
// left, much as in a sudden loss of the process.
void killProcessForTest() { ::kill(::getpid(), SIGKILL); }

// ---- Paths ----------------------------------------------------------------------------

bool isAbsolutePath(std::string_view path) { return !path.empty() && isPathSeparator(path[0]); }

// Every backslash counts as a separator, so a POSIX file with a backslash in its name cannot be
// reached through this layer.
std::string toNativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

// Walks the path from left to right and keeps the spelling found so far in `resolved`. With
// "Data/mail" on disk, "DATA\MAIL" becomes "DATA/MAIL"; "DATA" is missing, the search of "." finds
// "Data", and the search of "Data/" then finds "mail". There is no going back: if both "data" and
// "Data" exist, "data/x" is looked for in "data" alone, even when only "Data" holds an "x".
std::string resolveExistingPath(std::string_view path) {
  std::string native = toNativePath(path);
  if (native.empty() || pathExists(native)) return native;

  std::string resolved;
  std::size_t position = 0;
  if (native[0] == '/') {
    resolved = "/";
    position = 1;
  }
  // Becomes false at the first component without a match; the rest is then appended as written,
  // without further lookups.
  bool stillResolving = true;
  while (position <= native.size()) {
    std::size_t end = native.find('/', position);
    if (end == std::string::npos) end = native.size();
    std::string component = native.substr(position, end - position);
    bool trailing = end < native.size();
    position = end + 1;
    // Empty components (from doubled or trailing separators) and the dot names are carried over
    // and not searched, so "a//b/" keeps its shape.
    if (component.empty() || component == "." || component == "..") {
      if (!component.empty()) resolved += component;
    } else {
      std::string candidate = resolved + component;
      if (stillResolving && !pathExists(candidate)) {
        std::string found;
        DIR* directory = ::opendir(resolved.empty() ? "." : resolved.c_str());
        if (directory != nullptr) {
          while (dirent* entry = ::readdir(directory)) {
            std::string_view name = entry->d_name;
            // readdir gives no fixed order, so the smallest name in byte order is kept to make the
            // choice repeatable. The assignment copies the name, which the next readdir may
            // overwrite.
            if (equalNoCase(name, component) && (found.empty() || name < found)) found = name;
          }
          ::closedir(directory);
        }
        if (found.empty()) {
          stillResolving = false;
        } else {
          candidate = resolved + found;
        }
      }
      resolved = candidate;
    }
    if (trailing) resolved += '/';
    // Ends the walk after the last component; a path with a trailing slash comes here with an
    // empty one.
    if (end == native.size()) break;
  }
  return resolved;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a buffer that is too small is worth another try. It doubles from 4096 bytes up to 2
    // MiB; after that, or on another error, the answer is the relative ".".
    if (errno != ERANGE || buffer.size() > (1U << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// ---- Files ----------------------------------------------------------------------------

namespace {

// `changes` says whether the open may create or cut a file. The step is counted once, before the
// first try, also when the file turns out to exist already. O_CLOEXEC keeps the descriptor from
// started programs, and the umask reduces the mode 0666.
int openDescriptor(const std::string& path, int flags, bool changes) {
  if (changes) fileSystemChange();
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Inode numbers are unique only within one file system, so the device must agree too. A descriptor
// held open keeps its inode from being given to another file during the comparison.
bool sameIdentity(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Record locks that belong to the open file rather than to the process (Linux), so that
// no other open and close of the same file in this process lets them go; they meet the
// record locks of other processes (lockf, fcntl) as those do each other.
#ifdef F_OFD_SETLK
constexpr int kGetRecordLock = F_OFD_GETLK;
constexpr int kSetRecordLock = F_OFD_SETLK;
#else
constexpr int kGetRecordLock = F_GETLK;
constexpr int kSetRecordLock = F_SETLK;
#endif

// The whole-file lock and a record lock. The record lock is one for reading, which a
// descriptor opened for reading can take; another process's lock of either kind is asked
// for first, so that a reader's lock keeps the file from us too.
bool lockBothKinds(int descriptor) {
  if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) return false;
  // The zeroed fields matter: start 0 with length 0 covers the whole file however it grows, and
  // the open-file lock commands require a process number of 0.
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  // A write lock conflicts with every other lock, so asking about one finds readers and writers
  // alike. fcntl puts F_UNLCK into l_type when nothing stands in the way, and otherwise describes
  // the lock that does.
  if (::fcntl(descriptor, kGetRecordLock, &probe) != 0 || probe.l_type != F_UNLCK) return false;
  struct flock hold {};
  hold.l_type = F_RDLCK;
  hold.l_whence = SEEK_SET;
  return ::fcntl(descriptor, kSetRecordLock, &hold) == 0;
}

// Opens the file and locks it; when the name has meanwhile passed to another file, the
// locks are let go and that file is taken instead (a few times at most).
int openExclusive(std::string_view path, NameCase nameCase) {
  constexpr int kAttempts = 4;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Resolved anew on each attempt, since the replacing file may be spelled in another letter
    // case.
    std::string native = existingPath(path, nameCase);
    int descriptor = openDescriptor(native, O_RDONLY, false);
    if (descriptor < 0) return -1;
    struct stat held;
    if (::fstat(descriptor, &held) != 0 || !S_ISREG(held.st_mode) || !lockBothKinds(descriptor)) {
      ::close(descriptor);
      return -1;
    }
    struct stat named;
    // The name is checked after the locks are held; checked earlier, it could still pass to
    // another file before the locking. If it is gone or names another file, the next attempt
    // starts afresh.
    if (::stat(native.c_str(), &named) == 0 && sameIdentity(named, held)) return descriptor;
    ::close(descriptor);
  }
  return -1;
}

}  // namespace

// Returns 0 at the end of the file and -1 on an error; fewer bytes than asked for are no error.
std::int64_t systemRead(std::intptr_t handle, char* destination, std::size_t count) {
  ssize_t got = 0;
  do {
    got = ::read(descriptorOf(handle), destination, count);
  } while (got < 0 && errno == EINTR);
  return got;
}

// May write fewer bytes than `count`, so the caller goes on with the rest. The step is counted
// inside the loop because a repeated write is a system call of its own.
std::int64_t systemWrite(std::intptr_t handle, const char* source, std::size_t count) {
  for (;;) {
    fileSystemChange();
    ssize_t wrote = ::write(descriptorOf(handle), source, count);
    if (wrote >= 0 || errno != EINTR) return wrote;
  }
}

// Returns the new position from the start of the file, or -1.
std::int64_t systemSeek(std::intptr_t handle, std::int64_t offset, SeekFrom from) {
  const int whence = from == SeekFrom::kStart ? SEEK_SET : SEEK_CUR;
  return ::lseek(descriptorOf(handle), static_cast<off_t>(offset), whence);
}

// Tells what the system holds; bytes still in File's buffer are not included.
std::int64_t systemSize(std::intptr_t handle) {
  struct stat info;
  if (::fstat(descriptorOf(handle), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

// fdatasync waits for the data and for what is needed to read it back, such as a new size, but not
// for the time stamps.
bool systemSyncData(std::intptr_t handle) { return ::fdatasync(descriptorOf(handle)) == 0; }

// The file position does not move, so a writer must seek to the new end itself; otherwise its next
// write could leave a gap of zeros.
bool systemTruncate(std::intptr_t handle, std::int64_t size) {
  fileSystemChange();
  return ::ftruncate(descriptorOf(handle), static_cast<off_t>(size)) == 0;
}

// A failed close is not repeated: on Linux the descriptor is gone either way.
bool systemClose(std::intptr_t handle) { return ::close(descriptorOf(handle)) == 0; }

// nameCase counts only for the modes that need an existing file. The creating modes take the last
// name as written, so kAppend and kUpdate continue an existing file only under its exact spelling.
// A failed open hands -1 to the File constructor, which keeps the system's error, so errno must
// not be disturbed before that.
File File::open(std::string_view path, OpenMode mode, NameCase nameCase) {
  switch (mode) {
    case OpenMode::kRead:
      return File(openDescriptor(existingPath(path, nameCase), O_RDONLY, false));
    case OpenMode::kReadWrite:
      return File(openDescriptor(existingPath(path, nameCase), O_RDWR, false));
    case OpenMode::kAppend:
      return File(openDescriptor(pathForCreation(path), O_WRONLY | O_CREAT | O_APPEND, true));
    case OpenMode::kUpdate:
      return File(openDescriptor(pathForCreation(path), O_RDWR | O_CREAT, true));
    case OpenMode::kCreate:
      return File(openDescriptor(pathForCreation(path), O_WRONLY | O_CREAT | O_TRUNC, true));
    case OpenMode::kCreateNew:
      // O_EXCL makes the check and the creation one step, so of two processes that want the same
      // new name only one succeeds.
      return File(openDescriptor(pathForCreation(path), O_WRONLY | O_CREAT | O_EXCL, true));
    case OpenMode::kReadExclusive:
      return File(openExclusive(path, nameCase));
  }
  return File();
}

bool File::lockExclusive() {
  if (handle_ == kNoHandle) return false;
  // A signal interrupts the wait without granting the lock, so it is asked for again.
  while (::flock(descriptorOf(handle_), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::tryLockExclusive() {
  return handle_ != kNoHandle && ::flock(descriptorOf(handle_), LOCK_EX | LOCK_NB) == 0;
}

// Compares the open file with what the name leads to now. After the file was removed or replaced
// under that name, the result is false although the file is still open.
bool File::isNamed(std::string_view path, NameCase nameCase) const {
  struct stat held;
  struct stat named;
  return handle_ != kNoHandle && ::fstat(descriptorOf(handle_), &held) == 0 &&
         ::stat(existingPath(path, nameCase).c_str(), &named) == 0 && sameIdentity(named, held);
}

// ---- Directories ----------------------------------------------------------------------

std::vector<std::string> listFiles(std::string_view directory, std::string_view mask) {
  std::vector<std::string> names;
  std::string resolved = directory.empty() ? std::string(".") : resolveExistingPath(directory);
  DIR* handle = ::opendir(resolved.c_str());
  if (handle == nullptr) return names;
  // The slash is added for the stat calls below, which need a path and not the bare name.
  if (resolved.back() != '/') resolved += '/';
  while (dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (!maskMatches(mask, name)) continue;
    struct stat info;
    // This also drops "." and "..", which a mask such as "*" matches. stat follows links, so a
    // link to a plain file is listed.
    if (::stat((resolved + entry->d_name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      continue;
    }
    names.emplace_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

bool fileExists(std::string_view path, NameCase nameCase) {
  struct stat info;
  return ::stat(existingPath(path, nameCase).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool directoryExists(std::string_view path) {
  struct stat info;
  return ::stat(resolveExistingPath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::int64_t fileSize(std::string_view path) {
  struct stat info;
  if (::stat(resolveExistingPath(path).c_str(), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

std::optional<std::int64_t> fileModificationTime(std::string_view path) {
  struct stat info;
  if (::stat(resolveExistingPath(path).c_str(), &info) != 0) return std::nullopt;
  // For example 2 s and 5 ns give 2,000,000,005. In 64 bits this reaches to the year 2262.
  return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

bool makeDirectory(std::string_view path) {
  std::string native = pathForCreation(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  fileSystemChange();
  // When mkdir fails, a directory already in place still counts as success; a plain file of that
  // name does not.
  return ::mkdir(native.c_str(), 0777) == 0 || directoryExists(native);
}

// unlink takes away one name: the data stays while the file has another name or is open somewhere.
// With kAny the name removed may be a case variant of the one given.
bool removeFile(std::string_view path, NameCase nameCase) {
  std::string native = existingPath(path, nameCase);
  fileSystemChange();
  return ::unlink(native.c_str()) == 0;
}

// The source is found in any letter case while the target keeps its spelling, so this can also
// change only the case of a name. Both must lie on one file system, as rename does not copy.
bool renameReplacing(std::string_view from, std::string_view to) {
  std::string source = resolveExistingPath(from);
  std::string target = pathForCreation(to);
  fileSystemChange();
  return ::rename(source.c_str(), target.c_str()) == 0;
}

namespace {

// The file gets the new name as a second name, then loses the old one (see platform.h).
bool renameByLink(const std::string& source, const std::string& target) {
  struct stat info;
  // lstat does not follow links, so a symbolic link that leads nowhere also counts as a taken
  // name.
  if (::lstat(target.c_str(), &info) == 0) return false;
  fileSystemChange();
  if (::link(source.c_str(), target.c_str()) == 0) {
    // Counted separately from the link, so that a test can stop the process while the file has
    // both names.
    fileSystemChange();
    ::unlink(source.c_str());
    return true;
  }
  // Without links (FAT file systems) the check above has to do.
  if (errno != EPERM && errno != EOPNOTSUPP) return false;
  fileSystemChange();
  return ::rename(source.c_str(), target.c_str()) == 0;
}

}  // namespace

bool renameNoReplace(std::string_view from, std::string_view to) {
  std::string source = resolveExistingPath(from);
  std::string target = pathForCreation(to);
  if (!renameFallbackForTest()) {
    // This try counts as a change even if the fallback follows. With the test hook set it is
    // skipped, and the link is the first change and the unlink the second.
    fileSystemChange();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    // Only a file system (or kernel) that cannot rename without replacing takes the way
    // round; every other failure is the answer.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  }
  return renameByLink(source, target);
}

bool syncDirectory(std::string_view directory) {
  const std::string native = directory.empty() ? std::string(".") : resolveExistingPath(directory);
  const int descriptor = openDescriptor(native, O_RDONLY | O_DIRECTORY, false);
  if (descriptor < 0) return false;
  const bool synced = ::fsync(descriptor) == 0;
  // close stands first so that it runs also after a failed fsync.
  return ::close(descriptor) == 0 && synced;
}

bool sameFile(std::string_view a, std::string_view b, NameCase nameCase) {
  struct stat first;
  struct stat second;
  return ::stat(existingPath(a, nameCase).c_str(), &first) == 0 &&
         ::stat(existingPath(b, nameCase).c_str(), &second) == 0 && sameIdentity(first, second);
}

// A file left under both names by an interrupted renameByLink gives 2.
int fileNameCount(std::string_view path, NameCase nameCase) {
  struct stat info;
  if (::stat(existingPath(path, nameCase).c_str(), &info) != 0) return 0;
  return static_cast<int>(info.st_nlink);
}

// Works on the text alone: the path need not exist, and letter case and ".." stay as they are. In
// "/home/x", "mail\in" gives "/home/x/mail/in".
std::string absolutePath(std::string_view path) {
  std::string native = toNativePath(path);
  if (!native.empty() && native[0] == '/') return native;
  std::string directory = currentDirectory();
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory + native;
}

// ---- Environment and clock --------------------------------------------------------------

std::optional<std::string> environmentValue(std::string_view name) {
  // getenv needs a terminating zero, which a string_view does not promise, hence the copy. A
  // variable set to nothing gives an empty string and not nullopt.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::int64_t clockHundredths() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  // 12 s and 345,678,901 ns give 1200 + 34 = 1234; the rest is cut off. The starting point is
  // arbitrary, so only differences between two readings mean something.
  return static_cast<std::int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10'000'000;
}

std::tm localTime(std::int64_t seconds) {
  std::time_t value = static_cast<std::time_t>(seconds);
  std::tm result{};
  ::localtime_r(&value, &result);
  return result;
}

// mktime normalises the fields, but only in this by-value copy. It returns -1 for a time it cannot
// represent, which is also the value of the last second before 1970.
std::int64_t fromLocalTime(std::tm time) { return static_cast<std::int64_t>(std::mktime(&time)); }

void sleepMilliseconds(int milliseconds) {
  // 1500 ms become 1 s and 500,000,000 ns, as nanosleep accepts less than one full second in the
  // second field.
  timespec wait{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // nanosleep puts the time still left into `wait`, so an interrupted sleep goes on with the rest
  // and does not start over.
  while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

// ---- Console --------------------------------------------------------------------------

bool standardOutputIsUtf8Terminal() {
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* locale = nullptr;
  // The order is the one in which the C library picks the locale for characters: the first
  // variable that is set and not empty decides.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = std::getenv(name);
    if (locale != nullptr && *locale != '\0') break;
  }
  if (locale == nullptr) return false;
  std::string folded;
  for (const char* c = locale; *c != '\0'; ++c) {
    // Dropping hyphens and case lets "en_US.UTF-8" and "en_US.utf8" both contain "utf8".
    if (*c != '-') folded += foldAscii(*c);
  }
  return folded.find("utf8") != std::string::npos;
}

// Goes through stdio's buffer, so the bytes may appear only after flushStandardOutput or the flush
// in spawnAndWait.
void writeStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

// ---- Processes --------------------------------------------------------------------------

int runProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<std::string> nativeArgv = argv;
  nativeArgv[0] =
      argv[0].find_first_of("\\/") == std::string::npos ? argv[0] : resolveExistingPath(argv[0]);
  // A bare name is left to the search in PATH, even if a file of that name lies in the current
  // directory. A name with either separator contains '/' once resolved and is started directly.
  bool searchPath = nativeArgv[0].find('/') == std::string::npos;
  return spawnAndWait(nativeArgv[0].c_str(), nativeArgv, searchPath);
}

long currentProcessId() { return static_cast<long>(::getpid()); }

bool processExists(long processId) {
  // kill takes 0 and negative numbers for process groups, so they must not reach it.
  if (processId <= 0) return false;
  // Signal 0 only checks and sends nothing. EPERM means that the process exists but may not be
  // signalled by this one.
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

// -1 means that the shell itself did not start; a command the shell cannot find gives the shell's
// own exit value, 127.
int runShellCommand(std::string_view commandLine) {
  std::vector<std::string> argv = {"/bin/sh", "-c", std::string(commandLine)};
  return spawnAndWait("/bin/sh", argv, false);
}

// Successful calls do not reset errno, so the value means something only directly after a failure.
int lastSystemError() { return errno; }

void clearSystemError() { errno = 0; }

// The numbers are grouped by what a user can be told: a used-up quota and a file over the size
// limit count as a full disk, and a busy file or a running program as denied access.
ErrorKind errorKind(int error) {
  switch (error) {
    case 0:
      return ErrorKind::kNone;
    case ENOENT:
      return ErrorKind::kNotFound;
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
      return ErrorKind::kAccessDenied;
    case EEXIST:
      return ErrorKind::kExists;
    case EISDIR:
      return ErrorKind::kIsDirectory;
    case ENOTDIR:
      return ErrorKind::kNotDirectory;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return ErrorKind::kDiskFull;
    case EROFS:
      return ErrorKind::kReadOnly;
    case ENAMETOOLONG:
      return ErrorKind::kNameTooLong;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace platform
