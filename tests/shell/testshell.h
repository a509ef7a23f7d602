// A shell for tests: lines come from a list, arguments can be given, and the
// prompt on top of the nesting stack is noted at every read.
#pragma once

#include <string>
#include <vector>

#include "editor/history.h"
#include "shell/shell.h"

class TestShell : public TovdosShell {
 public:
  explicit TestShell(std::vector<std::string> script = {}, TovdosShell *caller = nullptr)
      : TovdosShell(caller), lines(std::move(script)) {}

  int readline(ZuString &line) override {
    const ZuString *top = topPrompt();
    prompts.push_back(top ? top->chars() : "");
    if (next >= lines.size()) return -1;
    line = lines[next++].c_str();
    if (history) *history << line;   // as the line editor keeps what it read
    return line.length();
  }
  History *getHistoryObject() override { return history; }
  bool operator!() const override { return next >= lines.size(); }
  const char *className() const override { return "TestShell"; }

  // With arguments set, argv past the end is empty, as in a script.
  int argc() const override { return hasArgs ? static_cast<int>(args.size()) : 0; }
  const ZuString *argv(int n) const override {
    if (!hasArgs) return nullptr;
    static const ZuString none;
    return n >= 0 && n < static_cast<int>(args.size()) ? &args[n] : &none;
  }
  int setLabel(ZuString &name) override {
    labels.emplace_back(name.chars());
    return 0;
  }
  void setArgs(const std::vector<std::string> &words) {
    hasArgs = true;
    args.clear();
    for (const std::string &w : words) args.emplace_back(w.c_str());
  }

  std::vector<std::string> lines;
  std::vector<std::string> prompts;
  std::vector<std::string> labels;
  size_t next = 0;
  History *history = nullptr;   // not owned

 private:
  bool hasArgs = false;
  std::vector<ZuString> args;
};
