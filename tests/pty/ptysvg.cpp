/*
 * Turns a Screen into one SVG string, reading it only through its const accessors. toSvg walks
 * each row and gathers neighbouring cells of equal look into runs: lookOf turns a cell's attribute
 * string into colours and flags, and xmlText makes its bytes fit for XML. Background rectangles
 * and the cursor go straight into the picture, while the glyphs collect in a second string
 * appended last. SVG paints in document order, so that split keeps text above every rectangle.
 */
#include "tests/pty/ptysvg.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace ptyh {

namespace {

// The cell width is 0.6 of the font size (14 * 0.6 = 8.4). A run gives only its starting x, so if
// the two stop matching, glyphs drift away from their backgrounds and the cursor.
constexpr double kCellW = 8.4, kCellH = 18, kPad = 10, kFont = 14;
constexpr double kTitleH = 26;
const char *const kForeground = "#d0d0d0";
const char *const kBackground = "#1c1c1c";

// The 16 colours as an xterm shows them.
const char *const palette[16] = {"#000000", "#cd0000", "#00cd00", "#cdcd00", "#3465e0", "#cd00cd",
                                 "#00cdcd", "#e5e5e5", "#7f7f7f", "#ff5555", "#55ff55", "#ffff55",
                                 "#6f8fff", "#ff55ff", "#55ffff", "#ffffff"};

// What a run of cells must share. toSvg compares whole looks to decide where a run ends, so a new
// field has to go into operator== too, or cells that differ in it would be merged.
struct Look {
  std::string fg, bg;      // "" for the default
  bool bold = false, underline = false, reverse = false;
  bool operator==(const Look &o) const {
    return fg == o.fg && bg == o.bg && bold == o.bold && underline == o.underline && reverse == o.reverse;
  }
};

// Needs n in 0..255; lookOf masks its argument to that range, since a negative or larger one would
// index outside the tables. Below 16 comes the palette, then a 6x6x6 cube, then greys. 196 gives
// 180 in the cube, levels 5, 0, 0, hence #ff0000; 232 gives grey 8 and 255 gives 238.
std::string color256(int n) {
  if (n < 16) return palette[n];
  char buf[32];   // room for three ints, whatever the compiler assumes of them
  if (n < 232) {
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    n -= 16;
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", level[n / 36], level[n / 6 % 6], level[n % 6]);
  } else {
    const int g = 8 + 10 * (n - 232);
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", g, g, g);
  }
  return buf;
}

// The parameters of ESC[...m, in order.
Look lookOf(const std::string &attr) {
  std::vector<int> p;
  // The <= lets an empty string or a trailing ";" yield one more, empty parameter, which atoi
  // reads as 0. So "" becomes a single 0 and gives the default look.
  for (size_t i = 0; i <= attr.size();) {
    const size_t end = attr.find(';', i);
    p.push_back(std::atoi(attr.substr(i, end == std::string::npos ? end : end - i).c_str()));
    if (end == std::string::npos) break;
    i = end + 1;
  }
  Look l;
  for (size_t i = 0; i < p.size(); ++i) {
    const int n = p[i];
    if (n == 0) l = Look{};
    else if (n == 1) l.bold = true;
    else if (n == 4) l.underline = true;
    else if (n == 7) l.reverse = true;
    else if (n == 22) l.bold = false;
    else if (n == 24) l.underline = false;
    else if (n == 27) l.reverse = false;
    else if (n >= 30 && n <= 37) l.fg = palette[n - 30];
    else if (n == 39) l.fg.clear();
    else if (n >= 40 && n <= 47) l.bg = palette[n - 40];
    else if (n == 49) l.bg.clear();
    else if (n >= 90 && n <= 97) l.fg = palette[n - 90 + 8];
    else if (n >= 100 && n <= 107) l.bg = palette[n - 100 + 8];
    else if ((n == 38 || n == 48) && i + 2 < p.size() && p[i + 1] == 5) {
      (n == 38 ? l.fg : l.bg) = color256(p[i + 2] & 255);
      // Steps over the mode and the index; otherwise the 1 in "38;5;1" would be taken as bold as
      // well.
      i += 2;
    } else if ((n == 38 || n == 48) && i + 4 < p.size() && p[i + 1] == 2) {
      // Exactly "#", six hex digits and the terminating NUL; the & 255 below keeps each part to
      // two digits.
      char buf[8];
      std::snprintf(buf, sizeof buf, "#%02x%02x%02x", p[i + 2] & 255, p[i + 3] & 255, p[i + 4] & 255);
      (n == 38 ? l.fg : l.bg) = buf;
      i += 4;
    }
  }
  return l;
}

// A cell's text as XML character data; bytes that are no UTF-8 (Shift-JIS on
// a byte screen) show as U+FFFD.
std::string xmlText(const std::string &cell, bool utf8) {
  // Quotes pass unescaped, so the result may stand between tags but not inside an attribute value.
  // On a byte screen each high byte gives its own U+FFFD, which keeps one glyph per cell.
  std::string out;
  for (const char c : cell) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else if (u >= 0x80 && !utf8) out += "\xEF\xBF\xBD";
    else if (u < 0x20 || u == 0x7f) out += ' ';
    else out += c;
  }
  return out;
}

// %g keeps six significant digits and drops trailing zeros, so 3 * 8.4 prints as 25.2 without the
// rounding noise of the double.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

std::string toSvg(const Screen &screen, const SvgOptions &opt) {
  int rows = opt.rows;
  // With no row count given, blank rows are dropped from the bottom up to the last one with text
  // or the cursor's, whichever is lower; one row is left at least.
  if (rows <= 0) {
    rows = screen.rows();
    while (rows > 1 && screen.line(rows - 1).empty() && screen.cursorRow() < rows - 1) --rows;
  }
  const int cols = screen.cols();
  const double top = opt.title.empty() ? 0 : kTitleH;
  const double width = cols * kCellW + 2 * kPad, height = top + rows * kCellH + 2 * kPad;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" +
                    num(height) + "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\">\n";
  svg += "<rect width=\"100%\" height=\"100%\" rx=\"6\" fill=\"" + std::string(kBackground) + "\"/>\n";
  if (!opt.title.empty()) {
    svg += "<rect width=\"100%\" height=\"" + num(kTitleH) + "\" rx=\"6\" fill=\"#3a3a3a\"/>\n";
    svg += "<text x=\"" + num(width / 2) + "\" y=\"17\" text-anchor=\"middle\" fill=\"#bbbbbb\" "
           "font-family=\"sans-serif\" font-size=\"12\">" + xmlText(opt.title, true) + "</text>\n";
  }
  std::string text;
  for (int r = 0; r < rows; ++r) {
    const double y = top + kPad + r * kCellH;
    for (int c = 0; c < cols;) {
      // A run of cells of one look; a wide character stands alone so that
      // it takes exactly its two cells whatever the font's fallback does.
      const Look look = lookOf(screen.attr(r, c));
      // A cell with an empty string is the right half of the character before it, so the result is
      // k + 1 for a narrow character and k + 2 for a wide one.
      const auto next = [&](int k) {   // past the cell at k and a right half
        int e = k + 1;
        while (e < cols && screen.cell(r, e).empty()) ++e;
        return e;
      };
      std::string run = xmlText(screen.cell(r, c), screen.utf8());
      int end = next(c);
      // Only a narrow start may grow, and it stops before a wide character. With "a", a wide
      // character and "b", the runs start at columns 0, 1 and 3, that is x = 10, 18.4 and 35.2.
      if (end == c + 1)
        while (end < cols && next(end) == end + 1 && lookOf(screen.attr(r, end)) == look)
          run += xmlText(screen.cell(r, end++), screen.utf8());
      const std::string fg = look.reverse ? (look.bg.empty() ? kBackground : look.bg)
                                          : (look.fg.empty() ? kForeground : look.fg);
      // Stays empty for the default background when not reversed: no rectangle is drawn and the
      // window's own fill shows through.
      const std::string bg = look.reverse ? (look.fg.empty() ? kForeground : look.fg) : look.bg;
      const double x = kPad + c * kCellW;
      if (!bg.empty())
        svg += "<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num((end - c) * kCellW) +
               "\" height=\"" + num(kCellH) + "\" fill=\"" + bg + "\"/>\n";
      // For a run of blanks only, npos + 1 wraps to 0 and the whole run goes. Its background is
      // already drawn above, so coloured blanks still show.
      run.erase(run.find_last_not_of(' ') + 1);   // blanks at the end show nothing
      if (!run.empty()) {
        text += "<tspan x=\"" + num(x) + "\" y=\"" + num(y + kCellH * 0.75) + "\"";
        if (fg != kForeground) text += " fill=\"" + fg + "\"";
        if (look.bold) text += " font-weight=\"bold\"";
        if (look.underline) text += " text-decoration=\"underline\"";
        text += ">" + run + "</tspan>\n";
      }
      c = end;
    }
  }
  // An explicit row count can cut off the cursor's row; then no block is drawn below the last row
  // shown.
  if (opt.cursor && screen.cursorRow() < rows)
    svg += "<rect x=\"" + num(kPad + screen.cursorCol() * kCellW) + "\" y=\"" +
           num(top + kPad + screen.cursorRow() * kCellH) + "\" width=\"" + num(kCellW) + "\" height=\"" +
           num(kCellH) + "\" fill=\"" + kForeground + "\" fill-opacity=\"0.6\"/>\n";
  // xml:space keeps several blanks inside a run from collapsing into one. The line breaks between
  // the tspans do no harm, as each sets its own x and y.
  svg += "<text xml:space=\"preserve\" font-family=\"DejaVu Sans Mono, Menlo, Consolas, monospace\" "
         "font-size=\"" + num(kFont) + "\" fill=\"" + kForeground + "\">\n" + text + "</text>\n</svg>\n";
  return svg;
}

}  // namespace ptyh
