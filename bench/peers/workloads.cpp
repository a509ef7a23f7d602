#include "workloads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "spawn.h"

namespace peers {

std::string makeInterpretScripts(const std::string &tovdosScript, const std::string &dashScript,
                                 int lines) {
  std::string tov, sh;
  tov.reserve(lines * 24);
  sh.reserve(lines * 32);
  int n = 0;
  for (int i = 0; i < lines; ++i) {
    switch (i % 4) {
      case 0:
        tov += "print line %n% >nul\n";
        sh += "echo line $n >/dev/null\n";
        break;
      case 1:
        n = (i / 4) % 10;
        tov += "option n " + std::to_string(n) + "\n";
        sh += "n=" + std::to_string(n) + "\n";
        break;
      case 2:
        tov += "if %n%==5 print yes >nul\n";
        sh += "if [ $n = 5 ]; then echo yes >/dev/null; fi\n";
        break;
      case 3:
        tov += "option m %n%\n";
        sh += "m=$n\n";
        break;
    }
  }
  // The last value of m shows that every line ran.
  tov += "print done %m%\n";
  sh += "echo done $m\n";
  writeFile(tovdosScript, tov);
  writeFile(dashScript, sh);
  return "done " + std::to_string(n) + "\n";
}

void makeLoopScripts(const std::string &tovdosScript, const std::string &dashScript, int words) {
  std::string list;
  list.reserve(words * 8);
  for (int i = 0; i < words; ++i) {
    if (i) list += ' ';
    list += 'w';
    list += std::to_string(i);
  }
  writeFile(tovdosScript, "foreach w (" + list + ")\nprint %w% >nul\nend\nprint done\n");
  writeFile(dashScript, "for w in " + list + "; do\necho $w >/dev/null\ndone\necho done\n");
}

int makeListingDir(const std::string &dir, int files) {
  if (::mkdir(dir.c_str(), 0755) != 0) return -1;
  const std::string filler(1000, 'x');
  const time_t base = ::time(nullptr) - 400L * 24 * 3600;
  unsigned seed = 12345;
  for (int i = 0; i < files; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/file%05d.txt", i);
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return -1;
    const size_t size = (i * 37) % 1000;
    if (size && ::write(fd, filler.data(), size) != static_cast<ssize_t>(size)) {
      ::close(fd);
      return -1;
    }
    ::close(fd);
    // Times spread over a year, in no relation to the names.
    seed = seed * 1103515245u + 12345u;
    timespec times[2] = {{base, 0}, {base + static_cast<time_t>(seed % (365u * 24 * 3600)), 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
  ::sync();  // so that writing the new files back does not fall into the timed runs
  return 0;
}

std::string braceGroups(int groups) {
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string s;
  for (int g = 0; g < groups && g < 26; ++g) {
    s += '{';
    s += letters[2 * g];
    s += ',';
    s += letters[2 * g + 1];
    s += '}';
  }
  return s;
}

void makeHistory(const std::string &path, int entries) {
  static const char *const forms[] = {
      "cd \\work\\project%d",  "make -j8 target%d",      "ls -l dir%d\\*.txt",
      "print entry %d done", "copy file%d.c backup\\", "if exist out%d.log type out%d.log"};
  std::string text;
  text.reserve(entries * 28);
  char line[96];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(line, sizeof line, forms[i % 6], i, i);
    text += line;
    text += '\n';
  }
  writeFile(path, text);
}

}  // namespace peers
