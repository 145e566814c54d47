// The throughput corpus: type 2+ packets of a few hundred kilobytes, echomail in dozens
// of areas and some netmail, message sizes from about 200 bytes to 60 KB with most
// messages small. The same seed gives the same bytes; memory stays at one packet buffer
// whatever the corpus size.
#pragma once

#include <cstdint>
#include <string>

#include "common/address.h"

namespace corpus {

struct BenchOptions {
  std::string directory;
  std::uint64_t megabytes = 100;
  std::uint64_t messages = 200000;
  std::uint64_t seed = 1;
  ftn::FtnAddress from{2, 2426, 1000, 7};
  ftn::FtnAddress to{2, 2426, 1000, 0};
};

// Writes packets into options.directory (created when missing) until both the megabytes
// and the messages are reached; the exit code of ftn_corpus.
[[nodiscard]] int writeBenchCorpus(const BenchOptions& options);

}  // namespace corpus
