// POSIX implementation of the platform layer. The programs are single-threaded, so the
// buffered streams are used without their per-call locks.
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
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform.h"

extern char** environ;

namespace platform {

const char kNativeSeparator = '/';

namespace {

constexpr std::size_t kStreamBufferSize = 64 * 1024;

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

bool pathExists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Crash testing: with SIEVIX_CRASH_TEST_STEP=n in the environment, the process kills itself
// with SIGKILL at the n-th change it makes to the file system (create, finished write,
// rename, delete). The end-to-end tests use it to stop a run at every such point and then
// check that no message was lost or doubled.
void crashPoint() {
  static long remaining = [] {
    const char* value = std::getenv("SIEVIX_CRASH_TEST_STEP");
    return value == nullptr ? -1L : std::atol(value);
  }();
  if (remaining < 0) return;
  if (--remaining == 0) {
    std::fflush(nullptr);
    ::kill(::getpid(), SIGKILL);
  }
}

std::string existingPath(std::string_view path, NameCase nameCase) {
  return nameCase == NameCase::kExact ? toNativePath(path) : resolveExistingPath(path);
}

// Splits off the last component: "a/b/c" gives "a/b" and "c"; "c" gives "" and "c".
std::pair<std::string, std::string> splitLast(const std::string& native) {
  std::size_t slash = native.rfind('/');
  if (slash == std::string::npos) return {"", native};
  if (slash == 0) return {"/", native.substr(1)};
  return {native.substr(0, slash), native.substr(slash + 1)};
}

// The path for a file that is about to be created: the directories are resolved, the
// name is kept as written.
std::string pathForCreation(std::string_view path) {
  std::string native = toNativePath(path);
  if (pathExists(native)) return native;
  auto [directory, name] = splitLast(native);
  if (directory.empty()) return name;
  std::string resolved = resolveExistingPath(directory);
  if (resolved != "/") resolved += '/';
  return resolved + name;
}

int waitForChild(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

int spawnAndWait(const char* file, const std::vector<std::string>& argv, bool searchPath) {
  std::vector<char*> vector;
  vector.reserve(argv.size() + 1);
  for (const std::string& argument : argv) vector.push_back(const_cast<char*>(argument.c_str()));
  vector.push_back(nullptr);
  std::fflush(nullptr);
  pid_t child = 0;
  int error = searchPath ? ::posix_spawnp(&child, file, nullptr, nullptr, vector.data(), environ)
                         : ::posix_spawn(&child, file, nullptr, nullptr, vector.data(), environ);
  if (error != 0) return -1;
  return waitForChild(child);
}

}  // namespace

// ---- Paths ----------------------------------------------------------------------------

std::string toNativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '\\', '/');
  return native;
}

std::string resolveExistingPath(std::string_view path) {
  std::string native = toNativePath(path);
  if (native.empty() || pathExists(native)) return native;

  std::string resolved;
  std::size_t position = 0;
  if (native[0] == '/') {
    resolved = "/";
    position = 1;
  }
  bool stillResolving = true;
  while (position <= native.size()) {
    std::size_t end = native.find('/', position);
    if (end == std::string::npos) end = native.size();
    std::string component = native.substr(position, end - position);
    bool trailing = end < native.size();
    position = end + 1;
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
    if (end == native.size()) break;
  }
  return resolved;
}

std::string currentDirectory() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1U << 20)) return ".";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::vector<std::string> programArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// ---- Files ----------------------------------------------------------------------------

File::File(std::FILE* stream, bool written) : stream_(stream), written_(written) {
  if (stream_ != nullptr) {
    buffer_.resize(kStreamBufferSize);
    std::setvbuf(stream_, buffer_.data(), _IOFBF, buffer_.size());
  }
}

File::File(File&& other) noexcept
    : stream_(other.stream_),
      buffer_(std::move(other.buffer_)),
      memory_(std::move(other.memory_)),
      written_(other.written_) {
  other.stream_ = nullptr;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    stream_ = other.stream_;
    buffer_ = std::move(other.buffer_);
    memory_ = std::move(other.memory_);
    written_ = other.written_;
    other.stream_ = nullptr;
  }
  return *this;
}

File::~File() { close(); }

File File::open(std::string_view path, OpenMode mode, NameCase nameCase) {
  switch (mode) {
    case OpenMode::kRead:
      return File(std::fopen(existingPath(path, nameCase).c_str(), "rb"), false);
    case OpenMode::kReadWrite:
      return File(std::fopen(existingPath(path, nameCase).c_str(), "r+b"), true);
    case OpenMode::kAppend:
      crashPoint();
      return File(std::fopen(pathForCreation(path).c_str(), "ab"), true);
    case OpenMode::kCreate:
      crashPoint();
      return File(std::fopen(pathForCreation(path).c_str(), "wb"), true);
    case OpenMode::kCreateNew: {
      crashPoint();
      int descriptor =
          ::open(pathForCreation(path).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (descriptor < 0) return File();
      std::FILE* stream = ::fdopen(descriptor, "wb");
      if (stream == nullptr) ::close(descriptor);
      return File(stream, true);
    }
    case OpenMode::kReadExclusive: {
      int descriptor = ::open(existingPath(path, nameCase).c_str(), O_RDONLY | O_CLOEXEC);
      if (descriptor < 0) return File();
      struct stat info;
      if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
          ::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor);
        return File();
      }
      std::FILE* stream = ::fdopen(descriptor, "rb");
      if (stream == nullptr) ::close(descriptor);
      return File(stream, false);
    }
  }
  return File();
}

File File::fromMemory(std::span<const std::uint8_t> bytes) {
  File file;
  // fmemopen wants at least one byte of storage; the size given limits what is read.
  file.memory_.assign(bytes.begin(), bytes.end());
  file.memory_.push_back(0);
  std::FILE* stream = ::fmemopen(file.memory_.data(), bytes.size() == 0 ? 1 : bytes.size(), "rb");
  if (stream != nullptr && bytes.empty()) std::fgetc(stream);  // positions at the end
  file.stream_ = stream;
  return file;
}

std::size_t File::read(void* destination, std::size_t count) {
  if (stream_ == nullptr) return 0;
  return ::fread_unlocked(destination, 1, count, stream_);
}

int File::readByte() { return stream_ == nullptr ? -1 : ::getc_unlocked(stream_); }

bool File::atEnd() const { return stream_ == nullptr || std::feof(stream_) != 0; }

bool File::failed() const { return stream_ == nullptr || std::ferror(stream_) != 0; }

bool File::write(const void* source, std::size_t count) {
  if (stream_ == nullptr) return false;
  if (count == 0) return true;
  return ::fwrite_unlocked(source, 1, count, stream_) == count;
}

bool File::seek(std::int64_t offset) {
  return stream_ != nullptr && ::fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0;
}

bool File::seekRelative(std::int64_t offset) {
  return stream_ != nullptr && ::fseeko(stream_, static_cast<off_t>(offset), SEEK_CUR) == 0;
}

std::int64_t File::tell() { return stream_ == nullptr ? -1 : ::ftello(stream_); }

std::int64_t File::size() {
  if (stream_ == nullptr) return -1;
  if (!memory_.empty()) return static_cast<std::int64_t>(memory_.size() - 1);
  std::fflush(stream_);
  struct stat info;
  if (::fstat(::fileno(stream_), &info) != 0) return -1;
  return static_cast<std::int64_t>(info.st_size);
}

bool File::flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

bool File::syncData() { return flush() && ::fdatasync(::fileno(stream_)) == 0; }

bool File::lockExclusive() {
  if (stream_ == nullptr || !memory_.empty()) return false;
  while (::flock(::fileno(stream_), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

bool File::truncate(std::int64_t size) {
  if (stream_ == nullptr || !memory_.empty() || std::fflush(stream_) != 0) return false;
  return ::ftruncate(::fileno(stream_), static_cast<off_t>(size)) == 0;
}

bool File::close() {
  if (stream_ == nullptr) return true;
  bool ok = std::ferror(stream_) == 0;
  if (written_) crashPoint();
  ok = (std::fclose(stream_) == 0) && ok;
  stream_ = nullptr;
  return ok;
}

// ---- Directories ----------------------------------------------------------------------

std::vector<std::string> listFiles(std::string_view directory, std::string_view mask) {
  std::vector<std::string> names;
  std::string resolved = directory.empty() ? std::string(".") : resolveExistingPath(directory);
  DIR* handle = ::opendir(resolved.c_str());
  if (handle == nullptr) return names;
  if (resolved.back() != '/') resolved += '/';
  while (dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (!maskMatches(mask, name)) continue;
    struct stat info;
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

bool makeDirectory(std::string_view path) {
  crashPoint();
  std::string native = pathForCreation(path);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  return ::mkdir(native.c_str(), 0777) == 0 || directoryExists(native);
}

bool removeFile(std::string_view path, NameCase nameCase) {
  crashPoint();
  return ::unlink(existingPath(path, nameCase).c_str()) == 0;
}

bool renameReplacing(std::string_view from, std::string_view to) {
  crashPoint();
  return ::rename(resolveExistingPath(from).c_str(), pathForCreation(to).c_str()) == 0;
}

bool renameNoReplace(std::string_view from, std::string_view to) {
  crashPoint();
  std::string source = resolveExistingPath(from);
  std::string target = pathForCreation(to);
  if (fileExists(target) || directoryExists(target)) return false;
  // A hard link fails when the target exists, so it never replaces a file that appears
  // meanwhile; where links are not supported, the check above has to do.
  if (::link(source.c_str(), target.c_str()) == 0) {
    ::unlink(source.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  return ::rename(source.c_str(), target.c_str()) == 0;
}

// ---- Environment and clock --------------------------------------------------------------

std::optional<std::string> environmentValue(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::int64_t clockHundredths() {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 100 + now.tv_nsec / 10'000'000;
}

std::int64_t secondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::tm localTime(std::int64_t seconds) {
  std::time_t value = static_cast<std::time_t>(seconds);
  std::tm result{};
  ::localtime_r(&value, &result);
  return result;
}

std::int64_t fromLocalTime(std::tm time) { return static_cast<std::int64_t>(std::mktime(&time)); }

// ---- Console --------------------------------------------------------------------------

bool standardOutputIsUtf8Terminal() {
  if (::isatty(STDOUT_FILENO) == 0) return false;
  const char* locale = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    locale = std::getenv(name);
    if (locale != nullptr && *locale != '\0') break;
  }
  if (locale == nullptr) return false;
  std::string folded;
  for (const char* c = locale; *c != '\0'; ++c) {
    if (*c != '-') folded += foldAscii(*c);
  }
  return folded.find("utf8") != std::string::npos;
}

void writeStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void flushStandardOutput() { std::fflush(stdout); }

// ---- Processes --------------------------------------------------------------------------

int runProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<std::string> nativeArgv = argv;
  nativeArgv[0] =
      argv[0].find_first_of("\\/") == std::string::npos ? argv[0] : resolveExistingPath(argv[0]);
  bool searchPath = nativeArgv[0].find('/') == std::string::npos;
  return spawnAndWait(nativeArgv[0].c_str(), nativeArgv, searchPath);
}

long currentProcessId() { return static_cast<long>(::getpid()); }

bool processExists(long processId) {
  if (processId <= 0) return false;
  return ::kill(static_cast<pid_t>(processId), 0) == 0 || errno == EPERM;
}

int runShellCommand(std::string_view commandLine) {
  std::vector<std::string> argv = {"/bin/sh", "-c", std::string(commandLine)};
  return spawnAndWait("/bin/sh", argv, false);
}

}  // namespace platform
