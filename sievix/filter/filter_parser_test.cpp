/*
 * Tests the filter file compiler by running short filter texts through it and comparing warnings,
 * compiled lines, notes and report thresholds with literal expectations. Most tests call parse(),
 * which compiles a text under the name FILTER.TXT and shapes its warnings as log lines; describe()
 * then renders the compiled lines as one text, so a mismatch shows as words instead of bit values.
 * Two tests go round parse(): one feeds compact content straight to decodeLine, the other reads
 * files from a temporary directory. Line numbers in the expectations count from 1, and where a
 * text starts with kHead, what follows starts at 2.
 */
#include "sievix/filter/filter_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "sievix/filter/compiled_line.h"
#include "sievix/filter/filter_test_support.h"
#include "tests/test_support.h"

using namespace ftn::literals;
using namespace std::string_literals;

namespace sievix {
namespace {

// The names of the bits set in `value`, joined by '+'; "-" for none.
template <std::size_t N>
std::string bitNames(unsigned value, const std::pair<unsigned, const char*> (&names)[N]) {
  // The table decides the order of the names, not the filter file: TXT+BET and BET+TXT both come
  // out as BET+TXT. With the field table, 0x083 gives "BET+TXT+0x80": two bits have names, the
  // third does not and is shown in hex.
  std::string text;
  for (const auto& [bit, name] : names) {
    if ((value & bit) == 0) continue;
    text += (text.empty() ? "" : "+") + std::string(name);
    // Cleared once named, so that only bits unknown to the table are left after the loop.
    value &= ~bit;
  }
  // Leftover bits have to show up in the comparison; if they were dropped, a wrong option or field
  // value could pass as correct.
  if (value != 0) text += (text.empty() ? "" : "+") + ftn::formatText("%#x", value);
  return text.empty() ? "-" : text;
}

std::string optionNames(unsigned options) {
  // NOCASE is the default and goes away only with CASE, so it appears in expectations whose
  // Optionen line never mentions it.
  static constexpr std::pair<unsigned, const char*> kNames[] = {{kCriterionNoCase, "NOCASE"},
                                                                {kCriterionBreak, "BREAK"},
                                                                {kCriterionAreaLine, "AREA"},
                                                                {kCriterionInfo, "INFO"},
                                                                {kCriterionAreaKludge, "KLUDGE"}};
  return bitNames(options, kNames);
}

std::string fieldNames(unsigned fields) {
  static constexpr std::pair<unsigned, const char*> kNames[] = {
      {kFieldSubject, "BET"},   {kFieldText, "TXT"},      {kFieldSender, "ABS"},
      {kFieldRecipient, "EMP"}, {kFieldKludge, "KLUDGE"}, {kFieldAttribute, "ATTR"},
      {kFieldTear, "TEAR"},     {kFieldOrigin, "ORIGIN"}, {kFieldVia, "VIA"}};
  return bitNames(fields, kNames);
}

// Copy compiles to the same code as Kopie, so an expectation for a Copy item has to say Kopie.
std::string actionName(ActionCode code) {
  // Without a default branch a compiler can warn about an ActionCode that has no name here yet.
  switch (code) {
    case ActionCode::kKill:
      return "Kill";
    case ActionCode::kKopie:
      return "Kopie";
    case ActionCode::kMove:
      return "Move";
    case ActionCode::kList:
      return "List";
    case ActionCode::kWrite:
      return "Write";
    case ActionCode::kDelRe:
      return "Del_Re";
    case ActionCode::kDelKludge:
      return "Del_Kludge";
    case ActionCode::kNix:
      return "Nix";
    case ActionCode::kChange:
      return "Change";
    case ActionCode::kAddKludge:
      return "ADD_KLUDGE";
    case ActionCode::kExe:
      return "EXE";
    case ActionCode::kAddSeenby:
      return "ADD_SEENBY";
    case ActionCode::kDelSeenby:
      return "DEL_SEENBY";
    case ActionCode::kReplaceCharacters:
      return "Zeichen_Ersetzen";
    case ActionCode::kAddPath:
      return "ADD_PATH";
    case ActionCode::kDelPath:
      return "DEL_PATH";
    case ActionCode::kKillPath:
      return "KILL_PATH";
    case ActionCode::kKillSeenby:
      return "KILL_SEENBY";
  }
  // An enum with a fixed underlying type can hold any value of that type, so a code without an
  // enumerator can get here; its number is shown.
  return std::to_string(static_cast<int>(code));
}

// Counter also stands for unquoted words that are no keyword: Werbung without quotes is expected
// as Counter'Werbung', not as Text.
std::string termKindName(TermKind kind) {
  switch (kind) {
    case TermKind::kText:
      return "Text";
    case TermKind::kCounter:
      return "Counter";
    case TermKind::kSize:
      return "Size";
    case TermKind::kQuote:
      return "Quote";
    case TermKind::kIsReply:
      return "IsReply";
    case TermKind::kAll:
      return "ALLE";
    case TermKind::kDays:
      return "Tage";
    case TermKind::kUuencoded:
      return "ISUUE";
    case TermKind::kListed:
      return "Gelistet";
    case TermKind::kDown:
      return "Down";
    case TermKind::kHold:
      return "Hold";
    case TermKind::kPvt:
      return "Pvt";
  }
  return std::to_string(static_cast<int>(kind));
}

// One compiled line in a readable form: the kind's letter, then its items by name.
std::string describe(const FilterLine& line) {
  // The line number is left to the overload for whole rules, so that a line decoded on its own
  // compares without one.
  std::string text;
  switch (line.kind) {
    case LineKind::kCriterion:
      return "K '" + line.text + "'";
    case LineKind::kOnce:
      return "E '" + line.text + "'";
    case LineKind::kOptions:
      return "O " + optionNames(line.options);
    case LineKind::kArea:
      text = "A";
      for (const AreaItem& item : line.areas) {
        // The conditional binds weaker than '+', so the pattern is appended to the sign only; an
        // ALLE marker prints no pattern.
        text += item.allAreas ? " ALLE" : (item.negated ? " -" : " +") + item.pattern;
      }
      return text;
    case LineKind::kAction:
      text = "X";
      for (const ActionItem& item : line.actions) {
        // The quotes keep an empty argument and blanks visible: Kill, Kopie SAVE gives "X Kill:''
        // Kopie:'SAVE'".
        text += " " + actionName(item.code) + ":'" + item.argument + "'";
      }
      return text;
    case LineKind::kSearch:
    case LineKind::kSearchContinued:
      // matchMessage joins a '&' line to the chain of the line before it, while an 'S' line starts
      // a new chain, so the two must stay distinguishable here.
      text = line.kind == LineKind::kSearch ? "S" : "&";
      for (const SearchTerm& term : line.terms) {
        // A term without field bits shows '-' before the colon, as in "-:!Text'x'".
        text += " " + fieldNames(term.fields) + ":" + (term.negated ? "!" : "") +
                termKindName(term.kind) + "'" + term.argument + "'";
      }
      return text;
  }
  // Reached only with a value outside LineKind, as every enumerator returns above.
  return "?";
}

// Each compiled line ends with a line break, so rules without lines give the empty string. Rows
// whose only criterion is disabled expect exactly that.
std::string describe(const FilterRules& rules) {
  std::string text;
  for (const FilterLine& line : rules.lines) {
    text += std::to_string(line.lineNumber) + " " + describe(line) + "\n";
  }
  return text;
}

struct Parsed {
  // A copy of all.rules for short access; a change to one does not reach the other.
  FilterRules rules;
  std::vector<std::string> log;  // the warnings as the log shows them: class and text
  // The whole result, for tests that also need the notes, thresholds, weights or the count of
  // disabled criteria.
  FilterParse all;
};

Parsed parse(const std::string& text) {
  // The initializers follow the member order of Parsed, so the parser's result lands in `all`; the
  // other two members are filled from it.
  Parsed parsed{{}, {}, parseFilterText(text, "FILTER.TXT")};
  parsed.rules = parsed.all.rules;
  // The class sign is added here and is the same for every warning, so the log does not tell an
  // error from a lesser finding; CriterionWithARejectedPartIsDisabled compares the weights. Notes
  // do not enter the log, so an empty log can go along with notes.
  for (const FilterFinding& warning : parsed.all.warnings)
    parsed.log.push_back("! " + warning.text);
  return parsed;
}

const std::string kHead = "Kriterium = Test\r\n";

// The whole log is compared in order, so a surplus warning fails a row as a missing one does. The
// keyword ends one character before the '=', normally at a blank; without the blank, "Aktion="
// becomes 'Aktio'. For the order warnings the kind of the previous line counts: comments and lines
// without '=' leave it as it is, while a setting such as Kopie_markieren resets it.
TEST(ParseFilterText, WarningsWithTheirLineNumbers) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
  };
  const std::string line200 = "Suche_nach = \"" + std::string(185, 'x') + "\"\r\n";
  // The 159 semicolons fill the first piece, which is a comment, and Xyz starts the second one
  // exactly. With one semicolon more the second piece would be a comment too; with one less the
  // keyword would lose its X.
  const std::string pieceWithKeyword = std::string(159, ';') + "Xyz = 1\r\n";
  // Where one line draws two warnings their order is fixed: the separated area lines come before
  // the search line that is not the last. The end mark \x1A stands in a literal of its own,
  // because the F of Foo behind it would be read as a further hex digit of the escape.
  const Case cases[] = {
      {"no blank before '=' loses the keyword's last letter",
       "Aktion=Kill\r\n",
       {"! Unbekanntes Schlüsselwort 'Aktio' in Zeile 1 von FILTER.TXT"_cp.c_str()}},
      {"criterion line before the first Kriterium is dropped",
       "; Kommentar\r\n\r\nSuche_nach = \"x\"\r\n" + kHead,
       {"!   Kriterium= muß die erste Angabe in einem Kriterium sein."_cp.c_str(),
        "!   Zeile 3 in FILTER.TXT wird ignoriert."}},
      {"settings before the first Kriterium are accepted",
       "Send_Log = 0\r\nKopie_markieren = 1\r\n" + kHead,
       {}},
      {"area lines apart",
       kHead + "Area = A\r\nAktion = Kill\r\nArea = B\r\n",
       {"! WARNUNG: AREA = Zeilen müssen zusammen stehen! (Zeile 4 in FILTER.TXT)"_cp.c_str()}},
      {"adjacent area lines are fine", kHead + "Area = A\r\nBrett = B\r\n", {}},
      {"area line after a search line gets both warnings",
       kHead + "Area = A\r\nSuche_nach = \"x\"\r\nArea = B\r\n",
       {"! WARNUNG: AREA = Zeilen müssen zusammen stehen! (Zeile 4 in FILTER.TXT)"_cp.c_str(),
        "! WARNUNG: SUCHE_NACH muß als letztes im Kriterium angegeben werden! (Zeile 4 in "
        "FILTER.TXT)"_cp.c_str()}},
      {"comments between do not hide the search line",
       kHead +
           "Suche_nach = \"x\"\r\n; dazwischen\r\nohne Gleichheitszeichen\r\nEinmal = e.txt\r\n",
       {"! WARNUNG: SUCHE_NACH muß als letztes im Kriterium angegeben werden! (Zeile 5 in "
        "FILTER.TXT)"_cp.c_str()}},
      {"a setting between resets the previous kind",
       kHead + "Suche_nach = \"x\"\r\nKopie_markieren = 1\r\nAktion = Kill\r\n",
       {}},
      {"next criterion after a search line is fine",
       kHead + "Suche_nach = \"x\"\r\n" + kHead + "Area = A\r\n",
       {}},
      {"unknown search field",
       kHead + "Suche_nach = FOO:\"x\", TXT+bar:\"y\"\r\n",
       {"!   ! Unbekanntes Suchfeld: 'FOO' in Zeile 2 ignoriert",
        "!   ! Unbekanntes Suchfeld: 'BAR' in Zeile 2 ignoriert",
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 2 nicht ausgeführt."_cp
            .c_str()}},
      {"unknown option",
       kHead + "Optionen = BREAK, Schnell\r\n",
       {"!   ! Unbekannte Option 'Schnell' in Zeile 2 ignoriert",
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 2 nicht ausgeführt."_cp
            .c_str()}},
      {"unknown action",
       kHead + "Aktion = Kill, Foo, List\r\n",
       {"!   ! Unbekannte Aktion 'Foo' in Zeile 2 ignoriert",
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 2 nicht ausgeführt."_cp
            .c_str()}},
      {"empty search line",
       kHead + "Suche_nach =\r\n",
       {"!   ! Suche_nach ohne Suchbegriff in Zeile 2 ignoriert"}},
      {"blanks before ';' make no comment",
       kHead + "  ;Aktion = Kill\r\n",
       {"! Unbekanntes Schlüsselwort ';Aktion' in Zeile 2 von FILTER.TXT"_cp.c_str(),
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 2 nicht ausgeführt."_cp
            .c_str()}},
      {"a line of 200 characters counts as two",
       kHead + line200 + "Foo = bar\r\n",
       {"! Unbekanntes Schlüsselwort 'Foo' in Zeile 4 von FILTER.TXT"_cp.c_str(),
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 4 nicht ausgeführt."_cp
            .c_str()}},
      {"the second piece of a long line is a line of its own",
       kHead + pieceWithKeyword,
       {"! Unbekanntes Schlüsselwort 'Xyz' in Zeile 3 von FILTER.TXT"_cp.c_str(),
        "! Kriterium 'Test' (Zeile 1 in FILTER.TXT) wird wegen des Fehlers in Zeile 3 nicht ausgeführt."_cp
            .c_str()}},
      {"LF line ends count alike",
       "\n\nFoo = 1\n",
       {"! Unbekanntes Schlüsselwort 'Foo' in Zeile 3 von FILTER.TXT"_cp.c_str()}},
      {"keyword of '=' alone is empty",
       " = x\r\n",
       {"! Unbekanntes Schlüsselwort '' in Zeile 1 von FILTER.TXT"_cp.c_str()}},
      {"the DOS end mark ends the file", kHead + "\x1A" + "Foo = 1\r\n", {}},
  };
  for (const Case& c : cases) {
    // Names the table row in a failure message. EXPECT_EQ does not stop the loop, so one run can
    // report several failing rows.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse(c.text).log, c.expected);
  }
}

// Longer keywords win over their beginnings: KILL_PATH stays itself, while Killer is Kill with the
// argument 'er'. Every Optionen line starts again from NOCASE, and CASE clears that bit however
// often it is given, so CASE, CASE leaves no bits. A field prefix stays in force for later terms
// and lines until another prefix or the next Kriterium, which puts it back to BET.
TEST(ParseFilterText, CompiledLines) {
  struct Case {
    const char* name;
    std::string text;  // behind "Kriterium = Test"
    std::string expected;
  };
  // In unquoted text a comma separates only if a quote still comes later in the line.
  // Size>5000,IsReply is therefore one term with the argument '5000,IsReply', whereas quote>20,
  // ISREPLY, alle, Tage 30, ISUUE, "x" gives six terms.
  const Case cases[] = {
      {"unnamed criterion", "Kriterium =\r\n", "2 K 'unbenanntes Kriterium'\n"},
      {"keyword by prefix", "Aktionen = Kill\r\n  AREA = X\r\n", "2 X Kill:''\n3 A +X\n"},
      {"KILL_PATH is not Kill", "Aktion = KILL_PATH, kill_seenby, Killer\r\n",
       "2 X KILL_PATH:'' KILL_SEENBY:'' Kill:'er'\n"},
      {"arguments behind their keywords", "Aktion = Kopie  SAVE, Copy AREA, CopyX, Copy\r\n",
       "2 X Kopie:'SAVE' Kopie:'AREA' Kopie:'' Kopie:''\n"},
      {"every action keyword",
       "Aktion = Move M, List, Write w.txt, Del_Re, Del_Kludge PID, Nix, Change BET x\r\n"
       "Aktion = ADD_KLUDGE K, EXE p, ADD_SEENBY 1/2, DEL_SEENBY 3/4, Zeichen_Ersetzen z\r\n"
       "Aktion = ADD_PATH 5/6, DEL_PATH 7/8\r\n",
       "2 X Move:'M' List:'' Write:'w.txt' Del_Re:'' Del_Kludge:'PID' Nix:'' Change:'BET x'\n3 X "
       "ADD_KLUDGE:'K' EXE:'p' ADD_SEENBY:'1/2' DEL_SEENBY:'3/4' Zeichen_Ersetzen:'z'\n4 X "
       "ADD_PATH:'5/6' DEL_PATH:'7/8'\n"},
      {"empty action item ends the list", "Aktion = Kill, , List\r\n", "2 X Kill:''\n"},
      {"options",
       "Optionen = CASE, BREAK\r\nOptionen = CASE, CASE\r\nOptionen = INFO, AREA, KLUDGE\r\n",
       "2 O BREAK\n3 O -\n4 O NOCASE+AREA+INFO+KLUDGE\n"},
      {"area items",
       "Area = ALLE, !TEST\r\nArea = A, ALLE\r\nArea = \"X Y\", ! \"!Z\", @liste.txt\r\n",
       "2 A ALLE -TEST\n3 A ALLE\n4 A +X Y -!Z +@liste.txt\n"},
      {"empty area item ends the list", "Area = A,,B\r\n", "2 A +A\n"},
      {"Einmal", "Einmal = einmal.txt\r\n", "2 E 'einmal.txt'\n"},
      {"a search text", "Suche_nach = \"Werbung\"\r\n", "2 S BET:Text'Werbung'\n"},
      {"field prefixes and negation", "Suche_nach = TXT+BET:\"a,b\", !ABS:\"*@2:246/*\"\r\n",
       "2 S BET+TXT:Text'a,b' ABS:!Text'*@2:246/*'\n"},
      {"negation behind the prefix", "Suche_nach = ATTR: !\"CRA\"\r\n", "2 S ATTR:!Text'CRA'\n"},
      {"commas separate only where quotes follow", "Suche_nach = Size>5000,IsReply\r\n",
       "2 S BET:Size'5000,IsReply'\n"},
      {"keyword then quoted term", "Suche_nach = Size>5000,\"x\"\r\n",
       "2 S BET:Size'5000' BET:Text'x'\n"},
      {"quote never closed", "Suche_nach = \"abc\r\n", "2 S BET:Text'abc'\n"},
      {"comma inside quotes", "Suche_nach = \"a,b\",\"c\"\r\n", "2 S BET:Text'a,b' BET:Text'c'\n"},
      {"leading comma takes the rest", "Suche_nach = ,\"x\"\r\n", "2 S BET:Text',\"x\"'\n"},
      {"field set carries over lines",
       "Suche_nach = TXT:\"a\"\r\nSuche_nach = \"b\"\r\nKriterium = Neu\r\nSuche_nach = \"c\"\r\n",
       "2 S TXT:Text'a'\n3 S TXT:Text'b'\n4 K 'Neu'\n5 S BET:Text'c'\n"},
      {"keywords", "Suche_nach = quote>20, ISREPLY, alle, Tage 30, ISUUE, \"x\"\r\n",
       "2 S BET:Quote'20' BET:IsReply'' BET:ALLE'' BET:Tage' 30' BET:ISUUE'' BET:Text'x'\n"},
      {"nodelist keywords", "Suche_nach = ABS+EMP:Gelistet, Down,Hold,Pvt, \"x\"\r\n",
       "2 S ABS+EMP:Gelistet'' ABS+EMP:Down'' ABS+EMP:Hold'' ABS+EMP:Pvt'' ABS+EMP:Text'x'\n"},
      {"counter and unknown words", "Suche_nach = Zaehl3=10, Werbung, \"x\"\r\n",
       "2 S BET:Counter'Zaehl3=10' BET:Counter'Werbung' BET:Text'x'\n"},
      {"continuation line", "Suche_nach = \"A*\"\r\nSuche_nach = & \"*B\"\r\n",
       "2 S BET:Text'A*'\n3 & BET:Text'*B'\n"},
      {"settings are no lines", "Kopie_markieren = 1\r\nSend_Stat = 1\r\nArea = X\r\n", "4 A +X\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parse(kHead + c.text);
    // The line of 'Test' is common to all rows and added here. Settings count as file lines though
    // they compile to none, so an Area line behind two of them is expected as number 4.
    EXPECT_EQ(describe(parsed.rules), "1 K 'Test'\n" + c.expected);
  }
}

// A criterion with a rejected line or item does nothing at all: it is left out of the rules,
// and a warning names the file, the criterion's line and its name.
TEST(ParseFilterText, CriterionWithARejectedPartIsDisabled) {
  struct Case {
    const char* name;
    std::string text;
    std::string rules;  // what stays compiled
    std::vector<std::string> log;
  };
  // A neighbour that has to survive with its own file line numbers: behind a three-line 'Test'
  // that is left out, it still has the numbers 4 and 5.
  const std::string kOther = "Kriterium = Andere\r\nAktion = Nix\r\n";
  // `line` is where the criterion starts, `wrong` its first rejected line. A second rejected line
  // gets its own warning, but this message is not repeated.
  const auto disabled = [](const char* name, int line, int wrong) {
    return ftn::formatText(
        "! Kriterium '%s' (Zeile %i in FILTER.TXT) wird wegen des Fehlers in Zeile %i nicht "
        "ausgeführt."_cp.c_str(),
        name, line, wrong);
  };
  // In the row with the misspelt Kriterium line, no new criterion starts there, so the Aktion =
  // Kill behind it falls to 'Andere'. Disabling 'Andere' keeps that Kill from running under
  // conditions it was not written for.
  const Case cases[] = {
      {"a letter missing in the keyword",
       kHead + "Akton = Kill\r\nSuche_nach = \"x\"\r\n" + kOther,
       "4 K 'Andere'\n5 X Nix:''\n",
       {"! Unbekanntes Schlüsselwort 'Akton' in Zeile 2 von FILTER.TXT"_cp.c_str(),
        disabled("Test", 1, 2)}},
      {"no blank before '='",
       kOther + kHead + "Aktion=Kill\r\n",
       "1 K 'Andere'\n2 X Nix:''\n",
       {"! Unbekanntes Schlüsselwort 'Aktio' in Zeile 4 von FILTER.TXT"_cp.c_str(),
        disabled("Test", 3, 4)}},
      {"an unknown action item keeps none of the line's",
       kHead + "Aktion = Kopie ARCHIV, Mvoe X\r\n",
       "",
       {"!   ! Unbekannte Aktion 'Mvoe X' in Zeile 2 ignoriert", disabled("Test", 1, 2)}},
      {"two rejected lines, one criterion disabled once",
       kHead + "Optionen = BRAEK\r\nSuche_nach = BTE:\"x\"\r\n",
       "",
       {"!   ! Unbekannte Option 'BRAEK' in Zeile 2 ignoriert", disabled("Test", 1, 2),
        "!   ! Unbekanntes Suchfeld: 'BTE' in Zeile 3 ignoriert"}},
      {"a misspelt Kriterium line disables the criterion above it",
       kOther + "Kritierum = Werbung\r\nAktion = Kill\r\n" + kHead + "Aktion = List\r\n",
       "5 K 'Test'\n6 X List:''\n",
       {"! Unbekanntes Schlüsselwort 'Kritierum' in Zeile 3 von FILTER.TXT"_cp.c_str(),
        disabled("Andere", 1, 3)}},
      {"lines before the first Kriterium belong to no criterion",
       "Akton = Kill\r\n" + kHead,
       "2 K 'Test'\n",
       {"! Unbekanntes Schlüsselwort 'Akton' in Zeile 1 von FILTER.TXT"_cp.c_str()}},
      {"order warnings disable nothing",
       kHead + "Suche_nach = \"x\"\r\nAktion = Kill\r\n",
       "1 K 'Test'\n2 S BET:Text'x'\n3 X Kill:''\n",
       {"! WARNUNG: SUCHE_NACH muß als letztes im Kriterium angegeben werden! (Zeile 3 in "
        "FILTER.TXT)"_cp.c_str()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parse(c.text);
    EXPECT_EQ(describe(parsed.rules), c.rules);
    EXPECT_EQ(parsed.log, c.log);
    // Recognizes the message by its fixed beginning, so this text has to change together with the
    // one in `disabled`.
    const std::size_t disabledLines = static_cast<std::size_t>(
        std::count_if(c.log.begin(), c.log.end(),
                      [](const std::string& line) { return line.starts_with("! Kriterium '"); }));
    EXPECT_EQ(parsed.all.disabledCriteria, disabledLines);
    // Comparing two truth values checks both directions: a warning with the word WARNUNG must not
    // be an error, and one without it must be.
    for (const FilterFinding& warning : parsed.all.warnings) {
      EXPECT_EQ(warning.weight == FindingWeight::kError,
                warning.text.find("WARNUNG") == std::string::npos)
          << warning.text;
    }
  }
}

// What compiles, but not as it reads: no warning in the log, a note for the dry run and the
// check.
TEST(ParseFilterText, NotesOnLinesThatReadOtherwise) {
  struct Case {
    const char* name;
    std::string text;  // behind "Kriterium = Test"
    std::vector<std::string> notes;
  };
  // Optionen = CASE, also ends in an empty item but expects no note, because nothing behind it
  // goes unread. In the second search line only "b is named, as the quotes around a are closed.
  const Case cases[] = {
      {"a quote that the line's end closes",
       "Suche_nach = \"abc\r\nSuche_nach = \"a\", \"b\r\n",
       {"2   Anführungszeichen in Zeile 2 nicht geschlossen: der Suchbegriff \"abc reicht bis "
        "zum Zeilenende"_cp.c_str(),
        "3   Anführungszeichen in Zeile 3 nicht geschlossen: der Suchbegriff \"b reicht bis zum "
        "Zeilenende"_cp.c_str()}},
      {"an empty item that cuts a list",
       "Aktion = Nix, , Kill\r\nBrett = A,,B\r\nOptionen = CASE,\r\n",
       {"2   Leeres Element in Zeile 2 beendet die Liste: 'Kill' wird nicht gelesen",
        "3   Leeres Element in Zeile 3 beendet die Liste: 'B' wird nicht gelesen"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parse(kHead + c.text);
    std::vector<std::string> notes;
    for (const FilterFinding& note : parsed.all.notes) {
      // The note's text brings two leading blanks of its own, so three stand behind the number in
      // the expectations.
      notes.push_back(std::to_string(note.line) + " " + note.text);
    }
    EXPECT_EQ(notes, c.notes);
    // A note must not turn up as a warning as well.
    EXPECT_TRUE(parsed.log.empty());
  }
}

TEST(ParseFilterText, CriterionStarts) {
  const Parsed parsed = parse("Suche_nach = \"x\"\r\n" + kHead + "Area = A\r\n" + kHead);
  EXPECT_EQ(parsed.rules.criterionStart, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(parsed.rules.criterionCount(), 2U);
  EXPECT_EQ(parse("; nur Kommentar\r\n").rules.lines.size(), 0U);
  EXPECT_EQ(parse("").rules.criterionCount(), 0U);
}

// The compiled content of a line holds 159 bytes: terms whose four leading bytes do not fit
// are dropped, a term that fits in part keeps a shortened argument.
TEST(ParseFilterText, ContentLimitOf159Bytes) {
  // The three long lines built here have 133, 153 and 147 characters. They stay below the length
  // at which a file line is cut in two, so it is the compiled content that reaches its limit.
  std::string terms;
  for (int i = 0; i < 30; ++i) terms += "\"x\",";
  // Each term takes 4 + 1 bytes and a separator: 26 fill 156 bytes, the 27th does not fit.
  FilterRules rules = parse(kHead + "Suche_nach = " + terms + "\r\n").rules;
  // ASSERT rather than EXPECT, since lines[1] below would lie outside the vector if the line were
  // missing.
  ASSERT_EQ(rules.lines.size(), 2U);
  EXPECT_EQ(rules.lines[1].terms.size(), 26U);

  terms.clear();
  for (int i = 0; i < 28; ++i) terms += "\"xy\",";
  // 22 terms of 7 bytes fill 154; the 23rd gets its header and one argument byte.
  rules = parse(kHead + "Suche_nach = " + terms + "\r\n").rules;
  ASSERT_EQ(rules.lines.size(), 2U);
  ASSERT_EQ(rules.lines[1].terms.size(), 23U);
  // The last term that fits whole; the one behind it is cut to the single byte that is left.
  EXPECT_EQ(rules.lines[1].terms[21].argument, "xy");
  EXPECT_EQ(rules.lines[1].terms[22].argument, "x");

  std::string areas;
  for (int i = 0; i < 70; ++i) areas += "a,";
  // An item takes a negation byte, its letter and a separator: 53 items fill 158 bytes.
  rules = parse(kHead + "Area = " + areas + "\r\n").rules;
  ASSERT_EQ(rules.lines.size(), 2U);
  // The 158 bytes are 53 * 2 for the items and 52 separators between them. One more item would
  // need a separator and two bytes, which goes past 159.
  EXPECT_EQ(rules.lines[1].areas.size(), 53U);
}

TEST(DecodeLine, CompactForm) {
  struct Case {
    const char* name;
    LineKind kind;
    // Holds no kind byte, as decodeLine gets the kind as an argument. The literal with the item A
    // is split because the A would otherwise join the escape \x01 and make it 0x1A.
    std::string content;
    std::string expected;
  };
  // 0xFF separates items and terms. In the row "high field byte" the first term has the low byte
  // 0x04, ABS, and the high byte 0x02, which stands for 0x200, VIA; then come 0x01 for not
  // negated, 0x01 for Text and the argument y. In the second term 0x80 reads as 0, the high byte
  // 0x01 gives 0x100, ORIGIN, and the kind 0x0e is 14, kAll.
  const Case cases[] = {
      {"ALLE marker and a negated item", LineKind::kArea, "\x01\x01\xFF\x02TEST", "A ALLE -TEST"},
      {"empty area items are no items", LineKind::kArea,
       "\x01"
       "A\xFF\xFF",
       "A +A"},
      {"field bytes 0x80 stand for 0", LineKind::kSearch, "\x80\x80\x02\x01x", "S -:!Text'x'"},
      {"high field byte", LineKind::kSearch, "\x04\x02\x01\x01y\xFF\x80\x01\x01\x0e",
       "S ABS+VIA:Text'y' ORIGIN:ALLE''"},
      {"a term shorter than its header is left out", LineKind::kSearch, "\x01\x80\x01\x01z\xFF\x01",
       "S BET:Text'z'"},
      {"action items trimmed", LineKind::kAction, "\x01 ,\x02SAVE \t,", "X Kill:'' Kopie:'SAVE'"},
      {"no options byte reads as 0", LineKind::kOptions, "", "O -"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(describe(decodeLine(c.kind, c.content, 1)), c.expected);
  }
}

// Repeated settings are all kept, each with its own line, instead of the last one replacing the
// others. They are valid before the first Kriterium as well as inside a criterion.
TEST(ParseFilterText, ReportThresholdsWithTheirLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> expected;  // line, setting, threshold
  };
  const Case cases[] = {
      {"log mail from 5 messages", "Send_Log = 5\r\n", {"1 log 5"}},
      {"log mail from 3 filtered messages", "Send_Log = -3\r\n", {"1 log -3"}},
      {"no number is 0", "Send_Log = immer\r\n", {"1 log 0"}},
      {"statistics mail", "Send_Stat = 2\r\n", {"1 statistics 2"}},
      {"every line, in file order",
       "Send_Stat = 1\r\n" + kHead + "Send_Log = 2\r\nSend_Log = 3\r\n",
       {"1 statistics 1", "3 log 2", "4 log 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Parsed parsed = parse(c.text);
    std::vector<std::string> thresholds;
    for (const ReportThreshold& t : parsed.all.thresholds) {
      thresholds.push_back(std::to_string(t.line) +
                           (t.setting == ReportSetting::kSendLog ? " log " : " statistics ") +
                           std::to_string(t.threshold));
    }
    EXPECT_EQ(thresholds, c.expected);
    EXPECT_TRUE(parsed.log.empty());
    // The settings must not compile to lines, so the rules hold at most the one Kriterium line of
    // the text.
    EXPECT_EQ(parsed.rules.lines.size(), c.text.find("Kriterium") == std::string::npos ? 0U : 1U);
  }
  // The sign chooses the wording and is then dropped: 5 counts all messages, -3 reads "ab 3
  // gefilterten", and 0 goes with the negative values.
  EXPECT_EQ(thresholdLine(ReportSetting::kSendLog, 5), "  Versende LOGFile ab 5 MSG(s) im PKT");
  EXPECT_EQ(thresholdLine(ReportSetting::kSendStat, -3),
            "  Versende Statistik ab 3 gefilterten MSG(s) im PKT");
  EXPECT_EQ(thresholdLine(ReportSetting::kSendLog, 0),
            "  Versende LOGFile ab 0 gefilterten MSG(s) im PKT");
}

TEST(ParseFilterText, CopyMarking) {
  struct Case {
    const char* text;
    unsigned expected;
  };
  // The values of repeated lines are added, not ORed: 1 and 1 make 2, so kCopyMarkMsgid is set and
  // kCopyMarkSubject is not. An OR would leave 1.
  const Case cases[] = {
      {"Kopie_markieren = 3\r\n", 3},
      {"Kopie_markieren = 1\r\nKopie_markieren = 1\r\n", 2},  // a second line adds again
      {"Kopie_markieren = 16\r\n", 0},  // never reaches the other packet options
      {"Kopie_markieren = x\r\n", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse(c.text).rules.copyMarking, c.expected);
  }
}

// Every prefix of a file compiles without harm, its lines never beyond their limits.
TEST(ParseFilterText, EveryPrefixOfAFile) {
  // Contains every kind of compiled line, with quotes, lists, negation and a continuation whose
  // quote stays open. The cuts therefore also fall inside keywords and quoted texts and between CR
  // and LF.
  const std::string text =
      "Send_Log = 5\r\nKopie_markieren = 3\r\n" + kHead +
      "Area = ALLE, !\"NET*\", @liste.txt\r\nOptionen = CASE, BREAK\r\nEinmal = e.txt\r\n"
      "Aktion = Kill, Kopie SAVE, Change BET x\r\n"
      "Suche_nach = TXT+BET:\"*a,b*\", !ABS:\"Hans Muster\", Size>5000,IsReply\r\n"
      "Suche_nach = & \"abc, Zaehl3=2, ABS+EMP:Gelistet\r\n";
  // Runs from the empty text up to and including the complete one, hence "<=".
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    const FilterRules rules = parse(text.substr(0, length)).rules;
    for (const FilterLine& line : rules.lines) {
      // 155 is the content limit of 159 bytes less the four bytes that stand before a term's
      // argument.
      for (const SearchTerm& term : line.terms) EXPECT_LE(term.argument.size(), 155U);
      EXPECT_LE(line.text.size(), kMaxContentLength);
    }
  }
}

TEST(ParseFilterFile, FilesThatAreNoPlainTextFiles) {
  testing_support::TempDir dir;
  // A missing file and a directory both give an empty optional, so a caller has to test the result
  // before using it.
  EXPECT_FALSE(parseFilterFile(dir / "fehlt.txt"));
  EXPECT_FALSE(parseFilterFile(dir.path()));

  std::string binary;
  // As 37 is odd, the formula takes all 256 byte values in every 256 steps, 16 times in 4096. Line
  // ends, zero bytes, quotes and '=' thus all occur.
  for (int i = 0; i < 4096; ++i) {
    const int byte = (i * 37 + 11) % 256;
    // A 0x1A would end the file early, and the criterion appended below would not be read.
    binary += static_cast<char>(byte == 0x1A ? 0x1B : byte);  // no DOS end mark
  }
  // The s suffix makes this a std::string with its full length. A plain literal would be appended
  // only up to the \0, without the rest of the name and the Aktion line.
  binary += "\r\nKriterium = Bin\xE4r\0r\r\nAktion = Kill\r\n"s;
  testing_support::writeFile(dir / "binary.txt", binary);
  std::optional<FilterParse> parsed = parseFilterFile(dir / "binary.txt");
  ASSERT_TRUE(parsed);
  // Points into `parsed` and is valid only as long as that holds its value.
  const FilterRules* rules = &parsed->rules;
  // criterionStart.back() below needs at least one entry, so the test stops here without one.
  ASSERT_GE(rules->criterionCount(), 1U);
  // A line ends at a zero byte, as a C string does.
  EXPECT_EQ(rules->lines[rules->criterionStart.back()].text, "Bin\xE4r");
}

}  // namespace
}  // namespace sievix
