// peak_rss: runs a program, waits for it, and reports its wall-clock time and the peak
// resident memory the kernel recorded for it.
//
//   peak_rss [-o REPORT] PROGRAM [ARGUMENTS...]
//
// The report is one line, "elapsed_s=1.234 user_s=0.910 system_s=0.200 maxrss_kb=5678
// exit=0", written to REPORT (replacing it) or else to standard error, so that the
// program's own output stays apart. The exit value is the program's: its exit code, 128 +
// the signal that ended it, or 127 when it could not be started.
//
// The benchmark uses it instead of an external time(1), which a sysop's system may lack.
// It is a POSIX tool (fork, execvp, wait4); the figures are what getrusage reports, with
// ru_maxrss in kilobytes as Linux counts it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNotStarted = 127;
constexpr int kSignalBase = 128;

struct Outcome {
  double elapsedSeconds = 0;
  double userSeconds = 0;    // processor time in the program itself
  double systemSeconds = 0;  // processor time in the kernel on its behalf
  long maxRssKilobytes = 0;
  int exitValue = kExitNotStarted;
};

double seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double monotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int exitValueOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return kSignalBase + WTERMSIG(status);
  return kExitNotStarted;
}

// Starts argv[0] with its arguments and waits for it. In the child nothing but exec and
// _exit runs: the parent's buffered output must not be written twice.
Outcome runAndMeasure(char** argv) {
  Outcome outcome;
  const double start = monotonicSeconds();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "peak_rss: cannot start %s: %s\n", argv[0], std::strerror(errno));
    return outcome;
  }
  if (child == 0) {
    execvp(argv[0], argv);
    std::fprintf(stderr, "peak_rss: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(kExitNotStarted);
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) return outcome;
  }
  outcome.elapsedSeconds = monotonicSeconds() - start;
  outcome.userSeconds = seconds(usage.ru_utime);
  outcome.systemSeconds = seconds(usage.ru_stime);
  outcome.maxRssKilobytes = usage.ru_maxrss;
  outcome.exitValue = exitValueOf(status);
  return outcome;
}

bool writeReport(const char* path, const Outcome& outcome) {
  std::FILE* out = path != nullptr ? std::fopen(path, "w") : stderr;
  if (out == nullptr) {
    std::fprintf(stderr, "peak_rss: cannot write %s\n", path);
    return false;
  }
  std::fprintf(out, "elapsed_s=%.3f user_s=%.3f system_s=%.3f maxrss_kb=%ld exit=%d\n",
               outcome.elapsedSeconds, outcome.userSeconds, outcome.systemSeconds,
               outcome.maxRssKilobytes, outcome.exitValue);
  return out == stderr || std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const char* reportPath = nullptr;
  if (argc > 2 && std::string_view(argv[1]) == "-o") {
    reportPath = argv[2];
    first = 3;
  }
  if (first >= argc) {
    std::fprintf(stderr, "usage: peak_rss [-o REPORT] PROGRAM [ARGUMENTS...]\n");
    return kExitUsage;
  }
  std::fflush(nullptr);
  const Outcome outcome = runAndMeasure(argv + first);
  if (!writeReport(reportPath, outcome)) return kExitUsage;
  return outcome.exitValue;
}
