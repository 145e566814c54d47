// Measures Knotix on a nodelist of the size of the full FidoNet nodelist (about 30,000
// node lines in six zones) and the lookup in the index it writes: the time of one compile
// run, and of 100,000 lookups of random addresses, half of them listed.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/nodelist_index.h"
#include "knotix/knotix.h"
#include "platform/platform.h"

namespace {

constexpr int kLookups = 100'000;
constexpr int kCompileRuns = 5;

struct Generated {
  // The complete nodelist file: comment lines, node lines and the closing end-of-file character.
  std::string text;
  // One address per node line, in file order, so that timeLookups can draw addresses known to be
  // in the list.
  std::vector<ftn::FtnAddress> listed;
  // Node lines only; the ";" lines are not counted.
  long lines = 0;
};

// One node line with the fields and flags real lines carry.
std::string nodeLine(std::string_view keyword, int number, std::mt19937& random) {
  static const char* const kFlags[] = {"CM,IBN", "CM,XA,V34,IBN,ITN", "MO,IBN:24555",
                                       "XA,V32B,V42B",
                                       "CM,IBN,IFC,INA:binkp.example.net,PING,U,ENC"};
  char line[200];
  // The keyword is a string_view without a guaranteed terminating zero, hence the explicit length.
  // An empty keyword gives a line that starts with the comma, such as ",3,Some_BBS_3,...".
  std::snprintf(line, sizeof line,
                "%.*s,%d,Some_BBS_%d,Some_City,Sysop_Name_%u,-Unpublished-,300,%s\r\n",
                static_cast<int>(keyword.size()), keyword.data(), number, number,
                static_cast<unsigned>(random() % 1000), kFlags[random() % 5]);
  return line;
}

std::string_view nodeKeyword(std::mt19937& random) {
  // Each of the four keywords comes up in one of 20 draws on average; the other 16 values leave
  // the field empty.
  switch (random() % 20) {
    case 0:
      return "Pvt";
    case 1:
      return "Hold";
    case 2:
      return "Down";
    case 3:
      return "Hub";
    default:
      return "";
  }
}

// Six zones of 5 regions of 8 nets of 120 nodes: 6 x 5 x 8 x 121 + 6 x 6 lines.
Generated generateNodelist() {
  // A fixed seed, so that repeated runs of one build measure the same list.
  std::mt19937 random(20240502);
  Generated out;
  out.text = ";A FidoNet Nodelist for a benchmark -- Day number 123 : 00000\r\n;A\r\n";
  // Appends the line and its address together, which keeps text, listed and lines in step.
  // `number` is what the line shows; zone, net and node are the address that follows from its
  // place in the list.
  auto add = [&](std::string_view keyword, int number, std::uint16_t zone, std::uint16_t net,
                 std::uint16_t node) {
    out.text += nodeLine(keyword, number, random);
    out.listed.push_back({zone, net, node, 0});
    ++out.lines;
  };
  for (std::uint16_t zone = 1; zone <= 6; ++zone) {
    out.text += ";S Zone ";
    out.text += std::to_string(zone);
    out.text += "\r\n";
    add("Zone", zone, zone, zone, 0);
    for (int region = 0; region < 5; ++region) {
      // Zone 2, region 3 gives 23, and its host 4 gives net 234. Regions thus span 10 to 64 and
      // hosts 100 to 647, so no number is used twice as a net.
      const auto regionNumber = static_cast<std::uint16_t>(zone * 10 + region);
      add("Region", regionNumber, zone, regionNumber, 0);
      for (int host = 0; host < 8; ++host) {
        const auto net = static_cast<std::uint16_t>(regionNumber * 10 + host);
        add("Host", net, zone, net, 0);
        for (std::uint16_t node = 1; node <= 120; ++node) {
          // Steps of 3 give nodes 3 to 360 with gaps between them; timeLookups relies on these
          // gaps for its unlisted addresses.
          add(nodeKeyword(random), node * 3, zone, net, static_cast<std::uint16_t>(node * 3));
        }
      }
    }
  }
  out.text += ";S End\r\n\x1A";
  return out;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

bool writeText(const std::string& path, const std::string& text) {
  platform::File file = platform::File::open(path, platform::OpenMode::kCreate);
  return file.write(text) && file.close();
}

// Listed addresses and, as often, addresses next to them that are not listed (a node
// number between the listed ones, or a net of no zone).
void timeLookups(const std::vector<ftn::FtnAddress>& listed) {
  std::mt19937 random(7);
  std::vector<std::string> addresses;
  for (int i = 0; i < kLookups; ++i) {
    ftn::FtnAddress address = listed[random() % listed.size()];
    // Listed nodes are multiples of 3, 0 included, so adding 1 (3 becomes 4) always misses.
    if (i % 2 == 1) address.node = static_cast<std::uint16_t>(address.node + 1);
    // These indexes (9, 19, ...) are odd as well, so the even half stays listed. 9999 lies above
    // the highest generated net, 647.
    if (i % 10 == 9) address.net = 9999;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%u/%u.0", unsigned{address.zone}, unsigned{address.net},
                  unsigned{address.node});
    addresses.emplace_back(text);
  }
  ftn::NodelistCache cache;
  long found = 0;
  // The address texts are built before the clock starts, so formatting is not measured; the first
  // use of the new cache is.
  const auto start = std::chrono::steady_clock::now();
  for (const std::string& address : addresses) {
    int flags = 0;
    if (ftn::nodelistLookup(cache, "knotix.dat", address, flags) == ftn::NodeLookup::kListed)
      ++found;
  }
  const double elapsed = millisecondsSince(start);
  std::printf("\nlookups: %d in %.1f ms, %.2f us each (%ld listed, %ld expected)\n", kLookups,
              elapsed, elapsed * 1000.0 / kLookups, found, static_cast<long>(kLookups / 2));
}

}  // namespace

int main() {
  std::error_code error;
  // Relative names are used from here on, so the scratch directory must become the current one
  // before anything is written. A name already taken ends the run, since create_directory then
  // returns false.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path(error) /
      ("knotix_bench_" + std::to_string(std::random_device{}() % 1000000));
  const std::filesystem::path previous = std::filesystem::current_path(error);
  if (!std::filesystem::create_directory(directory, error)) return 1;
  std::filesystem::current_path(directory, error);

  const Generated nodelist = generateNodelist();
  if (!writeText("NODELIST.123", nodelist.text) ||
      !writeText("knotix.cfg", "NODELIST=NODELIST.*\r\n")) {
    return 1;
  }
  // Larger than a real run in milliseconds, so the first run replaces it. The minimum is kept
  // because other load on the machine can only lengthen a run.
  double best = 1e9;
  for (int run = 0; run < kCompileRuns; ++run) {
    const auto start = std::chrono::steady_clock::now();
    if (knotix::runKnotix(knotix::KnotixOptions{}) != knotix::kExitOk) return 1;
    const double elapsed = millisecondsSince(start);
    best = elapsed < best ? elapsed : best;
  }
  std::printf(
      "\n\ncompile: %ld node lines (%zu bytes) in %.1f ms (best of %d runs), index %lld bytes\n",
      nodelist.lines, nodelist.text.size(), best, kCompileRuns,
      static_cast<long long>(platform::fileSize("knotix.dat")));
  // Needs the knotix.dat left in the current directory by the compile runs.
  timeLookups(nodelist.listed);

  // Leaves the directory before deleting it, as some systems refuse to remove the current
  // directory of a process.
  std::filesystem::current_path(previous, error);
  std::filesystem::remove_all(directory, error);
  return 0;
}
