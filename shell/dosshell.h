// The shell's front end of the line editor: keyboard and output on the
// console, the prompt with its "$" escapes and the edit width, and the
// command-name candidates (built-ins, aliases, programs along PATH).
#pragma once

#include <ctime>

#include "editor/getline.h"
#include "foundation/zuhash.h"

class DosShell : public GetLine {
 public:
  DosShell() = default;
  ~DosShell() override = default;

  int getkey() override;
  int pastedByte() override;
  void putchr(int c) override;
  void putText(const char *s, int n) override;
  void putbs(int n) override;
  void start() override;
  void end() override;
  void clear() override;
  int makeTopCompletionList(const ZuString &word, ZuVector &list) override;
  bool builtinCommand(const ZuString &word) const override;
  int prompt() override;
  void redrawPrompt() override;

  void setPrompt(const ZuString &s) { prompt_text = s; }
  // The exit status of the last command, for $R.
  int status = 0;
  // The prompt template expanded (no output, no width change); an empty
  // template gives the default prompt, the current directory and ">".
  // status is the exit status $R shows.
  static void expandPrompt(const ZuString &tmpl, ZuString &out, int status = 0);
  // The same at a given local time (for $D and $T).
  static void expandPrompt(const ZuString &tmpl, ZuString &out, const std::tm &now, int status = 0);
  // The edit room after a prompt of col columns: returns the room and sets
  // newline when the line is edited on a screen line of its own.
  static int editRoom(int col, bool &newline);
  // Whether a file name counts as a program by its name: a suffix com, exe,
  // bat, cmd (any case) or one of executableSuffix.
  static bool hasExecutableSuffix(const ZuString &name);
  // Visible columns of the text after its last newline (escape sequences count nothing).
  static int promptColumns(const ZuString &text);

  // Extra executable suffixes (lower case, no dot) -> the command that runs them.
  static ZuHash executableSuffix;

  ZuString prompt_text;

 private:
  // After the prompt text is written: the edit room (on a line of its own
  // when little is left), the editor's width set to it.
  int placeEditLine(const ZuString &promptText);
  bool ownLine = false;   // the line is edited on a screen line of its own
};
