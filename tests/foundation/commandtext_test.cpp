// Command text with spans of origin: what the stages ask of it, in both
// encodings.
#include "foundation/commandtext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/foundation/spans.h"
#include "tests/foundation/textmode.h"

namespace {

constexpr ZuCodeset S = ZuCodeset::sjis, U = ZuCodeset::utf8;

std::string bytes(const CommandText &t) { return std::string(t.chars(), t.length()); }

}  // namespace

TEST(CommandText, AppendsSlicesAndOrigins) {
  CommandText t;
  t.appendTyped("echo ", 5);
  t.appendFrom(Origin::Value, "a\x01" "b", 3);
  t.appendFrom(Origin::Argument, "\"", 1);
  t.appendFrom(Origin::Value, "", 0);   // an empty value leaves no span
  t.appendTyped('\x02');
  EXPECT_EQ(bytes(t), "echo a\x01" "b\"\x02");   // the bytes exactly, 0x01 and 0x02 too
  EXPECT_EQ(spans::show(t), "echo «a\x01" "b»‹\"›\x02");
  EXPECT_EQ(t.originAt(4), Origin::Typed);
  EXPECT_EQ(t.originAt(5), Origin::Value);
  EXPECT_EQ(t.originAt(8), Origin::Argument);
  EXPECT_EQ(t.originAt(9), Origin::Typed);
  EXPECT_EQ(t.runEnd(0), 5);
  EXPECT_EQ(t.runEnd(6), 8);
  EXPECT_EQ(t.runEnd(8), 9);
  EXPECT_EQ(t.runEnd(9), 10);
  EXPECT_TRUE(t.hasData());
  EXPECT_FALSE(CommandText("plain").hasData());

  EXPECT_EQ(spans::show(t.slice(6, 9)), "«\x01" "b»‹\"›");
  // A value copied piece by piece stays one span; two values side by side
  // stay two.
  CommandText joined(t.slice(0, 6));
  joined.append(t, 6, 10);
  EXPECT_EQ(spans::show(joined), "echo «a\x01" "b»‹\"›\x02");
  joined.chop();
  joined.chop();
  EXPECT_EQ(spans::show(joined), "echo «a\x01" "b»");
  joined.appendFrom(Origin::Value, "c", 1);
  joined.appendFrom(Origin::Value, "d", 1, true);
  EXPECT_EQ(spans::show(joined), "echo «a\x01" "b»«cd»");
}

// A character never crosses the end of a span: a lead byte at the end of a
// value is a character of its own, whatever follows.
TEST(CommandText, CharactersEndWithTheirSpan) {
  struct Case { ZuCodeset mode; const char *text; int at, len; };
  const Case cases[] = {
      {S, "«\x81»\"", 0, 1},   // a Shift-JIS lead byte, then a typed quote
      {S, "\x81«'»", 0, 1},    // a typed lead byte before a value's quote
      {S, "«\x81'»", 0, 1},    // "'" is no trail byte
      {S, "«\x81@»", 0, 2},    // inside one value a pair is one character
      {S, "«\x82\xa0»x", 0, 2},
      {U, "«\xe3\x81»\x82", 0, 1},
      {U, "«\xe3\x81\x82»", 0, 3},
      {S, "a\x01" "b", 1, 1},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    EXPECT_EQ(spans::parse(c.text).charLen(c.at), c.len) << ZuEncoding::name(c.mode) << ' ' << c.text;
  }
}

// The first word as splitTo takes it from the bytes, the rest with its
// spans; a cut at a separator never falls in a value or a quote.
TEST(CommandText, SplitsKeepTheSpans) {
  struct Case { const char *in, *word, *rest; };
  const Case cases[] = {
      {"if a==a echo «x; y»", "if", "a==a echo «x; y»"},
      {"  «echo a; b»", "«echo»", "«a; b»"},
      {"«if» «a==a» x", "«if»", "«a==a» x"},
      {"«cmd  » tail", "«cmd»", "tail"},
      {"\"a «b c»\" d", "\"a «b c»\"", "d"},
      {"«word»", "«word»", ""},
      {"x «v  »", "x", "«v  »"},   // a value keeps its own trailing blanks
      {"plain words here  ", "plain", "words here"},
      {"«\"a» b\" c", "«\"a»", "b\" c"},             // a value's quote groups nothing
      {"«'x y'» z", "«'x»", "«y'» z"},
      {"'a b'«c d»", "'a b'«c»", "«d»"},
      {"'a «b'» c", "'a", "«b'» c"},                 // nor closes a typed one
  };
  for (const Case &c : cases) {
    CommandText word, rest;
    spans::parse(c.in).splitFirstWord(word, rest);
    EXPECT_EQ(spans::show(word), c.word) << c.in;
    EXPECT_EQ(spans::show(rest), c.rest) << c.in;
  }
  // Words: a value's blanks part them, its quotes group nothing.
  std::vector<CommandText> words;
  spans::parse("a «\"b c\"»'d e' \"f «g\"» h\"  ").splitWords(words);
  std::vector<std::string> shown;
  for (const CommandText &w : words) shown.push_back(spans::show(w));
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "«\"b»", "«c\"»'d e'", "\"f «g\"» h\""}));
  words.clear();
  CommandText("   ").splitWords(words);
  EXPECT_EQ(words.size(), 1u);   // only blanks: one empty word, as splitTo gives
  struct Cut { const char *in; int sep; const char *first, *rest; };
  const Cut cuts[] = {
      {"print «a|b» | tr a b", '|', "print «a|b» ", " tr a b"},
      {"x «\"|» y", 0, "x «\"|» y", ""},
      {"x «\"» | y", '|', "x «\"» ", " y"},        // a value's quote opens nothing
      {"\"a|b\" 'c|d' e|f", '|', "\"a|b\" 'c|d' e", "f"},
      {"'a«'»|b'", '|', "'a«'»", "b'"},            // nor does it close a typed span
      {"a\\«\"»|b", '|', "a\\«\"»", "b"},
  };
  for (const Cut &c : cuts) {
    CommandText first, rest;
    EXPECT_EQ(spans::parse(c.in).splitAt("|", first, rest), c.sep) << c.in;
    EXPECT_EQ(spans::show(first), c.first) << c.in;
    EXPECT_EQ(spans::show(rest), c.rest) << c.in;
  }
}

// Copies, moves and assignments keep every span, however many a text holds.
TEST(CommandText, CopiesKeepEverySpan) {
  const char *const texts[] = {"plain", "a «b» c", "«a»‹b›", "«a» ‹b› ⟨c⟩", "«1»«2» «3» «4» «5» x"};
  for (const char *text : texts) {
    const CommandText t = spans::parse(text);
    CommandText copy(t);
    EXPECT_EQ(spans::show(copy), text);
    CommandText assigned = spans::parse("«1» «2» «3» «4»");
    assigned = t;
    EXPECT_EQ(spans::show(assigned), text);
    CommandText moved(std::move(copy));
    EXPECT_EQ(spans::show(moved), text);
    assigned = std::move(moved);
    EXPECT_EQ(spans::show(assigned), text);
    const CommandText &same = assigned;
    assigned = same;
    EXPECT_EQ(spans::show(assigned), text);
    CommandText pieces;   // piece by piece onto an empty text
    pieces.append(t, 0, 1);
    pieces.append(t, 1, t.length());
    EXPECT_EQ(spans::show(pieces), text);
    EXPECT_EQ(spans::show(t.slice(0)), text);
  }
}
