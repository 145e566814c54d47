// plain_copy: copies files through a user-space buffer (read, then write), the way a
// program that looks at the bytes must move them.
//
//   plain_copy FILE... DIRECTORY   copies the files into the directory
//   plain_copy --replace FILE...   writes each file beside itself and renames the copy over
//                                  it: the physical floor of what Sievix does to a packet,
//                                  which the benchmark measures Sievix against
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

bool writeAll(int descriptor, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(descriptor, data, size);
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool copyFile(const std::string& from, const std::string& to, std::vector<char>& buffer) {
  int in = ::open(from.c_str(), O_RDONLY);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  bool ok = out >= 0;
  ssize_t got = 0;
  while (ok && (got = ::read(in, buffer.data(), buffer.size())) > 0) {
    ok = writeAll(out, buffer.data(), static_cast<std::size_t>(got));
  }
  ok = ok && got == 0;
  ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  return ok;
}

}  // namespace

// Each file is read, written beside itself and renamed over itself.
int replaceFiles(int argc, char** argv, std::vector<char>& buffer) {
  for (int i = 2; i < argc; ++i) {
    std::string from = argv[i];
    std::string beside = from + ".tmp";
    if (!copyFile(from, beside, buffer) || ::rename(beside.c_str(), from.c_str()) != 0) {
      std::fprintf(stderr, "plain_copy: cannot replace %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: plain_copy FILE... DIRECTORY | plain_copy --replace FILE...\n");
    return 2;
  }
  if (std::string(argv[1]) == "--replace") {
    std::vector<char> buffer(kBufferSize);
    return replaceFiles(argc, argv, buffer);
  }
  std::string directory = argv[argc - 1];
  std::vector<char> buffer(kBufferSize);
  for (int i = 1; i < argc - 1; ++i) {
    std::string from = argv[i];
    std::string name = from.substr(from.find_last_of('/') + 1);
    if (!copyFile(from, directory + "/" + name, buffer)) {
      std::fprintf(stderr, "plain_copy: cannot copy %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
