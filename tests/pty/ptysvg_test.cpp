#include "tests/pty/ptysvg.h"

#include <gtest/gtest.h>

namespace {

using ptyh::Screen;
using ptyh::toSvg;

bool has(const std::string &svg, const std::string &part) { return svg.find(part) != std::string::npos; }

TEST(PtySvg, ColoursBoldReverseAndMarkup) {
  Screen s(3, 20);
  s.feed("\x1b[32;1mdir\x1b[0m <a&b>\r\n\x1b[7mrev\x1b[m\x1b[38;5;196mred");
  const std::string svg = toSvg(s);
  EXPECT_TRUE(has(svg, "fill=\"#00cd00\" font-weight=\"bold\">dir</tspan>")) << svg;
  EXPECT_TRUE(has(svg, "> &lt;a&amp;b&gt;</tspan>")) << svg;      // text is never markup
  EXPECT_TRUE(has(svg, "fill=\"#ff0000\">red</tspan>")) << svg;    // 256 colours
  // Reverse: the default colours swapped, a background cell under the text.
  EXPECT_TRUE(has(svg, "width=\"25.2\" height=\"18\" fill=\"#d0d0d0\"/>")) << svg;
  EXPECT_TRUE(has(svg, "fill=\"#1c1c1c\">rev</tspan>")) << svg;
}

TEST(PtySvg, WideCharactersStandAloneAndRowsAreTrimmed) {
  Screen s(10, 10, true);
  s.feed("a\xE6\x97\xA5" "b");                 // a, one wide character, b
  const std::string svg = toSvg(s);
  EXPECT_TRUE(has(svg, "<tspan x=\"10\" y=\"23.5\">a</tspan>")) << svg;
  EXPECT_TRUE(has(svg, "<tspan x=\"18.4\" y=\"23.5\">\xE6\x97\xA5</tspan>")) << svg;
  EXPECT_TRUE(has(svg, "<tspan x=\"35.2\" y=\"23.5\">b</tspan>")) << svg;
  EXPECT_TRUE(has(svg, "height=\"38\"")) << svg;   // one row: the rest is blank
  Screen bytes(1, 4);
  bytes.feed("\x82\xa0");                         // Shift-JIS on a byte screen
  EXPECT_TRUE(has(toSvg(bytes), "\xEF\xBF\xBD\xEF\xBF\xBD</tspan>"));
}

}  // namespace
