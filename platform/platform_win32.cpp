// Win32 implementation of the platform layer, for the Windows console programs.
//
// Names and texts cross into Windows through the wide (…W) functions, converted from and to
// code page 437, the code page of every text these programs read and write: a file name
// written in sievix.cfg or a filter file means the same file whatever ANSI code page the
// system runs with. A name on the disk that code page 437 cannot spell is left out of
// directory listings (it could not be opened again by the name the listing gave).
//
// Windows matches names without regard to letter case itself, so names are used as
// written. Files are opened with CreateFileW and handed to the C runtime as binary streams;
// their handles are never inherited by programs the process starts.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/windows_command_line.h"

namespace platform {

const char kNativeSeparator = '\\';

namespace {

constexpr std::size_t kStreamBufferSize = 64 * 1024;
constexpr UINT kCodePage = 437;

// Crash testing, as on POSIX: with SIEVIX_CRASH_TEST_STEP=n the process ends itself at the
// n-th change it makes to the file system, with the exit value a process killed by SIGKILL
// has there (137), so that the same tests judge both builds.
void crashPoint() {
  static long remaining = [] {
    const char* value = std::getenv("SIEVIX_CRASH_TEST_STEP");
    return value == nullptr ? -1L : std::atol(value);
  }();
  if (remaining < 0) return;
  if (--remaining == 0) {
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), 128 + 9);
  }
}

std::wstring toWide(std::string_view text) {
  if (text.empty()) return {};
  int length =
      ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(kCodePage, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
  return wide;
}

// The text in code page 437; nothing when a character has no exact counterpart there.
std::optional<std::string> fromWideExact(std::wstring_view wide) {
  if (wide.empty()) return std::string();
  BOOL usedDefault = FALSE;
  int length =
      ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &usedDefault);
  if (length <= 0 || usedDefault) return std::nullopt;
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide.data(), static_cast<int>(wide.size()),
                        text.data(), length, nullptr, nullptr);
  return text;
}

// The text in code page 437, with '?' for what it cannot spell (for texts that are shown).
std::string fromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  int length = ::WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()),
                                     nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(kCodePage, 0, wide.data(), static_cast<int>(wide.size()), text.data(),
                        length, nullptr, nullptr);
  return text;
}

std::wstring nativeWide(std::string_view path) { return toWide(toNativePath(path)); }

DWORD attributesOf(std::string_view path) { return ::GetFileAttributesW(nativeWide(path).c_str()); }

bool isDirectoryAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFileAttribute(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

HANDLE handleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

// Hands an open handle to the C runtime as a binary stream; the handle is closed when that
// fails.
std::FILE* streamOf(HANDLE handle, int flags, const char* mode) {
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) {
    ::CloseHandle(handle);
    return nullptr;
  }
  std::FILE* stream = ::_fdopen(descriptor, mode);
  if (stream == nullptr) ::_close(descriptor);
  return stream;
}

// Other programs may read, write, rename and delete a file while it is open here, as they
// may on POSIX; only the exclusive open shares nothing.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE createFile(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return ::CreateFileW(nativeWide(path).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
}

// The directory part of a native path without its trailing separators ("C:\" keeps its
// own).
std::wstring withoutTrailingSeparators(std::wstring path) {
  while (path.size() > 1 && (path.back() == L'\\' || path.back() == L'/') &&
         !(path.size() == 3 && path[1] == L':')) {
    path.pop_back();
  }
  return path;
}

int waitForProcess(const PROCESS_INFORMATION& process) {
  ::CloseHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD exitCode = 0;
  BOOL known = ::GetExitCodeProcess(process.hProcess, &exitCode);
  ::CloseHandle(process.hProcess);
  return known ? static_cast<int>(exitCode) : -1;
}

// Starts `application` with the command line and waits for it. The standard handles are
// passed on; the files this process has open are not (their handles are not inheritable).
int startAndWait(const std::wstring& application, const std::string& commandLine) {
  std::wstring line = toWide(commandLine);
  line.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::fflush(nullptr);
  if (!::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return -1;
  }
  return waitForProcess(process);
}

bool endsWithNoCase(std::wstring_view text, std::wstring_view suffix) {
  if (text.size() < suffix.size()) return false;
  return ::CompareStringOrdinal(text.data() + text.size() - suffix.size(),
                                static_cast<int>(suffix.size()), suffix.data(),
                                static_cast<int>(suffix.size()), TRUE) == CSTR_EQUAL;
}

// The program file that CreateProcess would start for `program`: a path as given, a bare
// name looked up in the program's directory, the current directory and PATH, with ".exe"
// added when the name has no extension. Empty when there is none.
std::wstring programFile(std::string_view program) {
  std::wstring name = nativeWide(program);
  std::vector<wchar_t> found(MAX_PATH);
  for (;;) {
    DWORD length = ::SearchPathW(nullptr, name.c_str(), L".exe", static_cast<DWORD>(found.size()),
                                 found.data(), nullptr);
    if (length == 0) return {};
    if (length < found.size()) return std::wstring(found.data(), length);
    found.resize(length + 1);
  }
}

UINT originalConsoleCodePage = 0;

void restoreConsoleCodePage() {
  if (originalConsoleCodePage != 0) ::SetConsoleOutputCP(originalConsoleCodePage);
}

// The console shows the bytes as code page 437; into a file or a pipe they go as they are.
// Either way "\n" stays one byte, as in the log.
void prepareStandardOutput() {
  static const bool prepared = [] {
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
    DWORD mode = 0;
    HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (output != INVALID_HANDLE_VALUE && ::GetConsoleMode(output, &mode)) {
      UINT current = ::GetConsoleOutputCP();
      if (current != kCodePage && ::SetConsoleOutputCP(kCodePage)) {
        originalConsoleCodePage = current;
        std::atexit(restoreConsoleCodePage);
      }
    }
    return true;
  }();
  (void)prepared;
}

}  // namespace

// ---- Paths ----------------------------------------------------------------------------

std::string toNativePath(std::string_view path) {
  std::string native(path);
  std::replace(native.begin(), native.end(), '/', '\\');
  return native;
}

std::string resolveExistingPath(std::string_view path) { return toNativePath(path); }

std::string currentDirectory() {
  DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return ".";
  std::wstring directory(length, L'\0');
  length = ::GetCurrentDirectoryW(length, directory.data());
  directory.resize(length);
  return fromWide(directory);
}

std::vector<std::string> programArguments(int argc, char** argv) {
  std::vector<std::string> arguments;
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
  }
  for (int i = 0; i < count; ++i) arguments.push_back(fromWide(wide[i]));
  ::LocalFree(wide);
  // As on DOS, the program's own path is that of its file, however it was started.
  std::vector<wchar_t> module(MAX_PATH);
  DWORD length = 0;
  while ((length = ::GetModuleFileNameW(nullptr, module.data(),
                                        static_cast<DWORD>(module.size()))) == module.size()) {
    module.resize(module.size() * 2);
  }
  if (length > 0 && !arguments.empty()) {
    arguments[0] = fromWide(std::wstring_view(module.data(), length));
  }
  return arguments;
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

File File::open(std::string_view path, OpenMode mode, NameCase /*nameCase*/) {
  constexpr DWORD kRead = GENERIC_READ;
  constexpr DWORD kWrite = GENERIC_WRITE;
  switch (mode) {
    case OpenMode::kRead:
      return File(streamOf(createFile(path, kRead, kShareAll, OPEN_EXISTING), _O_RDONLY, "rb"),
                  false);
    case OpenMode::kReadExclusive:
      // Shared with nobody: the open fails while any other process has the file open (a
      // mailer still writing it), and nobody else can open it meanwhile.
      return File(streamOf(createFile(path, kRead, 0, OPEN_EXISTING), _O_RDONLY, "rb"), false);
    case OpenMode::kReadWrite:
      return File(streamOf(createFile(path, kRead | kWrite, kShareAll, OPEN_EXISTING), 0, "r+b"),
                  true);
    case OpenMode::kAppend:
      crashPoint();
      return File(
          streamOf(createFile(path, kRead | kWrite, kShareAll, OPEN_ALWAYS), _O_APPEND, "ab"),
          true);
    case OpenMode::kCreate:
      crashPoint();
      return File(streamOf(createFile(path, kRead | kWrite, kShareAll, CREATE_ALWAYS), 0, "wb"),
                  true);
    case OpenMode::kCreateNew:
      crashPoint();
      return File(streamOf(createFile(path, kRead | kWrite, kShareAll, CREATE_NEW), 0, "wb"), true);
  }
  return File();
}

File File::fromMemory(std::span<const std::uint8_t> bytes) {
  // The runtime has no stream over memory: the bytes go into a temporary file that Windows
  // deletes when it is closed.
  File file;
  std::vector<wchar_t> directory(MAX_PATH + 1);
  std::vector<wchar_t> name(MAX_PATH + 1);
  if (::GetTempPathW(static_cast<DWORD>(directory.size()), directory.data()) == 0 ||
      ::GetTempFileNameW(directory.data(), L"svx", 0, name.data()) == 0) {
    return file;
  }
  HANDLE handle =
      ::CreateFileW(name.data(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  std::FILE* stream = streamOf(handle, 0, "w+b");
  if (stream == nullptr) {
    ::DeleteFileW(name.data());
    return file;
  }
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::rewind(stream);
  file.memory_.assign(bytes.begin(), bytes.end());
  file.memory_.push_back(0);
  file.stream_ = stream;
  return file;
}

std::size_t File::read(void* destination, std::size_t count) {
  if (stream_ == nullptr) return 0;
  return std::fread(destination, 1, count, stream_);
}

int File::readByte() { return stream_ == nullptr ? -1 : std::getc(stream_); }

bool File::atEnd() const { return stream_ == nullptr || std::feof(stream_) != 0; }

bool File::failed() const { return stream_ == nullptr || std::ferror(stream_) != 0; }

bool File::write(const void* source, std::size_t count) {
  if (stream_ == nullptr) return false;
  if (count == 0) return true;
  return std::fwrite(source, 1, count, stream_) == count;
}

bool File::seek(std::int64_t offset) {
  return stream_ != nullptr && ::_fseeki64(stream_, offset, SEEK_SET) == 0;
}

bool File::seekRelative(std::int64_t offset) {
  return stream_ != nullptr && ::_fseeki64(stream_, offset, SEEK_CUR) == 0;
}

std::int64_t File::tell() { return stream_ == nullptr ? -1 : ::_ftelli64(stream_); }

std::int64_t File::size() {
  if (stream_ == nullptr) return -1;
  if (!memory_.empty()) return static_cast<std::int64_t>(memory_.size() - 1);
  std::fflush(stream_);
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handleOf(stream_), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool File::flush() { return stream_ != nullptr && std::fflush(stream_) == 0; }

bool File::syncData() { return flush() && ::FlushFileBuffers(handleOf(stream_)) != 0; }

bool File::lockExclusive() {
  if (stream_ == nullptr || !memory_.empty()) return false;
  // The whole file, as far as it may ever grow; LockFileEx waits until it is granted.
  OVERLAPPED from{};
  return ::LockFileEx(handleOf(stream_), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from) !=
         0;
}

bool File::truncate(std::int64_t size) {
  if (stream_ == nullptr || !memory_.empty() || std::fflush(stream_) != 0) return false;
  return ::_chsize_s(::_fileno(stream_), size) == 0;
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
  // Windows is asked for every name and the mask is matched here: its own matching also
  // takes a name whose generated short name (8.3 alias) fits, so "*.PKT" would find
  // "0001ABCD.PKTX" there.
  std::vector<std::string> names;
  std::wstring pattern = directory.empty() ? L"." : nativeWide(directory);
  if (pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry;
  HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      continue;
    }
    std::optional<std::string> name = fromWideExact(entry.cFileName);
    if (name && maskMatches(mask, *name)) names.push_back(std::move(*name));
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

bool fileExists(std::string_view path, NameCase /*nameCase*/) {
  return isFileAttribute(attributesOf(path));
}

bool directoryExists(std::string_view path) {
  return isDirectoryAttribute(
      ::GetFileAttributesW(withoutTrailingSeparators(nativeWide(path)).c_str()));
}

std::int64_t fileSize(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(nativeWide(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool makeDirectory(std::string_view path) {
  crashPoint();
  std::wstring native = withoutTrailingSeparators(nativeWide(path));
  return ::CreateDirectoryW(native.c_str(), nullptr) != 0 ||
         isDirectoryAttribute(::GetFileAttributesW(native.c_str()));
}

bool removeFile(std::string_view path, NameCase /*nameCase*/) {
  crashPoint();
  return ::DeleteFileW(nativeWide(path).c_str()) != 0;
}

bool renameReplacing(std::string_view from, std::string_view to) {
  crashPoint();
  return ::MoveFileExW(nativeWide(from).c_str(), nativeWide(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool renameNoReplace(std::string_view from, std::string_view to) {
  crashPoint();
  // Without MOVEFILE_REPLACE_EXISTING Windows renames in one step and fails when the target
  // exists.
  return ::MoveFileExW(nativeWide(from).c_str(), nativeWide(to).c_str(), MOVEFILE_WRITE_THROUGH) !=
         0;
}

// ---- Environment and clock --------------------------------------------------------------

std::optional<std::string> environmentValue(std::string_view name) {
  std::wstring wideName = toWide(name);
  DWORD length = ::GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(length, L'\0');
  length = ::GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
  value.resize(length);
  return fromWide(value);
}

std::int64_t clockHundredths() { return static_cast<std::int64_t>(::GetTickCount64() / 10); }

std::int64_t secondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

std::tm localTime(std::int64_t seconds) {
  __time64_t value = seconds;
  std::tm result{};
  ::_localtime64_s(&result, &value);
  return result;
}

std::int64_t fromLocalTime(std::tm time) { return static_cast<std::int64_t>(::_mktime64(&time)); }

// ---- Console --------------------------------------------------------------------------

bool standardOutputIsUtf8Terminal() { return false; }

void writeStandardOutput(std::string_view bytes) {
  prepareStandardOutput();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void flushStandardOutput() { std::fflush(stdout); }

// ---- Processes --------------------------------------------------------------------------

long currentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

bool processExists(long processId) {
  if (processId <= 0) return false;
  HANDLE process =
      ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(processId));
  if (process == nullptr) return ::GetLastError() == ERROR_ACCESS_DENIED;
  DWORD exitCode = 0;
  bool running = ::GetExitCodeProcess(process, &exitCode) && exitCode == STILL_ACTIVE;
  ::CloseHandle(process);
  return running;
}

int runProgram(const std::vector<std::string>& argv) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::wstring application = programFile(argv[0]);
  // Windows would start a batch file through cmd.exe, which reads the arguments as a
  // command line of its own ('&', '|', '%'); a program started here never goes through
  // the command interpreter, so batch files are started as "cmd /c NAME.BAT" instead.
  if (application.empty() || endsWithNoCase(application, L".bat") ||
      endsWithNoCase(application, L".cmd")) {
    return -1;
  }
  std::vector<std::string> nativeArgv = argv;
  nativeArgv[0] = toNativePath(argv[0]);
  std::optional<std::string> commandLine = windowsCommandLine(nativeArgv);
  if (!commandLine) return -1;
  return startAndWait(application, *commandLine);
}

int runShellCommand(std::string_view commandLine) {
  std::optional<std::string> interpreter = environmentValue("ComSpec");
  std::wstring application =
      programFile(interpreter && !interpreter->empty() ? *interpreter : "cmd.exe");
  if (application.empty()) return -1;
  // /s: the text between the outer quotes is taken as it is; /d: no AutoRun commands.
  return startAndWait(application, "cmd.exe /d /s /c \"" + std::string(commandLine) + "\"");
}

}  // namespace platform
