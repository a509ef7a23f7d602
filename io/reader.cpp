// Input streams: script files, standard input and command output.
#include "io/reader.h"

#include "io/writer.h"
#include "platform/host.h"

namespace {

// A line that does not fit in a string is read to its end and dropped, so
// that no part of it runs.
void refuseLongLine(ZuString &line, const char *fate) {
  line.erase();
  conErr << "tovdos: line longer than " << ZuString::maxLength << " bytes: " << fate << ".\n";
}

}  // namespace

int Reader::readLine(ZuString &line) {
  line.erase();
  if (eof()) return -1;
  bool tooLong = false;
  for (;;) {
    const int c = getchr();
    if (c == '\n' || (c == -1 && (tooLong || line.length() > 0))) {
      if (!tooLong) return line.length();
      refuseLongLine(line, longLineFate);
      return skipLongLines ? Reader::readLine(line) : 0;
    }
    if (c == -1) return -1;
    if (c == 0x00 || c == 0xFF) continue;   // never part of a line
    if (line.length() < ZuString::maxLength) line += static_cast<char>(c);
    else tooLong = true;
  }
}

// A read error (a directory opened as a file, say) ends the input too, so
// that nobody loops on eof() forever.
int StreamReader::getchr() {
  if (eof()) return -1;
  const int c = std::getc(fp_);
  return c == EOF ? -1 : c;
}

bool StreamReader::eof() const { return !fp_ || std::feof(fp_) || std::ferror(fp_); }

int StreamReader::fd() const { return host::handleOf(fp_); }

// The same as Reader::readLine, but a whole script goes through here: read
// without per-byte locking and append in runs.
int StreamReader::readLine(ZuString &line) {
  line.erase();
  if (eof()) return -1;
  if (fp_ == stdin) std::fflush(stdout);   // whoever types sees what came before
  char run[512];
  int n = 0;
  bool lineFeed = false;
  bool afterCR = false;
  bool tooLong = false;
  flockfile(fp_);
  for (;;) {
    const int c = getc_unlocked(fp_);
    if (c == EOF) break;
    if (c == '\n') {
      lineFeed = true;
      if (crlf_ && afterCR) {
        if (n > 0) --n;
        else line.chop();
      }
      break;
    }
    afterCR = c == '\r';
    if (c == 0x00 || c == 0xFF) continue;
    run[n++] = static_cast<char>(c);
    if (n == static_cast<int>(sizeof run)) {
      if (line.length() > ZuString::maxLength - n) tooLong = true;
      if (!tooLong) line.append(run, n);
      n = 0;
    }
  }
  funlockfile(fp_);
  if (line.length() > ZuString::maxLength - n) tooLong = true;
  if (tooLong) {
    refuseLongLine(line, longLineFate);
    return skipLongLines ? readLine(line) : 0;
  }
  line.append(run, n);
  if (lineFeed) return line.length();
  return line.length() > 0 ? line.length() : -1;
}

int FileReader::open(const char *path) {
  close();
  crlf_ = true;
  if (!path) return -1;
  host::settleOutput();   // the file may be where a standard handle goes
  fp_ = host::fopen(path, "r");
  return fp_ ? 0 : -1;
}

int FileReader::openStandardInput() {
  close();
  crlf_ = true;
  fp_ = host::reopenSaved(0, "r");
  if (!fp_) return -1;
  std::setvbuf(fp_, nullptr, _IONBF, 0);
  return 0;
}

void FileReader::adopt(std::FILE *fp) {
  close();
  crlf_ = true;
  fp_ = fp;
}

void FileReader::close() {
  if (fp_) std::fclose(fp_);
  fp_ = nullptr;
}

int FileReader::getpos(std::fpos_t &pos) { return fp_ ? std::fgetpos(fp_, &pos) : -1; }

int FileReader::setpos(std::fpos_t &pos) { return fp_ ? std::fsetpos(fp_, &pos) : -1; }

int PipeReader::open(const char *command) {
  close();
  if (!command) return -1;
  fp_ = host::popen(command, "r");
  return fp_ ? 0 : -1;
}

void PipeReader::close() {
  if (fp_) host::pclose(fp_);
  fp_ = nullptr;
}
