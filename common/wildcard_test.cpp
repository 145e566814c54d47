/*
 * Checks wildcardMatch in two ways: against a table of hand-picked cases and against a second
 * matcher on 4000 random pairs. The second matcher first turns the pattern into tokens and then
 * walks them over the text, with a run search of its own. It has to share the matcher's
 * peculiarities, such as never retrying a run, so a deliberate change to the matching rules must
 * be made in both places.
 */
#include "common/wildcard.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"

namespace ftn {
namespace {

TEST(WildcardMatch, Cases) {
  struct Case {
    const char* name;
    std::string_view pattern;
    std::string_view text;
    CaseMode mode;
    bool expected;
  };
  // Several cases fail only because a run is never searched again. "*ab**c" finds "ab" at 0 in
  // "abx ab*c" and then compares the literal star with 'x', although the later "ab*c" would fit.
  // The two umlaut cases differ just by the leading '*', which moves the comparison from single
  // characters to a run and so to the wider folding.
  const Case cases[] = {
      {"two stars are one literal star", "a**b", "a*b", CaseMode::kExact, true},
      {"two stars do not stand for a run", "a**b", "axb", CaseMode::kExact, false},
      {"star before question mark is dropped", "a*?", "ab", CaseMode::kExact, true},
      {"star before question mark still needs the character", "a*?", "a", CaseMode::kExact, false},
      {"star before question mark matches no longer run", "a*?", "abc", CaseMode::kExact, false},
      {"star matches the empty text", "*", "", CaseMode::kExact, true},
      {"empty pattern matches the empty text", "", "", CaseMode::kExact, true},
      {"empty pattern matches nothing else", "", "a", CaseMode::kExact, false},
      {"question mark needs a character", "?", "", CaseMode::kExact, false},
      {"run taken at its first occurrence", "*ab", "abxab", CaseMode::kExact, false},
      {"run at the end", "*ab", "xab", CaseMode::kExact, true},
      {"pattern must cover the whole text", "Hallo", "Hallo Welt", CaseMode::kExact, false},
      {"trailing star", "Hallo*", "Hallo Welt", CaseMode::kExact, true},
      {"exact case", "hallo*", "Hallo Welt", CaseMode::kExact, false},
      {"ignoring case", "hallo*", "Hallo Welt", CaseMode::kIgnore, true},
      {"area pattern", "POINTS*", "POINTS.GER", CaseMode::kIgnore, true},
      {"single characters fold ASCII letters only",
       "M\x9A"
       "LLER",
       "m\x81ller", CaseMode::kIgnore, false},
      {"runs fold umlauts",
       "*M\x9A"
       "LLER",
       "m\x81ller", CaseMode::kIgnore, true},
      {"question marks count characters", "a?c", "abc", CaseMode::kExact, true},
      {"run in the middle", "*b*", "abc", CaseMode::kExact, true},
      {"literal star behind a run", "*ab**c", "abx ab*c", CaseMode::kExact, false},
      {"three stars: literal star, then any run", "***", "*xyz", CaseMode::kExact, true},
      {"run of the tail must follow", "*a*b", "ba", CaseMode::kExact, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(wildcardMatch(c.pattern, c.text, c.mode), c.expected);
  }
}

// ---- Reference check ----------------------------------------------------------------------

// The pattern as a list of tokens: a run wildcard, a one-character wildcard, or a
// character (`fromPair` for the literal '*' of a "**" pair, which a run does not take in).
struct Token {
  // A kAnyRun token is followed by a plain character or by the end of the list, since tokenize
  // turns a '*' before another '*' or a '?' into something else.
  enum Kind { kAnyRun, kAnyOne, kCharacter } kind;
  char character = 0;
  bool fromPair = false;
};

// Pairs are taken from the left, so "***" becomes a literal star and then a run wildcard, not the
// other way round. "a*?" becomes 'a' and a one-character wildcard.
std::vector<Token> tokenize(std::string_view pattern) {
  std::vector<Token> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    // The '\0' stands in behind the last character, so a final single '*' counts as a run
    // wildcard.
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '*' && next == '*') {
      tokens.push_back({Token::kCharacter, '*', true});
      // Steps over the second star, which would otherwise be read as a wildcard.
      ++i;
    } else if (c == '*' && next == '?') {
      // dropped
    } else if (c == '*') {
      tokens.push_back({Token::kAnyRun});
    } else if (c == '?') {
      tokens.push_back({Token::kAnyOne});
    } else {
      tokens.push_back({Token::kCharacter, c});
    }
  }
  return tokens;
}

// Used for characters compared one at a time; CP437 umlauts lie outside A to Z and stay distinct
// from their other case.
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool sameInRun(char a, char b, CaseMode mode) {
  if (mode == CaseMode::kExact) return a == b;
  // Without the casts, a byte such as 0x8E could be a negative index where char is signed.
  return kCaseFoldTable[static_cast<unsigned char>(a)] ==
         kCaseFoldTable[static_cast<unsigned char>(b)];
}

// The first place at or after `from` where `run` stands in the text; npos when none.
std::size_t firstPlace(std::string_view text, const std::string& run, std::size_t from,
                       CaseMode mode) {
  // Adding the run's length to p, instead of subtracting it from the text's size, avoids an
  // unsigned wrap when the run is longer than the text.
  for (std::size_t p = from; p + run.size() <= text.size(); ++p) {
    std::size_t k = 0;
    while (k < run.size() && sameInRun(text[p + k], run[k], mode)) ++k;
    if (k == run.size()) return p;
  }
  return std::string::npos;
}

bool referenceMatch(std::string_view pattern, std::string_view text, CaseMode mode) {
  const std::vector<Token> tokens = tokenize(pattern);
  // Everything in front of `pos` is matched for good; it only moves forward, so there is no
  // backtracking.
  std::size_t pos = 0;
  // Set from a run wildcard until the literal run behind it has been placed.
  bool pending = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Token& token = tokens[i];
    if (token.kind == Token::kAnyRun) {
      pending = true;
    } else if (token.kind == Token::kAnyOne) {
      if (pos >= text.size()) return false;
      ++pos;
    } else if (pending) {
      std::string run;
      // Gathers the literals up to the next wildcard or "**" star, as the matcher's own run ends
      // at any '*' or '?'. The current token is a plain character here, so the run is never empty.
      while (i < tokens.size() && tokens[i].kind == Token::kCharacter && !tokens[i].fromPair) {
        run += tokens[i++].character;
      }
      // The loop has stopped one token past the run, and the for statement will step on again;
      // without this the token behind the run would be skipped.
      --i;
      const std::size_t place = firstPlace(text, run, pos, mode);
      if (place == std::string::npos) return false;
      // With "*ab" on "abxab" the run is placed at 0 and `pos` becomes 2; the text has 5
      // characters, so the final test fails.
      pos = place + run.size();
      pending = false;
    } else {
      if (pos >= text.size()) return false;
      const bool same = mode == CaseMode::kExact
                            ? text[pos] == token.character
                            : asciiLower(text[pos]) == asciiLower(token.character);
      if (!same) return false;
      ++pos;
    }
  }
  // A run wildcard at the end takes whatever is left; otherwise the text must be used up.
  return pending || pos == text.size();
}

std::string randomText(std::mt19937& random, std::string_view alphabet, std::size_t maxLength) {
  std::uniform_int_distribution<std::size_t> length(0, maxLength);
  // The alphabet must not be empty, or size() - 1 would wrap around. Both bounds are inclusive, so
  // lengths run from 0 to maxLength.
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length(random), ' ');
  for (char& c : text) c = alphabet[pick(random)];
  return text;
}

TEST(WildcardMatch, AgreesWithAStraightforwardReference) {
  // The fixed seed makes a failure repeatable with the same standard library; the distributions
  // may give other values in another one.
  std::mt19937 random(4711);
  // Wildcards are frequent; 'A' and the umlaut pair show the two kinds of case folding.
  constexpr std::string_view kPatternAlphabet = "ab*?*A\x8E";
  // 0x84 occurs in texts only, so a 0x8E in a pattern meets both its equal and its other case.
  constexpr std::string_view kTextAlphabet = "abA*\x84\x8E";
  int matches = 0;
  for (int i = 0; i < 4000; ++i) {
    const std::string pattern = randomText(random, kPatternAlphabet, 8);
    const std::string text = randomText(random, kTextAlphabet, 10);
    // Alternating gives each mode 2000 pairs.
    const CaseMode mode = (i % 2 == 0) ? CaseMode::kExact : CaseMode::kIgnore;
    const bool expected = referenceMatch(pattern, text, mode);
    ASSERT_EQ(wildcardMatch(pattern, text, mode), expected)
        << "pattern '" << pattern << "' text '" << text << "' ignore case " << (i % 2);
    matches += expected ? 1 : 0;
  }
  // Both answers occur often enough for the comparison to mean something.
  EXPECT_GT(matches, 200);
  // Together the bounds ask for more than 5 and less than 95 percent matches; if nearly all pairs
  // failed, agreement would prove little.
  EXPECT_LT(matches, 3800);
}

}  // namespace
}  // namespace ftn
