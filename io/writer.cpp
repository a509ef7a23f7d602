// Output streams, the console writers and handle redirection.
#include "io/writer.h"

#include <cerrno>

#include "io/reader.h"
#include "platform/host.h"

#if defined(__GNUC__)
#define TOVDOS_EARLY __attribute__((init_priority(101)))
#else
#define TOVDOS_EARLY
#endif

// Early, so that other tables may write to the console while they are built.
StreamWriter conOut TOVDOS_EARLY(stdout);
StreamWriter conErr TOVDOS_EARLY(stderr);

Writer &Writer::write(const char *s) {
  if (s) {
    for (; *s; ++s) write(*s);
  }
  return *this;
}

Writer &Writer::operator<<(int v) {
  ZuString text;
  text.addValueOf(v);
  return write(text.chars());
}

// Standard output is flushed lazily (see flushAll in the shell): before
// anything else may write where it goes, such as standard error.
void StreamWriter::settleStdout() const {
  if (fp_ == stderr) std::fflush(stdout);
}

Writer &StreamWriter::write(char c) {
  settleStdout();
  if (fp_ && std::fputc(static_cast<unsigned char>(c), fp_) == EOF && !error_) error_ = errno ? errno : EIO;
  return *this;
}

Writer &StreamWriter::write(const char *s) {
  settleStdout();
  if (fp_ && s && std::fputs(s, fp_) == EOF && !error_) error_ = errno ? errno : EIO;
  return *this;
}

void flushIdleOutput() {
  static unsigned commands = 0;
  static size_t waiting = 0;   // bytes held at the last look
  if ((++commands & 63) != 0) return;
  const size_t held = host::pendingOutput(stdout);
  if (held > 0 && held == waiting) {
    std::fflush(stdout);
    waiting = 0;
    return;
  }
  waiting = held;
}

int StreamWriter::writeError() {
  if (fp_ && !error_ && (std::fflush(fp_) != 0 || std::ferror(fp_))) error_ = errno ? errno : EIO;
  return error_;
}

bool StreamWriter::isatty() const { return host::isTerminal(fp_); }

int StreamWriter::fd() const { return host::handleOf(fp_); }

FileWriter::FileWriter(const char *path, const char *mode) {
  if (!path || !mode) return;
  path_ = path;
  host::settleOutput();   // the file may be where a standard handle goes
  fp_ = host::fopen(path, mode);
  if (fp_ && mode[0] == 'a') std::fseek(fp_, 0, SEEK_END);
}

FileWriter::~FileWriter() {
  if (fp_) std::fclose(fp_);
}

PipeWriter::PipeWriter(const CommandText &command) { open(command); }

PipeWriter::~PipeWriter() { close(); }

int PipeWriter::close() {
  if (!fp_) return -1;
  const int status = host::pclose(fp_);
  fp_ = nullptr;
  return status;
}

int PipeWriter::writeError() {
  const int e = StreamWriter::writeError();
  return e == EPIPE ? 0 : e;
}

const ZuString *PipeWriter::open(const CommandText &command) {
  if (fp_) {
    host::pclose(fp_);
    fp_ = nullptr;
  }
  fp_ = host::popen(command, "w");
  if (!fp_) return nullptr;
  command_ = command.bytes();
  command_.trim();
  return &command_;
}

// ---- Redirect ---------------------------------------------------------------

// What the shell wrote before a switch belongs to the old target: the host
// layer flushes it as the handle moves.
int Redirect::set(int h) {
  if (saved == -1) saved = host::dupSaved(handle);
  if (saved == -1) return -1;   // no way back: the handle stays where it is
  const int r = host::moveHandle(h, handle);
  opened = 1;
  return r;
}

void Redirect::reset() {
  if (saved == -1) return;
  host::restoreHandle(saved, handle);
  saved = -1;
}

void Redirect::close() {
  if (saved != -1 && opened) {
    host::closeHandle(handle);
    opened = 0;
  }
}

int Redirect::switchTo(const ZuString &name, const char *mode) {
  int r = -1;
  if (mode && mode[0] == 'r') {
    FileReader reader(name.chars());
    if (!reader.eof()) r = set(reader.fd());
  } else {
    FileWriter writer(name.chars(), mode);
    if (writer.ok()) r = set(writer.fd());
  }
  return r < 0 ? -1 : 0;
}
