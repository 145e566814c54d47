// The parts of the platform layer that are the same on every system (the File's are in
// file.cpp).
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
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

// ---- Clock and console ------------------------------------------------------------------

std::int64_t secondsSinceEpoch() { return static_cast<std::int64_t>(std::time(nullptr)); }

void flushStandardOutput() { std::fflush(stdout); }

}  // namespace platform
