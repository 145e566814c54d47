/*
 * Pins the exact text made from single arguments and from whole argument vectors. The expected
 * strings are compared as they are; no program is started and nothing is split back.
 */
#include "platform/windows_command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

TEST(WindowsCommandLine, ArgumentsAreQuotedAsTheRuntimeSplitsThem) {
  struct Case {
    const char* name;
    std::string argument;
    std::string expected;
  };
  // In the case with two backslashes before a quote, the count of 2 gives 2 * 2 + 1 = 5
  // backslashes and then the quote.
  const Case cases[] = {
      {"plain word", "abc", "abc"},
      {"path with backslashes", R"(C:\FIDO\IN\)", R"(C:\FIDO\IN\)"},
      {"empty argument", "", R"("")"},
      {"blank", "a b", R"("a b")"},
      {"tab", "a\tb", "\"a\tb\""},
      {"quote", R"(a"b)", R"("a\"b")"},
      {"backslashes inside quotes stay single", R"(C:\My Files\x)", R"("C:\My Files\x")"},
      {"trailing backslash doubled before the closing quote", R"(C:\My Files\)",
       R"("C:\My Files\\")"},
      {"backslashes before a quote doubled, quote escaped", R"(a\\"b)", R"("a\\\\\"b")"},
      {"shell characters are plain text", "&|<>%^", "&|<>%^"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(platform::quoteWindowsArgument(c.argument), c.expected);
  }
}

TEST(WindowsCommandLine, ProgramNameIsQuotedOnlyForBlanksAndNeverHoldsAQuote) {
  // The empty argument must appear as a pair of quotes, else the arguments behind it would move up
  // by one place.
  EXPECT_EQ(platform::windowsCommandLine({R"(C:\TOOLS\ANSWER.EXE)", "/Q", "", "a b"}),
            std::optional<std::string>(R"(C:\TOOLS\ANSWER.EXE /Q "" "a b")"));
  EXPECT_EQ(platform::windowsCommandLine({R"(C:\Program Files\x\ A.EXE)"}),
            std::optional<std::string>(R"("C:\Program Files\x\ A.EXE")"));
  EXPECT_EQ(platform::windowsCommandLine({R"(A"B.EXE)", "x"}), std::nullopt);
  // Without a program name there is no command line at all, not an empty one.
  EXPECT_EQ(platform::windowsCommandLine({}), std::nullopt);
}

}  // namespace
