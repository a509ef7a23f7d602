/*
 * Builds the inputs the timed programs work on: equivalent scripts for two shells, directories, a
 * brace pattern and a history file. The two script makers assemble the text in memory beside the
 * output it must produce, write both out and hand back only the paths of the expected output. The
 * directory makers need a path that does not exist yet and stop with -1 at the first failure,
 * leaving what was already made. Everything follows from the arguments and fixed constants, except
 * that the listing's file times are counted back from the present.
 */
#include "workloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "spawn.h"

namespace peers {

namespace {

// One Japanese word in each encoding: hiragana whose Shift-JIS trail bytes
// are all above 0x7F, so no byte of it reads as ASCII in either mode.
constexpr const char *kWordUtf8 = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86";
constexpr const char *kWordSjis = "\x82\xA0\x82\xA2\x82\xA4";

// A text with the Japanese word marked by "@", in each encoding.
struct Both {
  std::string utf8, sjis;
  // Copies byte by byte apart from "@", so the text passed in has to be ASCII to be right in both
  // encodings, and a literal "@" cannot be written.
  void add(const std::string &text) {
    for (const char ch : text) {
      if (ch == '@') {
        utf8 += kWordUtf8;
        sjis += kWordSjis;
      } else {
        utf8 += ch;
        sjis += ch;
      }
    }
  }
};

Expected wants(const Scripts &to, const Both &out) {
  const Expected e{to.utf8 + ".want", to.sjis + ".want"};
  writeFile(e.utf8, out.utf8);
  writeFile(e.sjis, out.sjis);
  return e;
}

}  // namespace

// Works in rounds of four lines: assign n, print it, test it, copy it to m. Here n follows the
// script's own variable, so the expected output grows along with the scripts. The closing line
// prints m but is predicted from n, which requires whole rounds: 40 lines give n = 0 to 9, one
// "yes" and "done 9".
Expected makeInterpretScripts(const Scripts &to, int lines) {
  Both tov, out;
  std::string sh;
  tov.utf8.reserve(lines * 24);
  tov.sjis.reserve(lines * 24);
  sh.reserve(lines * 32);
  int n = 0;
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0:
        // The round number modulo ten: i = 20 gives 5, so one round in ten takes the branch that
        // prints "yes".
        n = (i / 4) % 10;
        tov.add("option n " + std::to_string(n) + "\n");
        sh += "n=" + std::to_string(n) + "\n";
        break;
      case 1:
        tov.add("print line %n% @\n");
        sh += std::string("echo line $n ") + kWordUtf8 + "\n";
        out.add("line " + std::to_string(n) + " @\n");
        break;
      case 2:
        tov.add("if %n%==5 print yes\n");
        sh += "if [ $n = 5 ]; then echo yes; fi\n";
        if (n == 5) out.add("yes\n");
        break;
      case 3:
        tov.add("option m %n%\n");
        sh += "m=$n\n";
        break;
    }
  }
  tov.add("print done %m%\n");
  sh += "echo done $m\n";
  out.add("done " + std::to_string(n) + "\n");
  writeFile(to.utf8, tov.utf8);
  writeFile(to.sjis, tov.sjis);
  writeFile(to.dash, sh);
  return wants(to, out);
}

Expected makeLoopScripts(const Scripts &to, int words, bool japanese) {
  Both list, out;
  for (int i = 0; i < words; ++i) {
    // The index keeps the words distinct; four words with japanese on are w0, @1, w2 and @3,
    // before "@" is replaced.
    std::string word(japanese && i % 2 ? "@" : "w");
    word += std::to_string(i);
    if (i) list.add(" ");
    list.add(word);
    out.add(word + "\n");
  }
  out.add("done\n");
  writeFile(to.utf8, "foreach w (" + list.utf8 + ")\nprint %w%\nend\nprint done\n");
  writeFile(to.sjis, "foreach w (" + list.sjis + ")\nprint %w%\nend\nprint done\n");
  writeFile(to.dash, "for w in " + list.utf8 + "; do\necho $w\ndone\necho done\n");
  return wants(to, out);
}

int makeListingDir(const std::string &dir, int files) {
  if (::mkdir(dir.c_str(), 0755) != 0) return -1;
  const std::string filler(1000, 'x');
  // 400 days back plus an offset of less than 365 days keeps each modification time at least 35
  // days in the past.
  const time_t base = ::time(nullptr) - 400L * 24 * 3600;
  unsigned seed = 12345;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%05d.txt", i);
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    // 37 and 1000 share no factor, so a thousand files in a row take each size from 0 to 999 once,
    // and the filler is long enough for all of them. Size 0 skips the write.
    const size_t size = (i * 37) % 1000;
    if (size && ::write(fd, filler.data(), size) != static_cast<ssize_t>(size)) {
      ::close(fd);
      return -1;
    }
    ::close(fd);
    // Times spread over a year, in no relation to the names.
    seed = seed * 1103515245u + 12345u;
    // The second element is the modification time. It is set after the write, which would
    // otherwise replace it with the present.
    timespec times[2] = {{base, 0}, {base + static_cast<time_t>(seed % (365u * 24 * 3600)), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  ::sync();  // so that writing the new files back does not fall into the timed runs
  return 0;
}

std::string braceGroups(int groups) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  // Each group uses up two of the 52 letters, hence the limit of 26. The count of expanded words
  // doubles with each group: 16 groups stand for 65536 words.
  for (int g = 0; g < groups && g < 26; ++g) {
    s += '{';
    s += letters[2 * g];
    s += ',';
    s += letters[2 * g + 1];
    s += '}';
  }
  return s;
}

int makeCompletionDir(const std::string &dir, int files) {
  if (::mkdir(dir.c_str(), 0755) != 0) return -1;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/n%05d", i);
    const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    ::close(fd);
  }
  ::sync();
  return 0;
}

long makeHistory(const std::string &path, int entries) {
  static const char *const forms[] = {
      "cd \\work\\projects\\client%d\\src",     "make -j8 target%d CFLAGS=-O2",
      "ls -l \\work\\data\\dir%d\\*.txt",        "print entry %d done with it",
      "copy file%d.c \\work\\backup\\old\\",    "if exist out%d.log type out%d.log"};
  std::string text;
  text.reserve(static_cast<size_t>(entries) * 40);
  char line[96];
  for (int i = 0; i < entries; ++i) {
    // The last form has two numbers, so i is passed twice; printf ignores the surplus argument for
    // the others.
    std::snprintf(line, sizeof line, forms[i % 6], i, i);
    text += line;
    text += '\n';
  }
  writeFile(path, text);
  return static_cast<long>(text.size());
}

}  // namespace peers
