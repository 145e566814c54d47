/*
 * Checks reading and whole-file writing against a real temporary directory, including names that
 * differ only in letter case. The write test is one sequence over the same directory: each step
 * relies on the files left by the one before, and the closing directory listing covers them all.
 */
#include "sievix/services/file_io.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::TempDir;

TEST(ReadWholeFile, TellsAMissingFileFromAReadOne) {
  TempDir dir;
  // The length is given because the second byte is NUL, which would otherwise end the string after
  // one byte.
  testing_support::writeFile(dir / "DATA.BIN", std::string("a\0\x1A\xFF", 4));
  testing_support::writeFile(dir / "EMPTY", "");
  testing_support::makeDirectories(dir / "sub");
  struct Case {
    const char* name;
    const char* file;
    FileRead result;
    std::vector<std::uint8_t> bytes;
  };
  const Case cases[] = {
      {"every byte of a file", "DATA.BIN", FileRead::kOk, {'a', 0x00, 0x1A, 0xFF}},
      {"a name in other letter case", "data.bin", FileRead::kOk, {'a', 0x00, 0x1A, 0xFF}},
      {"an empty file", "EMPTY", FileRead::kOk, {}},
      {"no file of the name", "NONE", FileRead::kMissing, {}},
      {"a directory is no file", "sub", FileRead::kMissing, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled beforehand, so the cases that expect no bytes also prove that the old content is
    // dropped.
    std::vector<std::uint8_t> bytes = {'o', 'l', 'd'};
    EXPECT_EQ(readWholeFile(dir / c.file, bytes), c.result);
    EXPECT_EQ(bytes, c.bytes);
  }
}

TEST(FileWrite, FilesAreReplacedAndCreatedWhole) {
  TempDir dir;
  std::string path = dir / "FILTER.TXT";
  std::string temporary = dir / "FILTER.TXT.TMP";
  testing_support::writeFile(dir / "filter.txt", "alt\n");
  // The file is found in its own letter case and replaced there.
  EXPECT_EQ(replaceFileWhole(path, temporary, "neu\n"), FileWrite::kWritten);
  // The exact listing shows three things at once: the temporary file is gone, no second FILTER.TXT
  // was made, and the old spelling of the name survived.
  EXPECT_EQ(testing_support::listDirectory(dir.path()), std::vector<std::string>{"filter.txt"});
  EXPECT_EQ(testing_support::readFile(dir / "filter.txt"), "neu\n");

  EXPECT_EQ(createFileWhole(dir / "FILTER.txt", dir / "SVXTXT.NEW", "x"), FileWrite::kExists);
  EXPECT_EQ(createFileWhole(dir / "TEXT", dir / "SVXTXT.NEW", "x"), FileWrite::kWritten);
  EXPECT_EQ(testing_support::readFile(dir / "TEXT"), "x");

  // A directory in the place of the temporary file makes its creation fail, so the error comes
  // before the target is touched.
  testing_support::makeDirectories(temporary);
  EXPECT_EQ(replaceFileWhole(dir / "filter.txt", temporary, "x"), FileWrite::kNotCreated);
  // The temporary path is freed again so that the next failure comes from the target: the file can
  // be created, but not renamed over a directory.
  std::filesystem::remove(temporary);
  testing_support::makeDirectories(dir / "sub");
  EXPECT_EQ(replaceFileWhole(dir / "sub", temporary, "x"), FileWrite::kNotWritten);
  EXPECT_EQ(testing_support::listDirectory(dir.path()),
            (std::vector<std::string>{"TEXT", "filter.txt", "sub"}));
}

}  // namespace
}  // namespace sievix
