// The scanner of command text in both encodings, and the quoting of a
// completed name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/lexer.h"
#include "tests/foundation/spans.h"
#include "tests/foundation/textmode.h"

namespace {

constexpr ZuCodeset S = ZuCodeset::sjis, U = ZuCodeset::utf8;

// The pieces as "kind:text" with the state they stand in: d inside double
// quotes, v from a value (the text in the notation of spans.h).
std::vector<std::string> pieces(const std::string &notation) {
  std::vector<std::string> out;
  const CommandText text = spans::parse(notation);
  const std::string line(text.chars(), text.length());
  LineScanner scan(text);
  while (scan.next()) {
    std::string p = "CQSB"[scan.kind()] + std::string(":") + line.substr(scan.at(), scan.length());
    if (scan.inDouble()) p += "/d";
    if (scan.inData()) p += "/v";
    out.push_back(p);
  }
  return out;
}

}  // namespace

TEST(LineScanner, PiecesAndTheirState) {
  struct Case { ZuCodeset mode; std::string line; std::vector<std::string> out; };
  const std::vector<Case> cases = {
      {S, "a \"b\"", {"C:a", "C: ", "Q:\"", "C:b/d", "Q:\"/d"}},
      {S, "'a \"b' c", {"S:'a \"b'", "C: ", "C:c"}},
      {S, "\"'x'\"", {"Q:\"", "C:'/d", "C:x/d", "C:'/d", "Q:\"/d"}},   // no span inside double quotes
      {S, "don't", {"C:d", "C:o", "C:n", "C:'", "C:t"}},               // a lone quote is a character
      {S, "\"a\\\"b\" c", {"Q:\"", "C:a/d", "C:\\\"/d", "C:b/d", "Q:\"/d", "C: ", "C:c"}},   // \" ends nothing
      {S, "\"a\\\\\" x\\\"", {"Q:\"", "C:a/d", "C:\\\\/d", "Q:\"/d", "C: ", "C:x", "C:\\", "Q:\""}},
      {S, "'a\nb'", {"C:'", "C:a", "C:\n", "C:b", "C:'"}},             // nor one whose partner is on the next line
      // A value: its quotes and operators are characters of the value.
      {S, "x«\"|'»y", {"C:x", "C:\"/v", "C:|/v", "C:'/v", "C:y"}},
      {S, "\"«a»\"", {"Q:\"", "C:a/d/v", "Q:\"/d"}},
      // Spans of each origin side by side; the bytes 0x01 and 0x02 are text.
      {S, "«a»‹\"›⟨'⟩'x'\x01\"\x02\"", {"C:a/v", "C:\"/v", "C:'/v", "S:'x'", "C:\x01", "Q:\"", "C:\x02/d", "Q:\"/d"}},
      {U, "⦃a b⦄«»\x01'\x02'", {"C:a/v", "C: /v", "C:b/v", "C:\x01", "S:'\x02'"}},
      // A lead byte at the end of a span is a character of its own.
      {S, "«\x81»|", {"C:\x81/v", "C:|"}},
      {S, "⟨\x81⟩\"a\"", {"C:\x81/v", "Q:\"", "C:a/d", "Q:\"/d"}},
      {S, "«\x81'»x", {"C:\x81/v", "C:'/v", "C:x"}},   // "'" is no trail byte
      {S, "«\x81@»x", {"C:\x81@/v", "C:x"}},
      {U, "«\xe3\x81»\x82|", {"C:\xe3/v", "C:\x81/v", "C:\x82", "C:|"}},
      // Quotes and \" across spans: a value neither escapes nor ends them.
      {S, "\"a\\«\"»\"", {"Q:\"", "C:a/d", "C:\\/d", "C:\"/d/v", "Q:\"/d"}},
      {S, "\"«a\\»\"b\"", {"Q:\"", "C:a/d/v", "C:\\/d/v", "Q:\"/d", "C:b", "Q:\""}},
      {S, "'a«'»'", {"C:'", "C:a", "C:'/v", "C:'"}},
      {S, "\x81\"a\"", {"C:\x81", "Q:\"", "C:a/d", "Q:\"/d"}},
      {S, "\x95\\\"", {"C:\x95\\", "Q:\""}},                            // a trail byte "\" is no separator
      {U, "\x95\\\"", {"C:\x95", "C:\\", "Q:\""}},
      {U, "\xe3\x81\x82'\xe3\x81\x84'", {"C:\xe3\x81\x82", "S:'\xe3\x81\x84'"}},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    EXPECT_EQ(pieces(c.line), c.out) << ZuEncoding::name(c.mode) << ' ' << c.line;
  }
}

// With back-quotes on, a back-quoted command closed on its line is one
// piece, inside double quotes too; a doubled back-quote stands in it, and
// one from a value ends nothing.
TEST(LineScanner, BackquotedCommands) {
  struct Case { const char *line; std::vector<std::string> out; };
  const Case cases[] = {
      {"a`b|c`|", {"C:a", "B:`b|c`", "C:|"}},
      {"\"`x\"y`\"", {"Q:\"", "B:`x\"y`/d", "Q:\"/d"}},
      {"`a``b`c", {"B:`a``b`", "C:c"}},
      {"`a«`|»`", {"B:`a`|`"}},
      {"`a|b", {"C:`", "C:a", "C:|", "C:b"}},   // not closed: characters
  };
  for (const Case &c : cases) {
    TextMode m(S);
    std::vector<std::string> got;
    const CommandText text = spans::parse(c.line);
    LineScanner scan(text, true);
    while (scan.next()) {
      std::string p = "CQSB"[scan.kind()] + std::string(":") + std::string(text.chars() + scan.at(), scan.length());
      if (scan.inDouble()) p += "/d";
      got.push_back(p);
    }
    EXPECT_EQ(got, c.out) << c.line;
  }
}

TEST(QuoteName, WrittenSoThatItReadsBackWhole) {
  struct Case { ZuCodeset mode; NameUse use; std::string name; std::string out; };
  const NameUse P = NameUse::program, B = NameUse::builtin;
  const std::vector<Case> cases = {
      {S, P, "plain.txt", "plain.txt"},
      {S, P, "dir\\a-b_c.txt", "dir\\a-b_c.txt"},
      {S, P, "my docs\\a.txt", "\"my docs\"\\a.txt"},           // a path by its form
      {S, P, "a&b;c|d", "\"a&b;c|d\""},
      {S, P, "it's", "\"it's\""},
      {S, P, "x`touch X`y", "'x`touch X`y'"},
      {S, P, "my $(x)\\sub dir\\f", "'my $(x)'\\'sub dir'\\f"},   // separators stay outside
      {S, P, "%DIR%\\my $x", "%DIR%\\'my $x'"},                   // a variable stays open to expansion
      {S, B, "%DIR%\\100%", "%DIR%\\\"100%%\""},
      {S, P, "a'$b", "'a'\"'\"'$b'"},
      {S, P, "100%x%", "'100%x%'"},
      {S, B, "100%x%", "\"100%%x%%\""},                              // a built-in line: % is doubled
      {S, B, "zz$(x)", "\"zz$(x)\""},                                // and $ in quotes is text
      {S, P, "~\\my docs\\", "~\\\"my docs\"\\"},                   // "~" stays open to expansion
      {S, P, "\x95\\x", "\x95\\x"},                                   // 表x: its trail byte is no separator
      {U, P, "\xe3\x81\x82 x", "\"\xe3\x81\x82 x\""},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    ZuString out;
    quoteName(ZuString(c.name.c_str()), c.use, false, out);
    EXPECT_EQ(std::string(out.chars(), out.length()), c.out) << c.name;
    ZuString back;
    if (c.use == P) {
      unquoteName(out, back);
      EXPECT_EQ(std::string(back.chars(), back.length()), c.name) << c.name;
    }
  }
}

TEST(SplitMarkedWords, AValuesQuotesGroupNothing) {
  struct Case { std::string text; std::vector<std::string> words; };
  const std::vector<Case> cases = {
      {"a \"b c\" 'd e'", {"a", "\"b c\"", "'d e'"}},                     // typed quotes group, as splitTo
      {"x «\"; touch F; \"» y", {"x", "\";", "touch", "F;", "\"", "y"}},
      {"«it's a»'b c'", {"it's", "a'b c'"}},
      {"\"«a b»\"", {"\"a b\""}},                                    // a value inside typed quotes
      {"«» z", {"z"}},                                               // an empty value is no word
      {"‹a\x01›\x02 ⟨b\x81⟩c", {"a\x01\x02", "b\x81" "c"}},
  };
  for (const Case &c : cases) {
    ZuVector v;
    splitDataWords(spans::parse(c.text), v);
    std::vector<std::string> got;
    for (int i = 0; i < v.size(); ++i) got.emplace_back(v.str(i)->chars(), v.str(i)->length());
    EXPECT_EQ(got, c.words) << c.text;
  }
}
