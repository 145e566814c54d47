// Win32 implementation of the platform layer, for the Windows console programs.
//
// Names and texts cross into Windows through the wide (…W) functions, converted from and to
// code page 437, the code page of every text these programs read and write: a file name
// written in sievix.cfg or a filter file means the same file whatever ANSI code page the
// system runs with. A name on the disk that code page 437 cannot spell is left out of
// directory listings (it could not be opened again by the name the listing gave).
//
// Windows matches names without regard to letter case itself, so names are used as
// written. Files are opened with CreateFileW, whose handles are never inherited by programs
// the process starts, and kept as descriptors of the C runtime; reads and writes go
// through the File's own buffer, as on POSIX. Where POSIX and Windows differ on an open
// file (Windows replaces none and keeps the name of a deleted one while it is open), the
// files held with kReadExclusive are let go at that point (see releaseHold).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/platform.h"
#include "platform/system.h"
#include "platform/windows_command_line.h"

namespace platform {

const char kNativeSeparator = '\\';

namespace {

constexpr UINT kCodePage = 437;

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

// Other programs may read, write, rename and delete a file while it is open here, as they
// may on POSIX; only the exclusive open shares nothing.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE createFile(std::string_view path, DWORD access, DWORD share, DWORD disposition,
                  DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return ::CreateFileW(nativeWide(path).c_str(), access, share, nullptr, disposition, flags,
                       nullptr);
}

// What tells one file from another: the volume and the file's number on it.
struct FileIdentity {
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  DWORD links = 0;
  bool operator==(const FileIdentity& other) const {
    return volume == other.volume && indexHigh == other.indexHigh && indexLow == other.indexLow;
  }
};

std::optional<FileIdentity> identityOf(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!::GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh,
                      information.nFileIndexLow, information.nNumberOfLinks};
}

// Looked up without any access to the file's data, so that a file held exclusively can be
// looked at too.
std::optional<FileIdentity> identityOf(std::string_view path) {
  HANDLE handle = createFile(path, 0, kShareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FileIdentity> identity = identityOf(handle);
  ::CloseHandle(handle);
  return identity;
}

// The files this process holds with kReadExclusive, by descriptor. Windows neither
// replaces nor frees the name of a file that is open; where POSIX would replace or remove
// such a file under the hold, the hold is let go first (releaseHold).
std::vector<int>& heldDescriptors() {
  static std::vector<int> descriptors;
  return descriptors;
}

void holdStarted(int descriptor) { heldDescriptors().push_back(descriptor); }

void holdEnded(int descriptor) { std::erase(heldDescriptors(), descriptor); }

std::optional<int> heldDescriptorOf(std::string_view path) {
  if (heldDescriptors().empty()) return std::nullopt;
  std::optional<FileIdentity> named = identityOf(path);
  if (!named) return std::nullopt;
  for (int descriptor : heldDescriptors()) {
    std::optional<FileIdentity> held =
        identityOf(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
    if (held && *held == *named) return descriptor;
  }
  return std::nullopt;
}

// Closes the file under a held descriptor; the descriptor stays valid until the File is
// closed and reads nothing more (it then stands for the null device).
void releaseHold(int descriptor) {
  holdEnded(descriptor);
  int nothing = ::_wopen(L"NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (nothing < 0) return;
  ::_dup2(nothing, descriptor);
  ::_close(nothing);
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

// ---- Test hooks -------------------------------------------------------------------------

// Windows has no signal that stops a process until it is continued: the pause hook does
// nothing here, and the tests that need it run on POSIX only.
void stopProcessForTest() {}

// A crash ends the process with the exit value that a process killed by SIGKILL has on
// POSIX (137), so that the same tests judge both builds.
void killProcessForTest() { ::TerminateProcess(::GetCurrentProcess(), 128 + 9); }

namespace {

void (*noteWriter)() = nullptr;

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* /*exception*/) {
  if (noteWriter != nullptr) noteWriter();
  return EXCEPTION_CONTINUE_SEARCH;
}

void onAbort(int /*signal*/) {
  if (noteWriter != nullptr) noteWriter();
}

}  // namespace

void installCrashHandler(void (*writeNote)()) {
  noteWriter = writeNote;
  ::SetUnhandledExceptionFilter(onUnhandledException);
  std::signal(SIGABRT, onAbort);
}

void systemOverwrite(std::intptr_t handle, const char* bytes, std::size_t count) {
  int descriptor = descriptorOf(handle);
  if (::_lseeki64(descriptor, 0, SEEK_SET) != 0) return;
  if (::_write(descriptor, bytes, static_cast<unsigned>(count)) == static_cast<int>(count)) {
    static_cast<void>(::_chsize_s(descriptor, static_cast<long long>(count)));
  }
}

// ---- Paths ----------------------------------------------------------------------------

bool isAbsolutePath(std::string_view path) {
  if (!path.empty() && isPathSeparator(path[0])) return true;
  bool drive = path.size() >= 3 && path[1] == ':' &&
               ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  return drive && isPathSeparator(path[2]);
}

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

namespace {

// Opens the file and hands its handle to the C runtime, whose descriptor the File keeps;
// -1 when either fails.
int openDescriptor(std::string_view path, DWORD access, DWORD share, DWORD disposition, int flags,
                   bool changes) {
  if (changes) fileSystemChange();
  HANDLE handle = createFile(path, access, share, disposition);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY);
  if (descriptor < 0) ::CloseHandle(handle);
  return descriptor;
}

HANDLE handleOf(int descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)); }

bool lockWholeFile(int descriptor, DWORD flags) {
  OVERLAPPED from{};
  return ::LockFileEx(handleOf(descriptor), LOCKFILE_EXCLUSIVE_LOCK | flags, 0, MAXDWORD, MAXDWORD,
                      &from) != 0;
}

}  // namespace

std::int64_t systemRead(std::intptr_t handle, char* destination, std::size_t count) {
  return ::_read(descriptorOf(handle), destination, static_cast<unsigned>(count));
}

std::int64_t systemWrite(std::intptr_t handle, const char* source, std::size_t count) {
  // One call writes at most 1 GiB: _write takes the count as an unsigned int and answers
  // with an int.
  constexpr std::size_t kLargestWrite = 1U << 30;
  fileSystemChange();
  return ::_write(descriptorOf(handle), source,
                  static_cast<unsigned>(std::min(count, kLargestWrite)));
}

std::int64_t systemSeek(std::intptr_t handle, std::int64_t offset, SeekFrom from) {
  const int origin = from == SeekFrom::kStart ? SEEK_SET : SEEK_CUR;
  return ::_lseeki64(descriptorOf(handle), offset, origin);
}

std::int64_t systemSize(std::intptr_t handle) {
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(handleOf(descriptorOf(handle)), &size)) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool systemSyncData(std::intptr_t handle) {
  return ::FlushFileBuffers(handleOf(descriptorOf(handle))) != 0;
}

bool systemTruncate(std::intptr_t handle, std::int64_t size) {
  fileSystemChange();
  return ::_chsize_s(descriptorOf(handle), size) == 0;
}

bool systemClose(std::intptr_t handle) {
  holdEnded(descriptorOf(handle));
  return ::_close(descriptorOf(handle)) == 0;
}

File File::open(std::string_view path, OpenMode mode, NameCase /*nameCase*/) {
  constexpr DWORD kRead = GENERIC_READ;
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  switch (mode) {
    case OpenMode::kRead:
      return File(openDescriptor(path, kRead, kShareAll, OPEN_EXISTING, _O_RDONLY, false));
    case OpenMode::kReadWrite:
      return File(openDescriptor(path, kReadWrite, kShareAll, OPEN_EXISTING, _O_RDWR, false));
    case OpenMode::kAppend:
      return File(
          openDescriptor(path, kReadWrite, kShareAll, OPEN_ALWAYS, _O_RDWR | _O_APPEND, true));
    case OpenMode::kUpdate:
      return File(openDescriptor(path, kReadWrite, kShareAll, OPEN_ALWAYS, _O_RDWR, true));
    case OpenMode::kCreate:
      return File(openDescriptor(path, kReadWrite, kShareAll, CREATE_ALWAYS, _O_RDWR, true));
    case OpenMode::kCreateNew:
      return File(openDescriptor(path, kReadWrite, kShareAll, CREATE_NEW, _O_RDWR, true));
    case OpenMode::kReadExclusive:
      // Shared with nobody for reading or writing: the open fails while any other process
      // has the file open (a mailer still writing it, whatever it shares), and nobody opens
      // it meanwhile. Renaming and deleting stay allowed, so that the copy can take the
      // packet's place while it is held. The open takes the file that the name names at
      // that moment, so no later check of the name is needed.
      {
        File held(openDescriptor(path, kRead, FILE_SHARE_DELETE, OPEN_EXISTING, _O_RDONLY, false));
        if (held.isOpen()) holdStarted(descriptorOf(held.handle_));
        return held;
      }
  }
  return File();
}

// The whole-file lock is a byte-range lock over every byte the file may ever have. Unlike
// the advisory locks of POSIX it is binding: while one run holds it, another process can
// neither read nor write the file (the runs that take it only append under it).
bool File::lockExclusive() {
  return handle_ != kNoHandle && lockWholeFile(descriptorOf(handle_), 0);
}

bool File::tryLockExclusive() {
  return handle_ != kNoHandle && lockWholeFile(descriptorOf(handle_), LOCKFILE_FAIL_IMMEDIATELY);
}

bool File::isNamed(std::string_view path, NameCase /*nameCase*/) const {
  if (handle_ == kNoHandle) return false;
  std::optional<FileIdentity> held = identityOf(handleOf(descriptorOf(handle_)));
  std::optional<FileIdentity> named = identityOf(path);
  return held && named && *held == *named;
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

std::optional<std::int64_t> fileModificationTime(std::string_view path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!::GetFileAttributesExW(nativeWide(path).c_str(), GetFileExInfoStandard, &data)) {
    return std::nullopt;
  }
  // 100-nanosecond steps since 1 January 1601.
  constexpr std::int64_t kStepsFrom1601To1970 = 116'444'736'000'000'000;
  const std::int64_t steps =
      (static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  return (steps - kStepsFrom1601To1970) * 100;
}

bool makeDirectory(std::string_view path) {
  fileSystemChange();
  std::wstring native = withoutTrailingSeparators(nativeWide(path));
  return ::CreateDirectoryW(native.c_str(), nullptr) != 0 ||
         isDirectoryAttribute(::GetFileAttributesW(native.c_str()));
}

bool removeFile(std::string_view path, NameCase /*nameCase*/) {
  std::wstring native = nativeWide(path);
  std::optional<int> held = heldDescriptorOf(path);
  fileSystemChange();
  if (!::DeleteFileW(native.c_str())) return false;
  // A file held here is only marked for deletion; it goes, name and all, when the hold
  // ends, which it does now, as the file's name is gone on POSIX at once.
  if (held) releaseHold(*held);
  return true;
}

bool renameReplacing(std::string_view from, std::string_view to) {
  std::wstring source = nativeWide(from);
  std::wstring target = nativeWide(to);
  constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  fileSystemChange();
  if (::MoveFileExW(source.c_str(), target.c_str(), kFlags)) return true;
  // Windows replaces no file that is open, not even one this process holds. A packet held
  // until its copy takes its place is let go just before: the copy then replaces it in one
  // step, as on POSIX. (Should another program open the packet in between, the rename fails
  // and the copy is not published.)
  std::optional<int> held = heldDescriptorOf(to);
  if (!held) return false;
  releaseHold(*held);
  fileSystemChange();
  return ::MoveFileExW(source.c_str(), target.c_str(), kFlags) != 0;
}

bool syncDirectory(std::string_view /*directory*/) { return true; }

bool renameNoReplace(std::string_view from, std::string_view to) {
  std::wstring source = nativeWide(from);
  std::wstring target = nativeWide(to);
  if (renameFallbackForTest() && !isFileAttribute(::GetFileAttributesW(target.c_str()))) {
    // The way of a file system without an atomic rename (see platform.h): a second name,
    // then the old one removed. Where no link can be made (FAT, or a file held open here),
    // the rename below does it in one step all the same.
    fileSystemChange();
    if (::CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) {
      std::optional<int> held = heldDescriptorOf(from);
      fileSystemChange();
      // A file held here keeps its old name until the hold ends: it ends now, as the old
      // name is gone at once on POSIX.
      if (::DeleteFileW(source.c_str()) && held) releaseHold(*held);
      return true;
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) return false;
  }
  fileSystemChange();
  // Without MOVEFILE_REPLACE_EXISTING Windows renames in one step and fails when the target
  // exists.
  return ::MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

bool sameFile(std::string_view a, std::string_view b, NameCase /*nameCase*/) {
  std::optional<FileIdentity> first = identityOf(a);
  std::optional<FileIdentity> second = identityOf(b);
  return first && second && *first == *second;
}

int fileNameCount(std::string_view path, NameCase /*nameCase*/) {
  std::optional<FileIdentity> identity = identityOf(path);
  return identity ? static_cast<int>(identity->links) : 0;
}

std::string absolutePath(std::string_view path) {
  std::wstring native = nativeWide(path);
  DWORD length = ::GetFullPathNameW(native.c_str(), 0, nullptr, nullptr);
  if (length == 0) return toNativePath(path);
  std::wstring full(length, L'\0');
  length = ::GetFullPathNameW(native.c_str(), length, full.data(), nullptr);
  full.resize(length);
  return fromWide(full);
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

std::tm localTime(std::int64_t seconds) {
  __time64_t value = seconds;
  std::tm result{};
  ::_localtime64_s(&result, &value);
  return result;
}

std::int64_t fromLocalTime(std::tm time) { return static_cast<std::int64_t>(::_mktime64(&time)); }

void sleepMilliseconds(int milliseconds) { ::Sleep(static_cast<DWORD>(std::max(milliseconds, 0))); }

// ---- Console --------------------------------------------------------------------------

bool standardOutputIsUtf8Terminal() { return false; }

void writeStandardOutput(std::string_view bytes) {
  prepareStandardOutput();
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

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

int lastSystemError() { return static_cast<int>(::GetLastError()); }

void clearSystemError() { ::SetLastError(ERROR_SUCCESS); }

ErrorKind errorKind(int error) {
  switch (static_cast<DWORD>(error)) {
    case ERROR_SUCCESS:
      return ErrorKind::kNone;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return ErrorKind::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return ErrorKind::kAccessDenied;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrorKind::kExists;
    case ERROR_DIRECTORY:
      return ErrorKind::kNotDirectory;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrorKind::kDiskFull;
    case ERROR_WRITE_PROTECT:
      return ErrorKind::kReadOnly;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ErrorKind::kNameTooLong;
    default:
      return ErrorKind::kOther;
  }
}

}  // namespace platform
