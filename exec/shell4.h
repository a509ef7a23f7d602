// Command-line expansion and redirection: the writers built-in redirections
// install, and the folder abbreviations. explode4internal, explode4external
// and doHereDocument are TovdosShell members (shell/shell.h).
#pragma once

#include <climits>

#include "foundation/commandtext.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "io/writer.h"

// Discards everything.
class NullWriter : public Writer {
 public:
  Writer &write(char) override { return *this; }
  Writer &write(const char *) override { return *this; }
};

// Forwards to whatever writer a slot holds at the moment of each write.
class WriterClone : public Writer {
 public:
  explicit WriterClone(Writer **target) : slot(target) {}
  Writer &write(char c) override { (*slot)->write(c); return *this; }
  Writer &write(const char *s) override { (*slot)->write(s); return *this; }
  bool forwardsTo(Writer *const *s) const { return slot == s; }
 private:
  Writer **slot;
};

// Length of the "~", "~name" or "..." abbreviation at p (avail bytes of
// typed text there), or 0.
int isFolder(const char *p, int quoted, int atWordStart, int avail = INT_MAX);
// Replaces the n-byte abbreviation at p by its expansion; advances p.
// asData: for a line for a program, the directory goes in as data.
void expandFolder(const char *&p, int n, CommandText &out, bool asData);
// After a ">": a second ">" (skipped) appends. The open mode, "w" or "a".
const char *redirectMode(const char *&p);
// The name after a redirection at p (in text), blanks before it skipped. A
// value in it is taken as written, never expanded a second time.
void readRedirectTarget(const CommandText &text, const char *&p, ZuString &name);
// Opens the file named after a ">" (">>" appends): a new FileWriter, or null.
Writer *openRedirectFile(const CommandText &text, const char *&p);

// A command line may hold several here-documents; the shell's hereDocFile
// names the last one, and the files of the earlier ones wait here until the
// command has run. Removes them (mySystem calls it after every command).
void removeExtraDocuments();
// The pending list is per command line: a back-quoted command run while a
// line is being expanded sets it aside and gets its own.
struct ExtraDocumentScope {
  ExtraDocumentScope();
  ~ExtraDocumentScope();
  ExtraDocumentScope(const ExtraDocumentScope &) = delete;
  ExtraDocumentScope &operator=(const ExtraDocumentScope &) = delete;
  ZuVector saved;
};
