// The history file: loading arbitrary bytes, and a save followed by a load
// giving back the entries that were loaded.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "editor/history.h"
#include "fuzz/fuzz.h"
#include "platform/host.h"
#include "shell/interactive.h"

namespace {

// Two files for the whole run, removed at exit.
std::string scratch[2];

void removeScratch() {
  for (const std::string &f : scratch) unlink(f.c_str());
}

const std::string &scratchFile(int i) {
  char tmpl[] = "/tmp/tovdos-fuzz-histXXXXXX";
  const int fd = mkstemp(tmpl);
  if (fd >= 0) close(fd);
  scratch[i] = tmpl;
  if (i == 0) std::atexit(removeScratch);
  return scratch[i];
}

}  // namespace

FUZZ_TARGET(histfile) {
  static const std::string &input = scratchFile(0), &saved = scratchFile(1);
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n';

  // Standard input as a history source (no carriage returns dropped).
  if (std::FILE *fp = fmemopen(const_cast<uint8_t *>(data), size, "rb")) {
    History h;
    StreamReader reader(fp);
    h.read(reader);
    std::fclose(fp);
    FUZZ_CHECK(static_cast<size_t>(h.size()) <= lines);
  }

  std::FILE *fp = std::fopen(input.c_str(), "wb");
  if (!fp) return;
  std::fwrite(data, 1, size, fp);
  std::fclose(fp);
  History loaded;
  if (loadHistory(loaded, input.c_str()) != 0) fuzz::fail("loadHistory");
  FUZZ_CHECK(static_cast<size_t>(loaded.size()) <= lines);

  // Into an empty file, every entry as new.
  unlink(saved.c_str());
  loaded.setFileMark(0);
  if (saveHistory(loaded, saved.c_str(), 0) != 0) fuzz::fail("saveHistory");
  History again;
  if (loadHistory(again, saved.c_str()) != 0) fuzz::fail("loadHistory of the saved file");
  FUZZ_CHECK(again.size() == loaded.size());
  for (int i = 0; i < loaded.size(); ++i) {
    // A carriage return before the line feed is read as a CR LF line end.
    ZuString want(*loaded[i]);
    while (want.length() > 0 && want.at(want.length() - 1) == '\r') want.chop();
    ZuString got(*again[i]);
    while (got.length() > 0 && got.at(got.length() - 1) == '\r') got.chop();
    FUZZ_CHECK(got == want);
  }

  // Keeping only the newest entries.
  unlink(saved.c_str());
  loaded.setFileMark(0);
  if (saveHistory(loaded, saved.c_str(), 3) != 0) fuzz::fail("saveHistory keep 3");
  History newest;
  loadHistory(newest, saved.c_str());
  FUZZ_CHECK(newest.size() == (loaded.size() < 3 ? loaded.size() : 3));
}
