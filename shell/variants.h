// Shells that read a script file or one command line given as text.
#pragma once

#include <cstdio>

#include "io/reader.h"
#include "shell/shell.h"

// A label's file position, as saved by fgetpos.
class LabelOnScript : public ZuObject {
 public:
  explicit LabelOnScript(const std::fpos_t &p) : pos(p) {}
  std::fpos_t pos;
};

class ScriptShell : public TovdosShell {
 public:
  ScriptShell();
  explicit ScriptShell(const char *path);
  ~ScriptShell() override;
  int open(const char *path);           // 0 or -1
  int openStandardInput();
  void adopt(std::FILE *fp);            // reads fp, opened elsewhere (taken)              // 0 or -1
  int addArgv(const ZuString &arg);

  int readline(ZuString &line) override;
  bool operator!() const override;
  int setLabel(ZuString &name) override;
  int goLabel(ZuString &name) override;
  int argc() const override;
  const ZuString *argv(int n) const override;
  void shift() override;
  const char *className() const override { return "ScriptShell"; }

  FileReader &reader() { return file; }

 private:
  FileReader file;
  ZuHash labels;
  ZuVector args;
  bool opened = false;
};

class OneLineShell : public TovdosShell {
 public:
  explicit OneLineShell(const char *cmd);
  OneLineShell(TovdosShell *parent, const ZuString &cmd);

  int readline(ZuString &line) override;
  bool operator!() const override;
  const char *className() const override { return "OneLineShell"; }
  // With arguments (tovdos -c LINE NAME ARG...) the line has %0, %1, ...;
  // without, %1 stays as typed (tovdos -e, eval).
  int addArgv(const ZuString &arg);
  int argc() const override;
  const ZuString *argv(int n) const override;
  void shift() override;

 private:
  ZuString commandLine;
  ZuVector args;
  bool withArgs = false;
};
