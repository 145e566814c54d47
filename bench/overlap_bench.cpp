// overlap_bench: starts pairs of Sievix runs at the same moment over the same packets and
// counts what became of every message.
//
//   overlap_bench <sievix> [--pairs N] [--packets P] [--messages M] [--maxmsgs K]
//                 [--two-homes] [--scratch DIR]
//
// Each round writes P packets of M echomails (each with a MSGID of its own) from the
// configured point to the system into a fresh home, starts two runs at once (both
// released by one pipe, so that they start together), then a third run, as the next
// batch would, and takes a census of the packet directory: messages lost, messages doubled,
// temporary files left. With --two-homes the second run has a home of its own whose
// packet directory is the first home's (the home lock does not order them; only the
// packets' own locks do). Defaults: 100 pairs, 50 packets of 50 messages, no MAXMSGS.
// Exit status 0 when nothing was lost, doubled or left over; 1 otherwise; 2 on usage errors.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/packet_builder.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Address4D;

struct Options {
  std::string sievix;
  int pairs = 100;
  int packets = 50;
  int messages = 50;
  int maxMessages = 0;
  bool twoHomes = false;
  std::string scratch;
};

struct Totals {
  long lost = 0;
  long doubled = 0;
  int roundsLosing = 0;
  int roundsDoubling = 0;
  long leftovers = 0;
  std::map<int, int> exitCodes;  // exit code → runs
};

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void makeHome(const fs::path& home, const Options& options) {
  fs::create_directories(home / "netmail");
  std::string config =
      "LOGFILE = sievix.log\r\nPKTDIR = in\\\r\nNMDIR = netmail\\,2\r\nAKA = 2:246/500\r\n"
      "USER = 2:246/500.1, geheim, p1\\, Hans Muster\r\nQUIET = ON\r\n";
  if (options.maxMessages > 0)
    config += "MAXMSGS = " + std::to_string(options.maxMessages) + "\r\n";
  writeFile(home / "sievix.cfg", config);
}

std::string packetOf(int packet, int messages) {
  const Address4D point{2, 246, 500, 1};
  const Address4D system{2, 246, 500, 0};
  std::string bytes =
      testing_support::packetHeader(testing_support::HeaderVariant::kType2Plus, point, system);
  for (int i = 0; i < messages; ++i) {
    testing_support::TestMessage message;
    message.text = "AREA:FIDO.GER\r\x01MSGID: 2:246/500.1 " + std::to_string(packet * 10000 + i) +
                   "\rText " + std::to_string(i) + "\r";
    bytes += testing_support::packedMessage(message);
  }
  return bytes + testing_support::packetEnd();
}

// Forks a child that waits for the start signal (the pipe's write end closed by all), then
// runs Sievix in `home`.
pid_t startWaiting(const Options& options, const fs::path& home, const int startSignal[2]) {
  pid_t child = ::fork();
  if (child != 0) return child;
  ::close(startSignal[1]);
  char go;
  static_cast<void>(::read(startSignal[0], &go, 1));
  int devNull = ::open("/dev/null", O_WRONLY);
  ::dup2(devNull, 1);
  ::dup2(devNull, 2);
  if (::chdir(home.c_str()) != 0) ::_exit(126);
  ::setenv("SIEVIX", (home.string() + "/").c_str(), 1);
  ::unsetenv("PKTDIR");
  ::unsetenv("PKTEXT");
  ::execl(options.sievix.c_str(), options.sievix.c_str(), static_cast<char*>(nullptr));
  ::_exit(127);
}

int waitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// One round: the pair, then the next run, then the census.
void round(const Options& options, const fs::path& directory, Totals& totals) {
  const fs::path first = directory / "first";
  const fs::path second = options.twoHomes ? directory / "second" : first;
  makeHome(first, options);
  fs::create_directories(first / "in");
  for (int packet = 0; packet < options.packets; ++packet) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", 0xA0000 + packet);
    writeFile(first / "in" / name, packetOf(packet, options.messages));
  }
  if (options.twoHomes) {
    makeHome(second, options);
    fs::create_directory_symlink(first / "in", second / "in");
  }
  int start[2];
  if (::pipe(start) != 0) std::exit(2);
  pid_t a = startWaiting(options, first, start);
  pid_t b = startWaiting(options, second, start);
  ::close(start[0]);
  ::close(start[1]);  // both go
  totals.exitCodes[waitFor(a)] += 1;
  totals.exitCodes[waitFor(b)] += 1;
  int go[2];
  if (::pipe(go) != 0) std::exit(2);
  pid_t next = startWaiting(options, first, go);
  ::close(go[0]);
  ::close(go[1]);
  waitFor(next);

  std::map<std::string, int> counts;
  long leftovers = 0;
  for (const auto& entry : fs::directory_iterator(first / "in")) {
    std::string name = entry.path().filename().string();
    std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "PKT") {
      for (const std::string& msgid : testing_support::msgidsOf(readFile(entry.path()))) {
        counts[msgid] += 1;
      }
    } else if (extension != "BAD") {
      leftovers += 1;
    }
  }
  for (const fs::path& home : {first, second}) {
    for (const auto& entry : fs::directory_iterator(home)) {
      std::string name = entry.path().filename().string();
      if (name.ends_with(".TMP") || name.ends_with(".cpy")) leftovers += 1;
    }
  }
  long lost = 0;
  long doubled = 0;
  for (int packet = 0; packet < options.packets; ++packet) {
    for (int i = 0; i < options.messages; ++i) {
      auto found = counts.find("2:246/500.1 " + std::to_string(packet * 10000 + i));
      if (found == counts.end()) {
        lost += 1;
      } else {
        doubled += found->second - 1;
      }
    }
  }
  totals.lost += lost;
  totals.doubled += doubled;
  totals.roundsLosing += lost > 0 ? 1 : 0;
  totals.roundsDoubling += doubled > 0 ? 1 : 0;
  totals.leftovers += leftovers;
}

bool parse(int argc, char** argv, Options& options) {
  if (argc < 2) return false;
  options.sievix = fs::absolute(argv[1]).string();
  for (int i = 2; i < argc; ++i) {
    std::string argument = argv[i];
    auto value = [&](int& target) {
      if (i + 1 >= argc) return false;
      target = std::atoi(argv[++i]);
      return true;
    };
    if (argument == "--pairs" && value(options.pairs)) continue;
    if (argument == "--packets" && value(options.packets)) continue;
    if (argument == "--messages" && value(options.messages)) continue;
    if (argument == "--maxmsgs" && value(options.maxMessages)) continue;
    if (argument == "--two-homes") {
      options.twoHomes = true;
      continue;
    }
    if (argument == "--scratch" && i + 1 < argc) {
      options.scratch = argv[++i];
      continue;
    }
    return false;
  }
  return options.pairs > 0 && options.packets > 0 && options.messages > 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: overlap_bench <sievix> [--pairs N] [--packets P] [--messages M] "
                 "[--maxmsgs K] [--two-homes] [--scratch DIR]\n");
    return 2;
  }
  fs::path base = options.scratch.empty() ? fs::temp_directory_path() : fs::path(options.scratch);
  std::string pattern = (base / "overlap-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 2;
  const fs::path scratch = pattern;
  Totals totals;
  for (int pair = 0; pair < options.pairs; ++pair) {
    fs::path directory = scratch / std::to_string(pair);
    round(options, directory, totals);
    fs::remove_all(directory);
  }
  fs::remove_all(scratch);
  std::printf("%d pairs (%s), %d packets of %d messages, MAXMSGS %d\n", options.pairs,
              options.twoHomes ? "two homes, one packet directory" : "one home", options.packets,
              options.messages, options.maxMessages);
  std::printf("  lost: %ld messages in %d rounds\n", totals.lost, totals.roundsLosing);
  std::printf("  doubled: %ld messages in %d rounds\n", totals.doubled, totals.roundsDoubling);
  std::printf("  temporary files left after the next run: %ld\n", totals.leftovers);
  std::printf("  exit codes of the paired runs:");
  for (const auto& [code, count] : totals.exitCodes) std::printf(" %d x%d", code, count);
  std::printf("\n");
  return totals.lost == 0 && totals.doubled == 0 && totals.leftovers == 0 ? 0 : 1;
}
