/*
 * Builds the whole nodelist in memory, then writes it with one call; a failed open, write or close
 * ends in one message on stderr and kExitFailed.
 */
#include "tools/corpus_nodelist.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "tools/corpus_packets.h"
#include "tools/corpus_zone.h"

namespace corpus {

int writeBenchNodelist(const std::string& path) {
  Random rng(20261216);
  std::string text = ";A FidoNet Nodelist for the benchmark -- Day number 350 : 00000\r\n";
  text += "Zone,2,Europe,Somewhere,Zone_Coordinator,-Unpublished-,300,CM,IBN\r\n";
  // Starts at 1 for the Zone line; the leading comment line and the closing 0x1A are not counted.
  long lines = 1;
  for (std::uint16_t net : kNets) {
    text += "Host," + std::to_string(net) + ",Net_" + std::to_string(net) +
            ",City,Host_Sysop,-Unpublished-,300,CM,IBN\r\n";
    ++lines;
    for (int node = 1; node < 3000; ++node) {
      if (node % 10 == 0) continue;
      static constexpr std::string_view kStatus[] = {"Down", "Hold", "Pvt"};
      // An empty keyword leaves the line starting with a comma, the form of an ordinary node.
      std::string_view keyword = rng.percent(5) ? rng.pick(kStatus) : std::string_view();
      text += std::string(keyword) + "," + std::to_string(node) + ",Box_" + std::to_string(node) +
              ",City,Sysop_" + std::to_string(node) + ",-Unpublished-,300,CM,XA,V34,IBN\r\n";
      ++lines;
    }
  }
  text += "\x1A";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first so that it runs even after a short write; buffered bytes may fail only
  // here.
  if (file != nullptr) written = std::fclose(file) == 0 && written;
  if (!written) {
    std::fprintf(stderr, "ftn_corpus: cannot write %s\n", path.c_str());
    return kExitFailed;
  }
  std::printf("ftn_corpus: nodelist of %ld lines\n", lines);
  return kExitOk;
}

}  // namespace corpus
