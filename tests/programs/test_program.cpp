// A program for the end-to-end tests of starting programs and of exclusive opening. Its
// first argument says what it does:
//   exit N                    ends with the exit value N
//   args FILE ARGUMENT...     writes every argument, as its runtime received it, on a
//                             line of its own into FILE, and ends with 0
//   hold FILE READY RELEASE   opens FILE for appending as an ordinary program does (a
//                             mailer still writing a packet), creates READY, and keeps
//                             FILE open until RELEASE exists (at most 60 seconds)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

bool exists(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  std::fclose(file);
  return true;
}

int writeArguments(int argc, char** argv) {
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) return 2;
  for (int i = 3; i < argc; ++i) std::fprintf(out, "%s\n", argv[i]);
  return std::fclose(out) == 0 ? 0 : 2;
}

int hold(const char* path, const char* ready, const char* release) {
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) return 2;
  std::FILE* signal = std::fopen(ready, "wb");
  if (signal == nullptr) return 2;
  std::fclose(signal);
  for (int i = 0; i < 6000 && !exists(release); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::fclose(file);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "exit" && argc == 3) return std::atoi(argv[2]);
  if (command == "args" && argc >= 3) return writeArguments(argc, argv);
  if (command == "hold" && argc == 5) return hold(argv[2], argv[3], argv[4]);
  std::fprintf(stderr,
               "usage: sievix_test_program exit N | args FILE ... | hold FILE READY RELEASE\n");
  return 2;
}
