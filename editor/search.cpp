// Incremental history search and the last word of earlier lines.
#include <cstring>
#include <string>
#include <vector>

#include "editor/getline.h"
#include "foundation/encoding.h"
#include "platform/host.h"

namespace {

// Whether entry text holds query at a character's start: in Shift-JIS a
// trail byte can look like an ASCII character.
bool holds(const char *text, int n, const std::string &query) {
  if (query.empty()) return true;
  const char *p = text;
  const char *end = text + n;
  for (;;) {
    const void *hit = memmem(p, end - p, query.data(), query.size());
    if (!hit) return false;
    const char *at = static_cast<const char *>(hit);
    int i = 0;
    while (text + i < at) i += ZuEncoding::charLen(text + i, n - i);
    if (text + i == at) return true;
    p = at + 1;
  }
}

// Which of the 4096 bits of a pair set stands for the bytes a, b.
unsigned pairBit(unsigned char a, unsigned char b) {
  return ((static_cast<std::uint32_t>(a) << 8 | b) * 2654435761u) >> 20;
}

}  // namespace

void GetLine::SearchBlock::add(const char *text, int n) {
  const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
  for (int k = 0; k < n; ++k) {
    bytes[t[k] >> 6] |= std::uint64_t{1} << (t[k] & 63);
    if (k + 1 < n) {
      const unsigned bit = pairBit(t[k], t[k + 1]);
      pairs[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
  }
}

// A million entries are too many to read at every key: each run of
// searchBlock entries has the set of bytes its lines hold and a hashed set
// of the byte pairs next to each other in them, and a run that lacks a byte
// or a pair of the query is passed over whole (text whose bytes are in every
// line is seldom in every line as pairs). Entries before the one being
// edited do not change; the sets are made as the search first needs them
// and dropped when the history shrinks below them.
void GetLine::indexSearchBlocks() const {
  const int complete = (history.size() - 1) / searchBlock;
  if (static_cast<int>(searchBlocks.size()) > complete) searchBlocks.clear();
  while (static_cast<int>(searchBlocks.size()) < complete) {
    SearchBlock block{};
    const int first = static_cast<int>(searchBlocks.size()) * searchBlock;
    for (int i = first; i < first + searchBlock; ++i) {
      int n = 0;
      const char *t = history.text(i, n);
      block.add(t, n);
    }
    searchBlocks.push_back(block);
  }
}

// From entry `from` towards older (step -1) or newer (+1) entries, short of
// the line being edited: the first holding query, or -1.
int GetLine::seekHolding(int from, int step, const std::string &query) const {
  const int last = history.size() - 2;
  SearchBlock wanted{};
  wanted.add(query.data(), static_cast<int>(query.size()));
  // Only the words the query sets are compared.
  std::vector<int> pairWords;
  for (int w = 0; w < 64; ++w)
    if (wanted.pairs[w]) pairWords.push_back(w);
  const auto lacks = [&](const SearchBlock &has) {
    for (int w = 0; w < 4; ++w)
      if (wanted.bytes[w] & ~has.bytes[w]) return true;
    for (const int w : pairWords)
      if (wanted.pairs[w] & ~has.pairs[w]) return true;
    return false;
  };
  indexSearchBlocks();
  const int indexed = static_cast<int>(searchBlocks.size());
  for (int i = from; i >= 0 && i <= last;) {
    const int block = i / searchBlock;
    if (block < indexed && lacks(searchBlocks[block])) {
      i = step < 0 ? block * searchBlock - 1 : (block + 1) * searchBlock;
      continue;
    }
    int n = 0;
    const char *t = history.text(i, n);
    if (holds(t, n, query)) return i;
    i += step;
  }
  return -1;
}

GetLine::Status GetLine::history_search_backward(int key) { return search(key, -1); }

GetLine::Status GetLine::history_search_forward(int key) { return search(key, +1); }

// The edit area shows the search and the line found. Typed text narrows the
// search (from the match found so far), the search keys step to the next
// older or newer match, Enter runs the line found, Escape or Ctrl-G goes
// back to the line as it was, and any other key takes the line found for
// editing and does its work on it.
GetLine::Status GetLine::search(int, int step) {
  ZuString before;
  buffer.decode(before);
  const int beforePos = pos;
  std::string query;
  int match = -1;
  bool failed = false;
  // The search as it was before each character typed, for a deletion.
  struct State {
    size_t length;
    int match;
    bool failed;
  };
  std::vector<State> states;
  ZuString found;
  const auto show = [&] {
    std::string text = failed ? "(failed search)'" : "(search)'";
    text += query;
    text += "': ";
    if (match >= 0) {
      int n = 0;
      const char *t = history.text(match, n);
      text.append(t, n);
    }
    replace_all_repaint(text.c_str());
  };
  const auto takeFound = [&] {
    if (match >= 0) history.get(match, found);
    else found = before;
    replace_all_repaint(found.chars());
  };
  show();
  for (;;) {
    const int k = getkey();
    const Function f = which_command(k);
    if (k < 0) {
      replace_all_repaint(before.chars());
      return TERMINATE;
    }
    if (f == &GetLine::redraw) {
      redraw(k);
      continue;
    }
    if (f == &GetLine::history_search_backward || f == &GetLine::history_search_forward) {
      const int dir = f == &GetLine::history_search_backward ? -1 : +1;
      const int from = match >= 0 ? match + dir : dir < 0 ? history.size() - 2 : 0;
      const int m = seekHolding(from, dir, query);
      failed = m < 0;
      if (m >= 0) match = m;
      show();
      continue;
    }
    if (k == 0x1B || k == 0x07) {
      replace_all_repaint(before.chars());
      pos = beforePos;
      refresh();
      return CONTINUE;
    }
    if (f == &GetLine::backspace) {
      if (!states.empty()) {
        query.resize(states.back().length);
        match = states.back().match;
        failed = states.back().failed;
        states.pop_back();
      }
      show();
      continue;
    }
    std::string typed;
    if (f == &GetLine::insert) {
      if (k >= host::unicodeKeyBase) {
        char seq[4];
        typed.assign(seq, ZuEncoding::encodeUtf8(static_cast<char32_t>(k - host::unicodeKeyBase), seq));
      } else if (k > 0xFF && k <= 0xFFFF && (k >> 8) != 1) {
        typed = {static_cast<char>(k >> 8), static_cast<char>(k & 0xFF)};
      } else if (k >= 0x20 && k <= 0xFF) {
        typed = static_cast<char>(k);
      }
    }
    if (!typed.empty()) {
      states.push_back({query.size(), match, failed});
      query += typed;
      if (!failed) {
        const int m = seekHolding(match >= 0 ? match : history.size() - 2, step, query);
        if (m >= 0) match = m;
        else failed = true;
      }
      show();
      continue;
    }
    takeFound();
    if (f == &GetLine::enter) return ENTER;
    return interpret(k);
  }
}

// The last word of the line before; again at once, of the line before that.
GetLine::Status GetLine::insert_last_word(int) {
  const bool again = lastWord.line >= 0 && lastkey != 0 && which_command(lastkey) == &GetLine::insert_last_word &&
                     pos == lastWord.end;
  int line = again ? lastWord.line - 1 : history.size() - 2;
  ZuString word;
  for (; line >= 0; --line) {
    const ZuString *e = history[line];
    const int n = e ? count_words(*e) : 0;
    if (n == 0) continue;
    get_nline_nword(line, n - 1, word);
    break;
  }
  if (line < 0) return CONTINUE;
  if (again) {
    const int start = lastWord.end - lastWord.cells;
    buffer.delroom(start, lastWord.cells);
    pos = start;
  }
  const int n = buffer.insert(word.chars(), pos);
  pos += n;
  lastWord = {line, pos, n};
  const int to = column(pos);
  if (to >= offset + width) offset = to - width;
  if (column(pos) < offset) offset = column(pos);
  refresh();
  return CONTINUE;
}
