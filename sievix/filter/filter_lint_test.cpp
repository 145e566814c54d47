/*
 * Checks both lint functions with tables of small filter files and the exact findings expected for
 * each. Rule cases go through the real parser first, so they also depend on how it sorts lines and
 * terms; byte cases go straight to the lint function. Findings are flattened to strings, so one
 * comparison covers line number, weight, wording, order and number of findings. An empty list
 * means that the input must pass in silence.
 */
#include "sievix/filter/filter_lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp437.h"

using namespace ftn::literals;
using namespace std::string_literals;

namespace sievix {
namespace {

// Gives 'line weight text', with E for error, W for warning and A for advice, as in "3 W
// Suchbegriff ...".
std::vector<std::string> described(const std::vector<FilterFinding>& findings) {
  std::vector<std::string> lines;
  for (const FilterFinding& finding : findings) {
    const char* weight = finding.weight == FindingWeight::kError     ? " E "
                         : finding.weight == FindingWeight::kWarning ? " W "
                                                                     : " A ";
    lines.push_back(std::to_string(finding.line) + weight + finding.text);
  }
  return lines;
}

// Uses only the parsed rules; what the parser itself reports is dropped and cannot fail a case.
std::vector<std::string> lint(const std::string& text) {
  return described(lintFilterRules(parseFilterText(text, "FILTER.TXT").rules));
}

const std::string kKill = "Kriterium = K\r\nAktion = Kill\r\n";

TEST(LintFilterRules, RulesThatWillSurprise) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  // Several cases also hold a line that must stay silent: 'Tage 300' because blanks in front of a
  // number are allowed, 'Zaehl3=10' as a well-formed counter, and 'ABS:Down' because it names a
  // field. The last two cases differ in their areas: FIDO.GER and LINUX.* cannot meet, while *.GER
  // covers FIDO.GER. Expected texts with umlauts are converted with _cp, as the messages
  // themselves are.
  const Case cases[] = {
      {"a plain criterion", kKill + "Suche_nach = Size>5000, \"x\"\r\n", {}},
      {"no Aktion line",
       "Kriterium = A\r\nSuche_nach = \"x\"\r\n",
       {"1 A Kriterium 'A' (Zeile 1) hat keine Aktion: seine Treffer werden in das Brett "
        "'Sievix' kopiert"}},
      {"an Aktion line without an action",
       "Kriterium = A\r\nAktion =\r\nSuche_nach = \"x\"\r\n",
       {"1 W Kriterium 'A' (Zeile 1) hat keine gültige Aktion: seine Treffer bleiben, wie sie "
        "sind"_cp.c_str()}},
      {"letters O for zeros",
       kKill + "Suche_nach = Size>5OOO\r\n",
       {"3 W Suchbegriff 'Size>5OOO' in Zeile 3 wird als 'Size>5' gelesen"}},
      {"no number at all",
       kKill + "Suche_nach = Size>abc\r\nSuche_nach = Quote>abc\r\n",
       {"3 W Suchbegriff 'Size>abc' in Zeile 3 wird als 'Size>0' gelesen",
        "4 W Suchbegriff 'Quote>abc' in Zeile 4 wird als 'Quote>0' gelesen (Quote> liest "
        "höchstens 2 Ziffern)"_cp.c_str()}},
      {"more digits than are read",
       kKill + "Suche_nach = Tage2000\r\nSuche_nach = Quote>150\r\nSuche_nach = Tage 300\r\n",
       {"3 W Suchbegriff 'Tage2000' in Zeile 3 wird als 'Tage200' gelesen (Tage liest "
        "höchstens 3 Ziffern)"_cp.c_str(),
        "4 W Suchbegriff 'Quote>150' in Zeile 4 wird als 'Quote>15' gelesen (Quote> liest "
        "höchstens 2 Ziffern)"_cp.c_str()}},
      {"a '>' that Tage does not read",
       kKill + "Suche_nach = Tage>30\r\n",
       {"3 W Suchbegriff 'Tage>30' in Zeile 3 wird als 'Tage0' gelesen (Tage liest höchstens 3 "
        "Ziffern)"_cp.c_str()}},
      {"a comma where a quote is missing",
       kKill + "Suche_nach = Size>5000,IsReply\r\n",
       {"3 W Suchbegriff 'Size>5000,IsReply' in Zeile 3 wird als 'Size>5000' gelesen"}},
      {"counters and unquoted texts",
       kKill + "Suche_nach = Zaehl3=10\r\nSuche_nach = Zaehl3=x\r\nSuche_nach = Werbung\r\n",
       {"4 E Zähler 'Zaehl3=x' in Zeile 4 ist fehlerhaft und nie wahr (Zaehl0 bis Zaehl9, '=' "
        "und eine Grenze ab 1: 'Zaehl3=10')"_cp.c_str(),
        "5 E Suchbegriff 'Werbung' in Zeile 5 ist weder Schlüsselwort noch Zähler und nie wahr "
        "(Anführungszeichen vergessen?)"_cp.c_str()}},
      {"a nodelist term without ABS or EMP",
       kKill + "Suche_nach = Gelistet\r\nSuche_nach = ABS:Down\r\n",
       {"3 E Suchbegriff 'Gelistet' in Zeile 3 wirkt nur mit ABS: oder EMP: und ist so nie "
        "wahr"}},
      {"a kill without BREAK before a copy",
       kKill + "Suche_nach = \"x\"\r\nKriterium = C\r\nAktion = Kopie ARCHIV\r\n"
               "Suche_nach = \"*\"\r\n",
       {"1 A Kriterium 'K' (Zeile 1) löscht ohne 'Optionen = BREAK': das spätere Kriterium "
        "'C' (Zeile 4) kopiert oder verschiebt dieselben Nachrichten trotzdem"_cp.c_str()}},
      {"a kill with BREAK",
       "Kriterium = K\r\nOptionen = BREAK\r\nAktion = Kill\r\nSuche_nach = \"x\"\r\n"
       "Kriterium = C\r\nAktion = Move ARCHIV\r\nSuche_nach = \"*\"\r\n",
       {}},
      {"a copy in other areas",
       "Kriterium = K\r\nArea = FIDO.GER\r\nAktion = Kill\r\nSuche_nach = \"x\"\r\n"
       "Kriterium = C\r\nArea = LINUX.*\r\nAktion = Kopie ARCHIV\r\nSuche_nach = \"*\"\r\n",
       {}},
      {"a copy in areas that may meet",
       "Kriterium = K\r\nArea = *.GER\r\nAktion = Kill\r\nSuche_nach = \"x\"\r\n"
       "Kriterium = C\r\nArea = FIDO.GER\r\nAktion = Kopie ARCHIV\r\nSuche_nach = \"*\"\r\n",
       {"1 A Kriterium 'K' (Zeile 1) löscht ohne 'Optionen = BREAK': das spätere Kriterium "
        "'C' (Zeile 5) kopiert oder verschiebt dieselben Nachrichten trotzdem"_cp.c_str()}},
  };
  for (const Case& c : cases) {
    // Names the case in a failure message, since all cases share one EXPECT_EQ.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lint(c.text), c.expected);
  }
}

TEST(LintFilterBytes, FilesThatAreNoPlainText) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plain text with tabs, CR LF and umlauts", "Kriterium =\tA\r\n\x84\x94\x81\n", {}},
      {"a DOS end mark at the end", "Kriterium = A\r\n\x1A", {}},
      {"a zero byte",
       "Kriterium = A\r\nAktion = Kill\0\r\n"s,
       {"2 W Zeile 2 enthält das Steuerzeichen 0x00: die Datei ist keine reine "
        "Textdatei"_cp.c_str()}},
      {"only the first line with control characters",
       "\x1B[1mA\r\nB\x07\r\n",
       {"1 W Zeile 1 enthält das Steuerzeichen 0x1B: die Datei ist keine reine "
        "Textdatei"_cp.c_str()}},
      {"text behind the end mark",
       "Kriterium = A\r\n\x1AKriterium = B\r\n",
       {"2 W Text hinter dem Dateiende-Zeichen 0x1A in Zeile 2 wird nicht gelesen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The findings are compared in the order they are returned, as lintFilterBytes does not sort
    // them.
    EXPECT_EQ(described(lintFilterBytes(c.bytes)), c.expected);
  }
}

}  // namespace
}  // namespace sievix
