// Output streams. A shell object writes all its output through Writer
// objects, which the redirection stages swap for files, pipes and the like.
#pragma once

#include <cstdio>

#include "foundation/commandtext.h"
#include "foundation/zustring.h"

class Writer : public ZuObject {
 public:
  virtual Writer &write(char c) = 0;
  virtual Writer &write(const char *s);   // byte by byte through write(char)
  virtual bool isatty() const { return false; }
  // The errno of the first write that failed (what was written since may be
  // lost too), 0 when everything went out. Pushes buffered output out first,
  // so that a full disk shows before the command counts as done.
  virtual int writeError() { return 0; }
  Writer &operator<<(int v);
  Writer &operator<<(char c) { return write(c); }
  Writer &operator<<(const char *s) { return write(s); }
  Writer &operator<<(const ZuString &s) { return write(s.chars()); }
};

// Over a C stream; does not close it.
class StreamWriter : public Writer {
 public:
  StreamWriter() = default;
  explicit StreamWriter(std::FILE *fp) : fp_(fp) {}
  Writer &write(char c) override;
  Writer &write(const char *s) override;
  bool isatty() const override;
  int writeError() override;
  std::FILE *fp() const { return fp_; }
  void setFp(std::FILE *fp) { fp_ = fp; }
  int fd() const;
  bool ok() const { return fp_ != nullptr; }
 protected:
  std::FILE *fp_ = nullptr;
  int error_ = 0;   // of the first failed write
 private:
  void settleStdout() const;
};

// Opens a file (DOS path; mode "w" truncates, "a" appends) and closes it.
class FileWriter : public StreamWriter {
 public:
  FileWriter(const char *path, const char *mode);
  ~FileWriter() override;
  const ZuString &path() const { return path_; }
 private:
  ZuString path_;
};

// Feeds a command's standard input; destroying it waits for the command.
class PipeWriter : public StreamWriter {
 public:
  // The command may hold data (a built-in's pipe to a program); plain text
  // is typed.
  explicit PipeWriter(const CommandText &command);
  ~PipeWriter() override;
  // Starts command; the trimmed command text, or null when it cannot start.
  const ZuString *open(const CommandText &command);
  const ZuString &commandText() const { return command_; }
  // Closes the pipe and waits for the command: its exit status, or -1 when
  // none was running.
  int close();
  // A command that stops reading is no failure of the writer.
  int writeError() override;
 private:
  ZuString command_;
};

// Standard output leaves in blocks, flushed before anything else writes
// where it goes. Called as each command starts: output that stopped growing
// for a while goes out, so that a long loop does not sit on it.
void flushIdleOutput();

// The console writers over standard output and standard error.
extern StreamWriter conOut;
extern StreamWriter conErr;

// Points a standard handle (0, 1 or 2) at a file for one external command and
// puts it back afterwards.
struct Redirect {
  int saved = -1;    // duplicate of the handle before the first redirection
  int handle;
  int opened = 0;

  explicit Redirect(int h) : handle(h) {}
  int set(int h);
  void reset();
  void close();
  // 0, or -1 when name cannot be opened (the caller says so, in its words).
  int switchTo(const ZuString &name, const char *mode);
};
