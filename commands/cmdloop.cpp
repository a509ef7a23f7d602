// foreach loops and sub definitions in keyword form.
#include <cstring>
#include <memory>
#include <vector>

#include "commands/commands.h"
#include "foundation/quoting.h"
#include "foundation/zuhash.h"
#include "fs/wildcard.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "shell/bufshell.h"

namespace {

const ZuString noArgument;

}  // namespace

// ---- the commands ---------------------------------------------------------------

namespace {

// The values of a foreach loop. A list may hold a hundred thousand words:
// they stay in one text, each an offset and a length into it.
class WordList {
 public:
  explicit WordList(const ZuString &text = ZuString()) : text_(text) {}
  int size() const { return static_cast<int>(spans_.size()); }
  void add(int start, int length) { spans_.push_back({start, length}); }
  // A word of its own, copied to the end of the text.
  void append(const char *s, int n) {
    const int at = text_.length();
    text_.append(s, n);
    add(at, text_.length() - at);
  }
  void append(const WordList &from, int i) {
    append(from.text_.chars() + from.spans_[i].start, from.spans_[i].length);
  }
  ZuString *value(int i) const {
    return new ZuString(text_.chars() + spans_[i].start, spans_[i].length);
  }
  const char *text() const { return text_.chars(); }
  int start(int i) const { return spans_[i].start; }
  int length(int i) const { return spans_[i].length; }

 private:
  struct Span {
    int start, length;
  };
  ZuString text_;
  std::vector<Span> spans_;
};

// The list with the file names that patterns stand for, in expanded (made
// only when a word names files: most lists are their words). 0, or -1 when
// memory ran out.
int expandPatterns(const WordList &words, WordList &expanded, bool &expands) {
  expands = false;
  for (int w = 0; w < words.size(); ++w) {
    const char *text = words.text() + words.start(w);
    const int length = words.length(w);
    // A word without either byte names no files.
    if (!std::memchr(text, '*', length) && !std::memchr(text, '?', length)) {
      if (expands) expanded.append(words, w);
      continue;
    }
    const ZuString word(text, length);
    ZuVector matches;
    if (fnexplode(word.chars(), matches) != 0) return -1;
    if (matches.size() > 0 && !expands) {
      expands = true;
      for (int k = 0; k < w; ++k) expanded.append(words, k);
    }
    if (!expands) continue;
    if (matches.size() == 0) {
      expanded.append(words, w);
    } else {
      for (int i = 0; i < matches.size(); ++i) {
        const ZuString &name = static_cast<const ZuFileStat *>(matches.at(i))->nameString();
        expanded.append(name.chars(), name.length());
      }
    }
  }
  return 0;
}

}  // namespace

int cmd_foreach(TovdosShell &shell, const ZuString &args) {
  ZuString var, rest;
  args.splitTo(var, rest);
  if (var.empty()) {
    *shell.err() << "foreach: foreach VARNAME VALUE-1 VALUE-2 ...\n";
    shell.fail();
    return 0;
  }
  var.downcase();
  auto body = std::make_unique<BufferedShell>();
  if (readBlock(shell, *body, "foreach>", "foreach", "end") == TovdosShell::ABANDONED) return 0;

  rest.trim();
  if (rest.at(0) == '(') rest.shift();
  if (rest.lastchar() == ')') rest.chop();
  rest.trim();
  const int failures = allocationFailures();
  WordList words(rest);
  for (int pos = 0, length = 0, at; (at = rest.nextWord(pos, length)) >= 0;) words.add(at, length);
  rest.erase();
  WordList expanded;
  bool expands = false;
  if (expandPatterns(words, expanded, expands) != 0 || allocationFailedSince(failures)) {
    *shell.err() << "foreach: memory allocation error\n";
    shell.fail();
    return 0;
  }
  const WordList &values = expands ? expanded : words;

  const ZuObject *current = properties.get(var);
  std::unique_ptr<ZuObject> saved(current ? current->clone() : nullptr);

  auto *argv = new ZuVector;
  for (int i = 0; i < shell.argc(); ++i) {
    const ZuString *a = shell.argv(i);
    argv->append(new ZuString(a ? *a : noArgument));
  }
  body->setArgv(argv);

  // One nested run for the whole loop: a body ended early by exit goes on
  // with the next value, one left by a goto ends it.
  int i = 0;
  if (values.size() > 0) {
    shell.runNested(*body, [&] {
      if (i >= values.size()) return false;
      properties.put(var, values.value(i++));
      body->rewind();
      return true;
    });
  }
  if (saved) properties.put(var, saved.release());
  else properties.remove(var);
  return 0;
}

int cmd_sub(TovdosShell &shell, const ZuString &args) {
  if (args.empty()) {
    Writer &out = *shell.out();
    for (ZuHash::Each e(functions); *e; ++e) {
      const auto *body = dynamic_cast<const BufferedShell *>(e->value());
      if (!body) continue;
      out << e->key() << "{\n";
      for (int i = 0; i < body->size(); ++i) {
        out << "\t" << body->statement(i) << "\n";
      }
      out << "}\n";
    }
    return 0;
  }
  auto body = std::make_unique<BufferedShell>();
  if (readBlock(shell, *body, "sub>", "sub", "endsub") == TovdosShell::ABANDONED) return 0;
  ZuString name(args);
  name.downcase();
  defineSub(name, std::move(body));
  return 0;
}

