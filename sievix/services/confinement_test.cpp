/*
 * Checks the path rules through tables of names with their expected results, and one call without
 * a user directory. The paths are plain text and no directory is created for them, since only
 * return values are compared. Each table entry runs under a trace, so that a failure tells which
 * case it was.
 */
#include "sievix/services/confinement.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sievix {
namespace {

TEST(ConfinedPath, InsideUserOrHomeDirectoryOnly) {
  // One directory ends with a separator and the other does not, so both ways of writing a
  // directory go through the comparison.
  const std::string user = "/fido/users/hans/";
  const std::string home = "/fido/sievix";
  struct Case {
    const char* name;
    const char* file;
    // nullopt means refused. An accepted absolute name is expected back exactly as written, letter
    // case and backslashes included.
    std::optional<std::string> expected;
  };
  // "/fido/sievixalt/x.txt" fails at its 13th character, where the base "/fido/sievix/" has '/'
  // and the name has 'a'.
  const Case cases[] = {
      {"a plain name lies in the user directory", "antwort.txt", "/fido/users/hans/antwort.txt"},
      {"a subdirectory of the user directory", "texte\\antwort.txt",
       "/fido/users/hans/texte\\antwort.txt"},
      {"absolute inside the user directory", "/fido/users/hans/liste.txt",
       "/fido/users/hans/liste.txt"},
      {"absolute inside the home directory, other case and separators",
       "\\FIDO\\Sievix\\texte\\x.txt", "\\FIDO\\Sievix\\texte\\x.txt"},
      {"absolute elsewhere", "/etc/passwd", std::nullopt},
      {"a directory that only begins like the home directory", "/fido/sievixalt/x.txt",
       std::nullopt},
      {"the user directory itself is no file", "/fido/users/hans/", std::nullopt},
      {"'..' climbing out", "../otto/antwort.txt", std::nullopt},
      {"'..' with backslashes", "texte\\..\\..\\otto\\x.txt", std::nullopt},
      {"'..' inside an absolute path", "/fido/users/hans/../otto/x.txt", std::nullopt},
      {"three dots", ".../x.txt", std::nullopt},
      {"a network path", "\\\\server\\share\\x", std::nullopt},
      {"a drive letter", "C:\\AUTOEXEC.BAT", std::nullopt},
      {"a drive letter without separator", "d:antwort.txt", std::nullopt},
      {"an empty name", "", std::nullopt},
      {"dots in a name are no '..' component", "a..b.txt", "/fido/users/hans/a..b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(confinedPath(c.file, user, home), c.expected);
  }
}

TEST(ConfinedPath, WithoutUserDirectoryTheHomeDirectoryServes) {
  // The directory comes without a closing separator, so the join has to add one.
  EXPECT_EQ(confinedPath("x.txt", "", "/fido/sievix"),
            std::optional<std::string>("/fido/sievix/x.txt"));
}

TEST(PathComponents, SplitAtEverySeparatorEmptyOnesIncluded) {
  struct Case {
    const char* path;
    std::vector<std::string_view> components;
  };
  const Case cases[] = {
      {"", {""}},
      {"x.txt", {"x.txt"}},
      {"a//b/", {"a", "", "b", ""}},
      {"\\\\server\\share", {"", "", "server", "share"}},
      {"texte\\..\\x.txt", {"texte", "..", "x.txt"}},
      {"/fido/a..b", {"", "fido", "a..b"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // string_view compares by content, so the expected views need not point into c.path.
    EXPECT_EQ(pathComponents(c.path), c.components);
  }
}

}  // namespace
}  // namespace sievix
