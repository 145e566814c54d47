/*
 * Runs confinedPath over a table of file names, each with a user directory, a home directory and
 * the expected path. The rows fix these rules: a relative name is joined to the user directory, an
 * absolute one comes back as written if it lies in either directory, and a name with a parent step
 * or a drive letter is refused.
 */
#include "sievix/filter/confined_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace sievix {
namespace {

TEST(ConfinedPath, NamesStayInTheUserOrHomeDirectory) {
  struct Case {
    const char* name;
    std::string file;
    std::string userDirectory;
    std::string homeDirectory;
    // nullopt stands for a refused name.
    std::optional<std::string> expected;
  };
  const std::string user = "/srv/sievix/otto";
  // The home directory is the parent of the user directory, so a name can lie in home and outside
  // user. The row with /srv/sievix2/x shares these leading characters and must still be refused,
  // which a bare prefix comparison would miss.
  const std::string home = "/srv/sievix";
  const Case cases[] = {
      {"relative name", "liste.txt", user, home, user + "/liste.txt"},
      {"relative name below", "sub\\liste.txt", user, home, user + "/sub\\liste.txt"},
      {"directory with its separator", "liste.txt", user + "/", home, user + "/liste.txt"},
      {"a single dot stays", "./a/./b", user, home, user + "/./a/./b"},
      {"empty name is the directory", "", user, home, user + "/"},
      {"dots inside a name", "a..b", user, home, user + "/a..b"},
      {"parent", "../liste.txt", user, home, std::nullopt},
      {"parent with backslash", "..\\liste.txt", user, home, std::nullopt},
      {"parent further down", "sub/../../x", user, home, std::nullopt},
      {"parent at the end", "sub/..", user, home, std::nullopt},
      {"three dots", ".../x", user, home, std::nullopt},
      {"drive letter", "C:\\liste.txt", user, home, std::nullopt},
      {"drive-relative name", "c:liste.txt", user, home, std::nullopt},
      {"absolute in the user directory", user + "/liste.txt", user, home, user + "/liste.txt"},
      {"absolute in the home directory", "/srv/sievix/areas.lst", user, home,
       "/srv/sievix/areas.lst"},
      {"absolute with backslashes and other case", "\\SRV\\Sievix\\areas.lst", user, home,
       "\\SRV\\Sievix\\areas.lst"},
      {"absolute elsewhere", "/etc/passwd", user, home, std::nullopt},
      {"a longer directory name is elsewhere", "/srv/sievix2/x", user, home, std::nullopt},
      {"the directory itself", "/srv/sievix/", user, home, std::nullopt},
      {"a network path", "\\\\server\\share\\x", user, home, std::nullopt},
      {"absolute with parent inside", "/srv/sievix/otto/../../../etc/x", user, home, std::nullopt},
      {"no home directory", "/x", user, "", std::nullopt},
      {"no user directory", "liste.txt", "", home, "liste.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_EQ lets the remaining rows run after a mismatch.
    EXPECT_EQ(confinedPath(c.file, c.userDirectory, c.homeDirectory), c.expected);
  }
}

}  // namespace
}  // namespace sievix
