// The parts of the platform layer that are the same on every system (the File's are in
// file.cpp).
#include "platform/platform.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system.h"

namespace platform {

// ---- Names ----------------------------------------------------------------------------

char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (foldAscii(a[i]) != foldAscii(b[i])) return false;
  }
  return true;
}

bool isPathSeparator(char c) { return c == '\\' || c == '/'; }

bool maskMatches(std::string_view mask, std::string_view name) {
  // A trailing ".*" also matches a name without any dot, as the DOS file search does.
  if (mask.size() >= 2 && mask.substr(mask.size() - 2) == ".*" &&
      name.find('.') == std::string_view::npos) {
    mask.remove_suffix(2);
  }
  std::size_t m = 0, n = 0, starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || foldAscii(mask[m]) == foldAscii(name[n]))) {
      ++m;
      ++n;
    } else if (m < mask.size() && mask[m] == '*') {
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// ---- Test hooks -----------------------------------------------------------------------

namespace {

// The test hooks (see platform.h), read once.
struct TestHooks {
  long crashStep = -1;
  long pauseStep = -1;
  bool renameFallback = false;
  long changes = 0;  // changes to the file system so far
};

long stepFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? -1L : std::atol(value);
}

TestHooks& testHooks() {
  static TestHooks hooks = [] {
    TestHooks read;
    read.crashStep = stepFromEnvironment("SIEVIX_CRASH_TEST_STEP");
    read.pauseStep = stepFromEnvironment("SIEVIX_PAUSE_TEST_STEP");
    read.renameFallback = stepFromEnvironment("SIEVIX_RENAME_TEST_FALLBACK") == 1;
    return read;
  }();
  return hooks;
}

}  // namespace

void fileSystemChange() {
  TestHooks& hooks = testHooks();
  if (hooks.crashStep <= 0 && hooks.pauseStep <= 0) return;
  hooks.changes += 1;
  if (hooks.changes == hooks.pauseStep) {
    std::fflush(stdout);
    stopProcessForTest();
  }
  if (hooks.changes == hooks.crashStep) {
    std::fflush(stdout);
    killProcessForTest();
  }
}

bool renameFallbackForTest() { return testHooks().renameFallback; }

// ---- Crash notes ------------------------------------------------------------------------

namespace {

// The note is set outside a signal handler and read inside one: the length is cleared
// before the bytes change and set after, so a handler sees the old note, the new one or
// none, never half of one.
struct CrashNote {
  std::intptr_t handle = -1;
  char bytes[kMaxCrashNote];
  volatile std::sig_atomic_t length = 0;
};

CrashNote& crashNote() {
  static CrashNote note;
  return note;
}

void writeNoteForCrash() {
  CrashNote& note = crashNote();
  std::size_t length = static_cast<std::size_t>(note.length);
  if (length > 0 && note.handle >= 0) systemOverwrite(note.handle, note.bytes, length);
}

}  // namespace

void setCrashNote(const File& file, std::string_view bytes) {
  static const bool installed = [] {
    installCrashHandler(&writeNoteForCrash);
    return true;
  }();
  static_cast<void>(installed);
  CrashNote& note = crashNote();
  note.length = 0;
  if (bytes.size() > kMaxCrashNote || !file.isOpen()) return;
  note.handle = file.handle();
  if (!bytes.empty()) std::memcpy(note.bytes, bytes.data(), bytes.size());
  note.length = static_cast<std::sig_atomic_t>(bytes.size());
}

void writeCrashNote() { writeNoteForCrash(); }

// ---- Clock and console ------------------------------------------------------------------

std::int64_t secondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

void flushStandardOutput() { std::fflush(stdout); }

}  // namespace platform
