// The directory commands: cd, pushd, popd, dirs and pwd over one directory
// stack, whose nine newest entries are also the folders "1" to "9" (~1 ...).
#include <climits>
#include <cstdlib>

#include "commands/commands.h"
#include "editor/console.h"
#include "foundation/zuhash.h"
#include "fs/zudir.h"
#include "io/writer.h"
#include "shell/shell.h"

namespace {

ZuVector dirStack;      // element 0 the bottom (oldest), the last the top
ZuString currentDir;    // as last recorded by changeDir
ZuString previousDir;   // current before the last successful changeDir

// 0 on success; otherwise nothing changes, the current drive included.
int changeDir(const ZuString &path) {
  // Filled on first use, so that the first successful change already has a directory to record as
  // the previous one.
  if (currentDir.empty()) ZuDir::getcwd(currentDir);
  const int drive = ZuDir::getcwdrive();
  const int r = ZuDir::chdir(path.chars());
  if (r != 0) {
    // A failed chdir can still have switched the drive, so the old one is put back.
    if (ZuDir::getcwdrive() != drive) ZuDir::chdrive(drive);
    return r;
  }
  previousDir = currentDir;
  // Read back instead of storing path, which may be relative; "cd -" has to work from anywhere
  // later on.
  ZuDir::getcwd(currentDir);
  Console::setConsoleTitle(currentDir.chars());
  return 0;
}

// Folder "1" is the top of the stack. With two entries, "1" is element 1, "2" is element 0, and
// "3" to "9" are removed. The folders hold copies, so a change to the stack shows in them only
// after the next call.
void syncStackFolders() {
  const int n = dirStack.size();
  for (int i = 1; i <= 9; ++i) {
    const char name[2] = {static_cast<char>('0' + i), '\0'};
    if (n >= i) {
      ZuString *copy = new ZuString(*dirStack.str(n - i));
      // A negative result means the table did not take the copy, so it is deleted here.
      if (ZuDir::specialFolder.put(ZuString(name), copy) < 0) delete copy;
    } else {
      ZuDir::specialFolder.remove(ZuString(name));
    }
  }
}

// Reads the directory at the time of the call, so callers push before they change directory.
void pushCurrent() {
  ZuString cwd;
  ZuDir::getcwd(cwd);
  dirStack.append(new ZuString(cwd));
}

// The value of "+N": the digits after the "+", at most INT_MAX.
int indexOf(const ZuString &arg) {
  // strtol stops at LONG_MAX on overflow, so an enormous number ends as INT_MAX and does not wrap
  // to a small or negative index.
  const long n = std::strtol(arg.chars() + 1, nullptr, 10);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

// Only the first digit is checked: "+1" is an index, while "+x" is taken as a directory name.
bool isPlusIndex(const ZuString &arg) { return arg.at(0) == '+' && arg.at(1) >= '0' && arg.at(1) <= '9'; }

// The current directory comes first though it is not on the stack, then the entries from the top
// down: in C with A below B, the line is "C B A".
void writeStack(Writer &out) {
  ZuString line;
  ZuDir::getcwd(line);
  for (int i = dirStack.size() - 1; i >= 0; --i) line << ' ' << *dirStack.str(i);
  out << line << '\n';
}

}  // namespace

// Failure is signalled through shell.fail(); the return value is 0 either way, as in the other
// commands here.
int cmd_pwd(TovdosShell &shell, const ZuString &) {
  ZuString dir;
  ZuDir::getcwd(dir);
  if (dir.empty()) *shell.err() << "can't get current working directory.\n";
  if (dir.empty()) shell.fail();
  else *shell.out() << dir << '\n';
  return 0;
}

int cmd_dirs(TovdosShell &shell, const ZuString &) {
  writeStack(*shell.out());
  return 0;
}

int cmd_chdir(TovdosShell &shell, const ZuString &args) {
  ZuString target;
  bool basedir = false;
  if (args.empty()) {
    // With neither variable set there is no home to go to, so a bare cd prints the current
    // directory.
    if (!getEnv("HOME") && !getEnv("USERPROFILE")) return cmd_pwd(shell, args);
    target = "~";
  } else if (args.at(0) == '-') {
    ZuString option, rest;
    args.splitTo(option, rest);
    if (option.icompare("--basedir") == 0) {
      target = rest;
      basedir = true;
    } else if (option == "-") {
      if (previousDir.empty()) {
        *shell.err() << option << ": can not chdir.\n";
        shell.fail();
        return 0;
      }
      // A copy, because changeDir overwrites previousDir. It stores the directory being left, so a
      // second "cd -" leads back.
      target = previousDir;
    } else {
      *shell.err() << option << ": no such option.\n";
      shell.fail();
      return 0;
    }
  } else {
    target = args;
  }
  // Blanks left before a redirection ("cd dir 2>nul") are no part of the name.
  target.trim();
  TovdosShell::dequote(target);

  if (changeDir(target) == 0) return 0;
  // With --basedir the name may be that of a file: when "\work\a.txt" cannot be entered, "\work\."
  // is tried. The added "\." also makes "\a.txt" lead to the root and not to an empty name.
  if (basedir) {
    const int sep = target.findLastOf("/\\:");
    if (sep >= 0) {
      ZuString parent(target.chars(), sep);
      parent << "\\.";
      if (changeDir(parent) == 0) return 0;
    }
  }
  *shell.err() << target << ": no such file or directory.\n";
  shell.fail();
  return 0;
}

int cmd_pushd(TovdosShell &shell, const ZuString &args) {
  enum { PLAIN, H1, H2 } mode = PLAIN;
  ZuString arg(args);
  arg.trim();
  if (arg.at(0) == '-') {
    ZuString option;
    args.splitTo(option, arg);
    if (option == "-h") mode = H1;
    else if (option == "-H") mode = H2;
  }

  if (arg.empty()) {
    if (dirStack.size() == 0) {
      if (mode == PLAIN) {
        *shell.err() << "pushd: directory stack empty.\n";
        shell.fail();
        return 0;
      }
      pushCurrent();
    } else if (mode == H2) {
      pushCurrent();
    } else {
      ZuString *top = dirStack.str(dirStack.size() - 1);
      // The swap needs this copy, since the next line overwrites the top with the current
      // directory, which in turn must be read before the change.
      const ZuString target(*top);
      ZuDir::getcwd(*top);
      if (changeDir(target) != 0) {
        *shell.err() << "pushd: stack top `" << target << "' not found.\n";
        shell.fail();
        dirStack.deleteAt(dirStack.size() - 1);
        return 0;
      }
    }
  } else if (isPlusIndex(arg)) {
    const int n = indexOf(arg);
    // "+0" stands for the current directory, so nothing moves and the stack is only printed.
    if (n > 0) {
      pushCurrent();
      // Moving the bottom to the top size times gives the stack back, so
      // only the remainder of the turns is made.
      const int size = dirStack.size();
      // The push above makes size at least 1, so the remainder is defined. In C with A below B,
      // the stack becomes A B C: "+1" makes no turn and takes A, "+2" makes one and takes B,
      // leaving C A.
      for (int turns = (n - 1) % size; turns > 0; --turns) dirStack.append(dirStack.shift());
      ZuString *entry = static_cast<ZuString *>(dirStack.shift());
      const int r = changeDir(*entry);
      if (r != 0) *shell.err() << "pushd: directory `" << *entry << "' not found.\n";
      if (r != 0) shell.fail();
      delete entry;
      if (r != 0) return 0;
    }
  } else {
    // Pushed before the change, while the old directory is still current; if the change fails, the
    // entry is deleted again and the stack is as before.
    pushCurrent();
    arg.trim();
    TovdosShell::dequote(arg);
    if (changeDir(arg) != 0) {
      *shell.err() << arg << ": no such directory.\n";
      shell.fail();
      dirStack.deleteAt(dirStack.size() - 1);
      return 0;
    }
  }
  syncStackFolders();
  writeStack(*shell.out());
  return 0;
}

int cmd_popd(TovdosShell &shell, const ZuString &args) {
  if (dirStack.size() == 0) {
    *shell.err() << "popd: dir stack is empty.\n";
    shell.fail();
    return 0;
  }
  // "+N" goes to element N, counted from 0 at the bottom, and leaves the stack as it is.
  if (isPlusIndex(args)) {
    const int n = indexOf(args);
    // Also catches the INT_MAX that an oversized number is cut to.
    if (n >= dirStack.size()) {
      *shell.err() << "popd: " << args << ": bad directory stack index\n";
      shell.fail();
      return 0;
    }
    const ZuString entry(*dirStack.str(n));
    if (changeDir(entry) != 0) {
      *shell.err() << "popd: " << entry << ": not found.\n";
      shell.fail();
      return 0;
    }
    writeStack(*shell.out());
    return 0;
  }
  // The popped entry now belongs to this function and is deleted after its last use in the
  // message. It is gone from the stack even if the change fails, so the folders are renewed first.
  ZuString *entry = static_cast<ZuString *>(dirStack.pop());
  syncStackFolders();
  const int r = changeDir(*entry);
  if (r != 0) *shell.err() << "popd: " << *entry << ": not found.\n";
  if (r != 0) shell.fail();
  delete entry;
  if (r == 0) writeStack(*shell.out());
  return 0;
}
