// The host layer: the shell's own operating system (drives, DOS paths, the
// directory search, processes, the console, the desktop) played over POSIX.
// Nothing outside platform/ talks to the operating system about paths, files,
// directories, processes or the terminal; it calls these functions.
//
// Paths given to these functions are in DOS notation ("C:\tmp\x", "\usr",
// "sub/dir", "nul"); paths they return are DOS notation too, unless a name
// says "host". All functions are for the one shell thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "foundation/commandtext.h"
#include "foundation/encoding.h"

namespace host {

// ---- start-up (paths.cpp) -------------------------------------------------
// Reads TOVDOS_DRIVES into the drive table, sets each drive's current
// directory, rewrites PATH from host form (":") to the shell's form (";"),
// and sets TMP when neither TEMP nor TMP is set. Called once, first thing in
// main, before anything reads the environment. Safe to call again (tests).
void init();

// ---- paths and drives (paths.cpp) -----------------------------------------
// Host path of a DOS path. 0, or -1 with errno ENOENT for an unmapped drive
// (or an empty path). The result is absolute; "." and ".." are applied by
// name and never climb above the drive's root.
int toHost(const char *dospath, std::string &hostpath);
// The null device "nul" (any case, with or without a colon).
bool isNulDevice(const char *dospath);
// DOS form of an absolute host path ("/tmp/x" -> "C:\tmp\x"); a host path
// below no mapped drive keeps its slashes turned into backslashes.
void toDos(const char *hostpath, std::string &dospath);
int chdir(const char *dospath);           // _chdir; a drive prefix also makes that drive current
int getcwd(std::string &dosdir);          // _getcwd2: current drive and directory, "C:\tmp\x"
int chdrive(int letter);                  // _chdrive; -1 for an unmapped letter
int getdrive();                           // the current drive letter, upper case ('C')
int fullpath(const char *dospath, std::string &dosfull);  // _fullpath; 0 or -1
bool driveMapped(int letter);
// Root of a mapped drive as a host directory ("/" for C by default); empty if unmapped.
std::string driveRoot(int letter);

// Splits a DOS path after its last separator (or after a leading "X:"):
// "C:\tmp\*.txt" gives "C:\tmp\" and "*.txt"; "X:a" gives "X:" and "a".
void splitPath(const char *dospath, std::string &dir, std::string &last);
// The length of the character at s in the text encoding (0 at the end). In
// sjis a lead byte before "/" stands alone: a host name never holds "/".
int charBytes(const char *s);

// ---- files (files.cpp) ----------------------------------------------------
std::FILE *fopen(const char *dospath, const char *mode);  // errno set on failure
// A new file for writing, created exclusively and readable by its owner only
// (for files that may hold what the user typed); null with errno EEXIST when
// the name is taken.
std::FILE *createPrivate(const char *dospath);
int access(const char *dospath, int mode);                // as POSIX access: 0 or -1
int remove(const char *dospath);
int rename(const char *from, const char *to);  // replaces an existing `to`, as POSIX does

struct FileStatus {
  bool isDir = false;
  bool ownerWritable = true;
  bool ownerExecutable = false;
  std::uint64_t size = 0;
  std::time_t mtime = 0;
  // Owned by the user running the shell, or by root, and writable by nobody
  // else: safe to run as a script found where others may put files.
  bool trusted = false;
};
int stat(const char *dospath, FileStatus &st);            // 0, or -1 with errno
// 0 when the path itself is a symbolic link: what it holds, and its own
// modification time; -1 otherwise.
int linkStatus(const char *dospath, std::string &target, std::time_t &mtime);
// The file-mode creation mask (the low nine bits): the current one, after
// setting it to mask when mask is not negative.
int umask(int mask);

// Temporary file: a fresh name in the directory of TEMP, else TMP, created at
// once, empty, mode 0600, exclusively. dospath receives its full name; -1
// when nothing could be made. The first fopen for writing (or capture) of
// that name writes through the descriptor that made it.
int tmpnam(std::string &dospath);
// A descriptor for writing the temporary file of that host path, a copy of
// the one that made it, the file emptied; -1 when none can be had, -2 when
// it is none of tmpnam's. fopen for writing of that name uses it. lend: the one that
// made it, which temporaryReturned gives back instead of closing it.
int temporaryForWriting(const std::string &hostpath, bool lend = false);
int temporaryReturned(const std::string &hostpath, int fd);   // 0, or close's -1
// A descriptor for reading it from the start, opened from the one that made
// it; -1 when none can be had, -2 when it is none of tmpnam's. fopen for
// reading of that name uses it: a name in TMP that someone else pointed
// elsewhere meanwhile is never followed.
int temporaryForReading(const std::string &hostpath);
struct ChildSetup;
// A written temporary file (a here-document) given to the programs of the
// running line: the handle N, 3 to 9, that a child gets it on, read-only and
// from the start ("<&N" in a line for sh), and in dosName the name a program
// opens it by ("/dev/fd/N" where the host has one). -1 when it is none of
// tmpnam's or no descriptor is left, -2 when seven documents hold every
// handle. It stays until the file is removed.
int documentHandle(const char *dospath, std::string &dosName);
// The documents whose handle a line (or a program's words) names, "<&N" or
// "/dev/fd/N", put in setup.handles: no other child gets them.
void documentsNamed(const std::string &text, ChildSetup &setup);
// Removes every file tmpnam made that remove has not; safe in a signal handler.
void removeTemporaries();
// A signal handler: removeTemporaries, then the signal's default action.
// tmpnam installs it for SIGTERM, SIGHUP, SIGINT and SIGQUIT where they are at their
// default action.
[[noreturn]] void endWithTemporaries(int sig);

// ---- start-up scripts (startup.cpp) ---------------------------------------
// A start-up script opened once and judged on the open file: a regular file
// of the user's (or root's) that nobody else may write; a name that is a
// symbolic link must be the user's (or root's) as well, and still the same
// link after the open. What was judged is what runs and what is hashed.
struct StartupFile {
  std::FILE *fp = nullptr;   // for reading from the start; the caller closes it
  std::string hostPath;      // the name's absolute host path
  std::string content;       // the whole file as it was read
};
inline constexpr int STARTUP_MISSING = 1;   // nothing there, or no regular file
inline constexpr int STARTUP_REFUSED = 2;   // another user's, or others may write it
// 0 (f.fp open), STARTUP_MISSING or STARTUP_REFUSED.
int openStartup(const char *dospath, StartupFile &f);
// The directory of the running program (/proc/self/exe), in DOS form: 0 or -1.
int programDirectory(std::string &dosdir);
// Makes the directory and those above it that are missing, mode 0700: 0 or -1.
int makeDirectories(const char *dospath);

// ---- files that several shells rewrite (sharedfile.cpp) ---------------------
// The result for a name that is a directory, FIFO or device.
inline constexpr int NOT_REGULAR = -2;
// Opens a regular file for reading, never blocking on a FIFO or a device:
// 0, -1 with errno, or NOT_REGULAR (nothing opened).
int openRegular(const char *dospath, std::FILE *&fp);
// Adds `lines` (whole lines) to the end of the file under an exclusive lock,
// so that shells saving at once take turns, after a line feed when the file
// does not end in one; then, when keep > 0, only the newest `keep` lines
// stay. The file is read in pieces, never whole. Symbolic links are
// followed; the file keeps its mode (a new one is 0600). The new content goes
// to a new file renamed over the old one, or, when the directory cannot be
// written, into the file itself. 0, -1 with errno and the file as it was, or
// NOT_REGULAR.
int appendShared(const char *dospath, const std::string &lines, long keep);
// Completes a rewrite in place that a shell killed half-way left in its
// journal, so that the file holds the whole new content before it is read.
// 0 (also when there is nothing to do), or -1 with errno.
int finishShared(const char *dospath);

// Replaces the whole content of a small file (created 0600 when missing)
// under the same lock and by the same rename as appendShared: edit gets the
// content and changes it. 0, or -1 with errno and the file as it was.
int rewriteShared(const char *dospath, const std::function<void(std::string &)> &edit);

// Duplicate of a descriptor that children do not inherit (saved handles).
int dupSaved(int fd);

// ---- descriptors and the standard handles (handles.cpp) ---------------------
// What the shell's C streams hold goes out before a descriptor changes hands
// (a handle pointed elsewhere or put back, a child started, a file opened
// that a handle may already reach), so that output keeps its order. The one
// routine that flushes for that reason; the others here call it.
void settleOutput();
// Points handle at fd, as dup2: handle, or -1 with errno.
int moveHandle(int fd, int handle);
// Points handle back at saved (from dupSaved) and closes saved; a negative
// saved does nothing.
void restoreHandle(int saved, int handle);
// Closes fd (a standard handle after settleOutput); a negative fd does nothing.
int closeHandle(int fd);
// A stream over a duplicate of fd (made by dupSaved) that children do not
// inherit; null with errno, nothing left open.
std::FILE *reopenSaved(int fd, const char *mode);
// A pipe whose ends children do not inherit: 0, or -1 with errno.
int openPipe(int fds[2]);
int handleOf(std::FILE *fp);              // the descriptor of fp, -1 for null
bool isTerminal(std::FILE *fp);
std::size_t pendingOutput(std::FILE *fp); // bytes written to fp and not yet out
// Flushes fp: 0, or -1 when not all of it could go out; what is left is then
// dropped and the error cleared, so that it never reaches a later target.
int flushOrDrop(std::FILE *fp);

// ---- capturing a command's output (capture.cpp) ---------------------------
// A back-quoted command writes into `output`, a pipe read by a copier thread
// that puts the text into the file (blanks folded: a run of them as its first
// one) until `limit` bytes are kept, then stops reading, so that a command
// writing on ends (SIGPIPE) instead of filling the disk.
struct Copier;
struct Capture {
  Copier *copier = nullptr;
  int output = -1;   // for the command's handle 1
};
// 0, or -1 with errno (nothing started).
int captureStart(const char *dospath, long limit, Capture &c);
// After the command: closes `output`, waits for the copier. 0 when all was
// kept, 1 when it stopped at the limit, -1 with errno when the file could not
// be written.
int captureEnd(Capture &c);

// ---- the directory search (find.cpp) ---------------------------------------
// Attribute bits of the search record.
enum : unsigned {
  ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04,
  ATTR_LABEL = 0x08, ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20,
};
// In a search mask: the names alone, as the directory lists them, with the
// directory, archive, hidden and link marks that it gives for free; size,
// time and the other bits are left empty. Nothing is stat'ed but an entry
// of a kind the directory does not say, and a link (for where it leads).
inline constexpr unsigned FIND_NAMES_ONLY = 0x1000;

struct FindRecord {
  std::string name;             // entry name, no directory part
  std::uint64_t size = 0;
  unsigned attr = 0;            // ATTR_* bits
  unsigned short fdate = 0;     // FDATE: day | month << 5 | (year - 1980) << 9
  unsigned short ftime = 0;     // FTIME: seconds / 2 | minute << 5 | hour << 11
  bool isLink = false;          // the entry itself is a symbolic link
  bool dangling = false;        // a link to nothing (not with FIND_NAMES_ONLY)
  std::string linkTarget;       // what a link holds (not with FIND_NAMES_ONLY)
  bool ownerExecutable = false; // a regular file that its owner may execute
};

struct FindHandle;              // opaque; one per open search

// Starts a search; the last component of pattern may hold * and ? (ASCII case
// folded; "*.*" matches everything). 0 and the first entry, or an error code
// (ENOENT when nothing matches or the directory cannot be read) and a null
// handle. "." and ".." are returned like other entries. Entries whose
// attributes are not covered by attrMask (hidden, system, directory) are skipped.
int findFirst(const char *pattern, unsigned attrMask, FindHandle *&handle, FindRecord &rec);
int findNext(FindHandle *handle, FindRecord &rec);        // 0, or ENOENT at the end
void findClose(FindHandle *handle);                       // null is fine

// The directory that a search of pattern reads: its identity and change
// times. Two equal stamps, the first of them settled, mean that its entries
// did not change in between. Settled: its last change was long enough before
// the stamp that any later change gets other times, whatever the clock
// granularity of the file system (about 0.1 s, or 2 s for whole seconds).
struct DirStamp {
  std::uint64_t device = 0, inode = 0;
  std::int64_t modified = 0, changed = 0;   // nanoseconds
  bool settled = false;
};
int dirStamp(const char *pattern, DirStamp &stamp);        // 0, or -1 when it cannot be read

// ---- processes (process.cpp; the command lines in cmdline.cpp) ------------
// How a child is set up. Every child starts with every signal at its default
// action (SIGTSTP, SIGTTIN and SIGTTOU among them) and none blocked.
struct ChildSetup {
  int in = -1;            // put on handle 0 (-1: the shell's own)
  int out = -1;           // put on handle 1
  bool nullIn = false;    // handle 0 from the null device
  bool nullAll = false;   // handles 0, 1 and 2 on the null device
  int group = -1;         // -1 the shell's process group, 0 a new one of its own, else that group
  bool session = false;   // a session of its own, away from the terminal
  // handles[N] >= 0: that descriptor of the shell put on handle N (3 to 9).
  int handles[10] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
// Starts program (a host path) with argv and envp, without copying the
// shell's memory; buffered output is flushed first. A file that may be run
// but is no program runs with /bin/sh, as execvp does. The pid, or -1 with
// errno when it could not be started.
int startProcess(const char *program, char *const argv[], char *const envp[], const ChildSetup &setup);

// The host command line for /bin/sh made from a shell line: backslashes
// outside quotes become "/", drive prefixes and a leading separator become
// drive roots, nul -> /dev/null; a double-quoted command word or DOS path is
// translated the same way, other quoted text and single-quoted text stay;
// a single quote without a partner on its line is escaped; data (the spans
// of the CommandText) is escaped for sh except blanks and wildcards.
void hostCommandLine(const CommandText &line, std::string &out);
void hostCommandLine(const char *line, std::string &out);
// The command processor that system and popen run as NAME -c LINE: the
// program the option comspec names (a path, or a name along PATH), else
// /bin/sh. False when the one named is not found.
bool commandProcessor(std::string &path, std::string &name);
// system: exit status (128 + N after signal N); -1 with errno when it cannot start.
int system(const CommandText &line);
std::FILE *popen(const CommandText &line, const char *mode);
int pclose(std::FILE *fp);
// spawnvp: mode 0 waits and returns the exit status, mode 1 returns the pid.
// -1 when the program cannot be started (not found counts as that).
int spawnvp(int mode, const char *program, const char *const *words);
// The same for words that hold data (the own runner's).
int spawnvp(int mode, const std::vector<CommandText> &words);
void reapChildren();          // collect finished background children
void forgetChild(int pid);    // a child nobody waits for: reapChildren collects it
// Waits for a child that spawnvp started in no-wait mode, after ending it
// (SIGTERM) when end is set: its exit status, or -1 when it is no such child.
int finishChild(int pid, bool end);

// ---- job control (jobs.cpp) -----------------------------------------------
// At a terminal the interactive shell has a process group of its own and
// owns the terminal; each pipeline it starts is a job, a process group of
// its own that has the terminal while it runs in the foreground. The shell
// ignores SIGTSTP, SIGTTIN and SIGTTOU; its children get the defaults.
// false, and nothing changes, when standard input is no terminal.
bool jobControlStart();
bool jobControlOn();
// Gives the terminal back to the process group the shell started in (at
// the end; safe in a signal handler).
void jobControlEnd();

// While it lives, every child started joins one job with the text `line`,
// in the foreground or the background; a background job enters the table.
// Nothing is done when job control is off or another scope is open.
class JobScope {
 public:
  JobScope(const char *line, bool background);
  ~JobScope();
  JobScope(const JobScope &) = delete;
  JobScope &operator=(const JobScope &) = delete;

 private:
  bool mine_ = false;
};

enum class JobState { Running, Stopped, Done };
struct JobView {
  int number = 0;
  char mark = ' ';          // '+' the current job, '-' the one before
  std::vector<int> pids;
  JobState state = JobState::Running;
  int status = 0;           // exit status; 128 + N after (or while stopped by) signal N
  std::string line;
  bool started = false;     // a notice of a new background job ("[N] PID")
};
// Every job of the table, in the order of their numbers; those done leave it.
std::vector<JobView> jobList();
// What to tell before a prompt: background jobs started, jobs that stopped
// or ended since the last call (those done leave the table).
std::vector<JobView> jobNotices();
// The number of the job "N", "%N", "%+", "%%", "%-" or "" (the current
// one) names, or -1.
int jobFind(const char *which);
// The text of job `number`: false when there is no such job.
bool jobText(int number, std::string &line);
// Continues a job in the foreground and waits until it ends or stops: its
// status, or -1 when there is no such job. `line` gets its text.
int jobForeground(int number, std::string &line);
// Continues a job in the background: 0, or -1 when there is no such job.
int jobBackground(int number, std::string &line);
// Sends sig to the job's processes (and SIGCONT to a stopped one): 0 or -1.
int jobSignal(int number, int sig);
// The number of a signal named as kill names it (TERM, SIGTERM, 15), or -1.
int signalNumber(const char *name);
bool stoppedJobs();
// At the end of the shell: stopped jobs get SIGHUP and SIGCONT; after a
// hang-up running jobs get SIGHUP too. Safe in a signal handler.
void endJobs(bool hangup);

// ---- signals (signals.cpp) ------------------------------------------------
// Handlers only mark what came; checkSignals, asked before each command, acts.
void initSignals();           // at start-up: reaping, the closed standard output
void interruptDefault();      // SIGINT at its default action (temporary files removed first)
void interruptIgnore();       // SIGINT ignored
void interruptCatch();        // SIGINT marks an interrupt pending (the interactive shell)
bool interruptPending();
void raiseInterrupt();        // marks an interrupt pending (a job that Ctrl-C ended)
bool takeInterrupt();         // whether one was pending; none is afterwards
// Ends the program when SIGTERM, SIGHUP or a closed standard output asked
// for it (see onTerminate), reaps background children that ended; true while
// an interrupt is pending.
bool checkSignals();
// While it lives, SIGINT marks an interrupt pending even where it would end
// or be ignored; afterwards the action is back, and an interrupt that came
// meanwhile under the default action ends the program then.
class InterruptHold {
 public:
  InterruptHold();
  ~InterruptHold();
  InterruptHold(const InterruptHold &) = delete;
  InterruptHold &operator=(const InterruptHold &) = delete;

 private:
  int previous_ = 0;   // 0 caught already, 1 ignored, 2 default
};

// ---- the console (console.cpp) ---------------------------------------------
bool stdinIsTerminal();
// One key code of the editor's scheme: bytes, 0x100 + scan code for extended
// keys, lead << 8 | trail for a double-byte character (sjis: 0x8140-0xFCFF),
// unicodeKeyBase + the code point for a UTF-8 character of two to four bytes
// (utf8: 0x200080-0x30FFFF, above every other code), resizeKey when the
// terminal changed its size while the editor waited, pasteStartKey and
// pasteEndKey around text the terminal pastes, -1 at end of input.
// In utf8 a byte that starts no complete sequence is a key of its own.
// Puts the terminal into raw mode if it is not already, with the terminal's
// bracketed paste on (a terminal without it ignores the request).
inline constexpr int unicodeKeyBase = 0x200000;
inline constexpr int resizeKey = 0x10000;
inline constexpr int pasteStartKey = 0x10001;
inline constexpr int pasteEndKey = 0x10002;
int getkey();
// Inside a paste: the next byte as it came, pasteEndKey at the end mark,
// resizeKey, or -1 at end of input. Nothing is decoded as a key.
int pastedByte();
// Whether the terminal changed its size since the last call (SIGWINCH only
// marks it); clears the mark.
bool windowResized();
void terminalRestore();       // back to the mode the terminal had at start-up, paste off
// The terminal shows a Ctrl-C typed while a command runs as "^C" itself.
bool terminalEchoesInterrupt();
// Columns of the terminal on standard output, or 0 when it is not one.
int terminalColumns();
// Called (once) when SIGTERM or SIGHUP ends the shell, after the terminal is
// restored. Also puts the terminal back when another signal ends the program.
void onTerminate(void (*fn)());
// SIGPIPE when the standard output the program started with has no reader:
// the program ends at the next key or command. A command's own pipe does not.
void watchOutput();
// Ends the program (as that signal would) when one of the above is pending.
void endIfTerminated();
void clipboardWrite(const char *s, int n);
bool clipboardRead(std::string &out);   // false when nothing was ever written

// ---- the desktop (desktop.cpp) ---------------------------------------------
// Hands a setup string ("OPEN=DEFAULT") and an object path to $TOVDOS_OPEN
// SETUP PATH, else xdg-open PATH; in the background, output discarded.
void openObject(const char *setup, const char *dospath);

// ---- environment for children -----------------------------------------------
// (paths.cpp) A ';'-separated list of the shell's, such as PATH, in host form:
// each element through toHost, joined with ':'. Empty elements stay empty;
// elements on an unmapped drive are dropped.
std::string hostPathList(const char *list);
// (process.cpp) The environment a child gets: the shell's, with PATH turned
// back into host form.
std::vector<std::string> childEnvironment();
// The same as execve takes it, made again only when the shell's environment
// has changed since it was last made; valid until the next call.
char *const *childEnvp();
// Variables that hold one host path. With more than one drive mapped, init()
// writes an absolute value with its drive letter (PATH elements too), so that
// it keeps its meaning whichever drive is current; children get host form.
inline constexpr const char *hostPathVariables[] = {"HOME", "TEMP", "TMP"};

}  // namespace host
