// Input streams: script files and standard input.
#pragma once

#include <cstdio>

#include "foundation/zustring.h"

class Reader : public ZuObject {
 public:
  virtual int getchr() = 0;        // next byte 0-255, or -1 at the end
  virtual bool eof() const = 0;
  // The next line without its line feed: its length, or -1 at the end.
  virtual int readLine(ZuString &line);
  // A line too long for a string is read to its end and given as an empty
  // line, after a message that ends with what became of it; with skip, the
  // next line is given instead.
  void setLongLineFate(const char *fate, bool skip) { longLineFate = fate, skipLongLines = skip; }

 protected:
  const char *longLineFate = "not run";
  bool skipLongLines = false;
};

// Over a C stream; does not close it.
class StreamReader : public Reader {
 public:
  StreamReader() = default;
  explicit StreamReader(std::FILE *fp) : fp_(fp) {}
  int getchr() override;
  bool eof() const override;
  int readLine(ZuString &line) override;
  int fd() const;
  std::FILE *fp() const { return fp_; }
 protected:
  std::FILE *fp_ = nullptr;
  bool crlf_ = false;   // drop a carriage return right before a line feed
};

// Opens a file (DOS path) for reading and closes it.
class FileReader : public StreamReader {
 public:
  FileReader() = default;
  explicit FileReader(const char *path) { open(path); }
  ~FileReader() override { close(); }
  int open(const char *path);      // 0, or -1
  // Standard input, read a byte at a time so that the programs a script
  // starts read on where the script's lines end. 0, or -1.
  int openStandardInput();
  // Reads fp (taken), a file opened elsewhere.
  void adopt(std::FILE *fp);
  void close();
  int getpos(std::fpos_t &pos);
  int setpos(std::fpos_t &pos);
};

// Reads a command's standard output.
class PipeReader : public StreamReader {
 public:
  PipeReader() = default;
  explicit PipeReader(const char *command) { open(command); }
  ~PipeReader() override { close(); }
  int open(const char *command);   // 0, or -1
  void close();
};
