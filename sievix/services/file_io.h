// Whole files of the services: a file read in one piece, and a file written whole beside
// its place and only then renamed into it, so that a full disk or a killed run leaves the
// previous file as it was and a reader never sees half of the new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {

enum class FileRead {
  kOk,
  kMissing,     // no file of the name
  kUnreadable,  // the file exists but could not be read
};

// The whole content of a file.
[[nodiscard]] FileRead readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

enum class FileWrite {
  kWritten,
  kNotCreated,  // the (temporary) file could not be created
  kNotWritten,  // writing or renaming failed (a full disk, for instance)
  kExists,      // createFileWhole: a file of the name exists
};

// Writes `bytes` whole into `temporaryPath` (created anew), puts them on the disk and renames
// the file over `path` (an existing file of `path` in other letter case is the one
// replaced). On failure the temporary file is removed and `path` is as it was.
[[nodiscard]] FileWrite replaceFileWhole(const std::string& path, const std::string& temporaryPath,
                                         std::string_view bytes);

// replaceFileWhole for a text file that people write and read as CP437 (TextReader with
// kCp437OrUtf8): `cp437` is written in the encoding the file at `path` has, so that a file
// written in UTF-8 (with its byte-order mark, if it had one) stays UTF-8; a new file is
// CP437.
[[nodiscard]] FileWrite replaceTextFileWhole(const std::string& path,
                                             const std::string& temporaryPath,
                                             std::string_view cp437);

// Writes `bytes` whole into `temporaryPath` and gives it the name `path`, which must not
// exist in any letter case. On failure nothing is left behind.
[[nodiscard]] FileWrite createFileWhole(const std::string& path, const std::string& temporaryPath,
                                        std::string_view bytes);

}  // namespace sievix
