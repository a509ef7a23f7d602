// The console: key codes from the terminal, its mode, the clipboard.
//
// The terminal is raw only while the editor reads a line: from the first key
// of a line until terminalRestore(). Raw here means no echo, no signals, no
// CR-to-NL mapping and one byte at a time; output processing stays on, so
// that a listing's line feeds still return the carriage.
//
// Terminal escape sequences are turned into the scan codes the editor knows
// from the OS/2 keyboard (0x100 + scan code).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "foundation/encoding.h"
#include "platform/host.h"
#include "platform/sigcatch.h"

namespace host {
namespace {

struct termios savedMode;
bool haveSaved = false;
volatile sig_atomic_t rawNow = 0;   // read by the handlers that end the shell
int eraseChar = 0x7F;

// A byte read ahead (after a CR on a pipe), or -1.
int pending = -1;

// Bytes read after the lead byte of a UTF-8 sequence that did not complete
// it: they are keys of their own, read before the terminal again.
unsigned char unread[16];
int unreadCount = 0;
int unreadNext = 0;

// SIGWINCH: the size changed since the last windowResized().
volatile sig_atomic_t resized = 0;
bool resizeHandlerInstalled = false;

// Bytes typed ahead while a command ran went through the terminal's normal
// mode, where Enter became a line feed: that many bytes still to be read.
int typedAhead = 0;
bool typedAheadMapsCr = false;
bool lastWasTypedAhead = false;   // of the byte readByte gave last

// SIGTERM and SIGHUP, and SIGPIPE from the shell's own standard output.
void (*terminateHook)() = nullptr;
volatile sig_atomic_t waitingForKey = 0;   // blocked in poll/read for a key
volatile sig_atomic_t deferredSignal = 0;  // arrived while a command ran
bool handlersInstalled = false;

const int ESC = 0x1B;
const int UNKNOWN = 0x100;
const int lateByteMs = 50;                 // a lone ESC, or a sequence cut short

// Bracketed paste is on while the terminal is raw, so that a program
// never gets the marks around a paste.
const char pasteOn[] = "\x1b[?2004h";
const char pasteOff[] = "\x1b[?2004l";
volatile sig_atomic_t pasteMarked = 0;

void restoreMode() {
  if (pasteMarked) {
    pasteMarked = 0;
    (void)!::write(1, pasteOff, sizeof pasteOff - 1);
  }
  if (rawNow && haveSaved) {
    ::tcsetattr(0, TCSADRAIN, &savedMode);
  }
  rawNow = false;
  typedAhead = 0;
}

[[noreturn]] void endBySignal(int sig) {
  restoreMode();
  endJobs(sig == SIGHUP);   // a hang-up reaches the jobs as well
  jobControlEnd();
  static volatile sig_atomic_t hookRan = 0;
  if (terminateHook && !hookRan) {
    hookRan = 1;
    terminateHook();
  }
  endWithTemporaries(sig);
}

// While the shell waits for a key it stands in a system call and holds no
// lock, so the shell can end right here. While a command runs, the end is
// put off until the next key is asked for; a second signal ends it at once.
void onSignal(int sig) {
  if (waitingForKey) endBySignal(sig);
  if (deferredSignal) {
    restoreMode();
    endWithTemporaries(sig);
  }
  deferredSignal = sig;
}

// The standard output the shell started with, to tell its closing from that
// of a pipe a command writes into.
int startOutput = -1;

// A write into a pipe whose reader has gone. Only the shell's own standard
// output ends the shell; a command writing into a closed pipe sees an error.
void onPipe(int) {
  if (startOutput < 0 || deferredSignal) return;
  struct pollfd pfd = {startOutput, 0, 0};
  if (::poll(&pfd, 1, 0) == 1 && (pfd.revents & (POLLERR | POLLHUP))) deferredSignal = SIGPIPE;
}

// Signals that end the program at once: the terminal is put back first,
// then the signal does what it would have done.
const int fatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGSYS, SIGTRAP,
                            SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF};
struct sigaction fatalBefore[NSIG];

void onFatal(int sig, siginfo_t *info, void *) {
  restoreMode();
  setSignalAction(sig, fatalBefore[sig]);
  // A fault comes back when the instruction runs again, to the action
  // before ours (a sanitizer's, say); a sent signal is sent again.
  const bool fault = info && info->si_code > 0 &&
                     (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  if (!fault) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
  }
}

void installHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  catchSignal(SIGTERM, onSignal, SA_RESTART, {SIGTERM, SIGHUP});
  catchSignal(SIGHUP, onSignal, SA_RESTART, {SIGTERM, SIGHUP});
  struct sigaction fatal {};
  fatal.sa_sigaction = onFatal;
  sigemptyset(&fatal.sa_mask);
  fatal.sa_flags = SA_SIGINFO;
  for (const int sig : fatalSignals) {
    struct sigaction before {};
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    fatalBefore[sig] = before;
    setSignalAction(sig, fatal);
  }
}

void enterRaw() {
  if (rawNow) return;
  struct termios t;
  if (::tcgetattr(0, &t) != 0) return;
  if (!haveSaved) std::atexit(restoreMode);
  savedMode = t;
  haveSaved = true;
  eraseChar = t.c_cc[VERASE] ? static_cast<unsigned char>(t.c_cc[VERASE]) : 0x7F;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT | PARMRK);
  t.c_cflag |= CS8;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Marked first: a signal that ends the shell from here on puts the saved
  // mode back, also when it comes before tcsetattr has returned.
  rawNow = true;
  if (::tcsetattr(0, TCSADRAIN, &t) != 0) {
    rawNow = false;
    return;
  }
  int avail = 0;
  typedAhead = ::ioctl(0, FIONREAD, &avail) == 0 && avail > 0 ? avail : 0;
  typedAheadMapsCr = (savedMode.c_iflag & ICRNL) != 0;
  if (::isatty(1)) {
    pasteMarked = 1;
    (void)!::write(1, pasteOn, sizeof pasteOn - 1);
  }
}

void onResize(int) { resized = 1; }

// The key wait wakes up on a resize: poll ends with EINTR whatever the
// flags. SA_RESTART keeps every other system call (a wait for a command, a
// read of a pipe) going as if nothing happened.
void installResizeHandler() {
  if (resizeHandlerInstalled) return;
  resizeHandlerInstalled = true;
  catchSignal(SIGWINCH, onResize);
}

const int RESIZED = -3;

// One byte; -1 at end of input or on a read error, -2 when nothing came
// within timeoutMs (negative: wait for ever), RESIZED when the terminal
// changed its size and the wait is one for a new key.
int readByte(int timeoutMs, bool newKey = false) {
  if (pending >= 0) {
    const int c = pending;
    pending = -1;
    return c;
  }
  if (unreadNext < unreadCount) return unread[unreadNext++];
  for (;;) {
    if (newKey && resized) return RESIZED;
    // Marked first, so that a signal is either seen here or ends the shell at once.
    waitingForKey = 1;
    if (deferredSignal) endBySignal(deferredSignal);
    struct pollfd pfd = {0, POLLIN, 0};
    // Waiting for ever is waiting a second at a time: background commands
    // that end while the shell sits at the prompt are reaped meanwhile.
    const int r = ::poll(&pfd, 1, timeoutMs < 0 ? 1000 : timeoutMs);
    if (r == 0 && timeoutMs < 0) {
      reapChildren();
      continue;
    }
    if (r == 0) {
      waitingForKey = 0;
      return -2;
    }
    if (r < 0) {
      waitingForKey = 0;
      if (errno == EINTR) continue;   // a resize is seen at the top of the loop
      return -1;
    }
    unsigned char c;
    const ssize_t n = ::read(0, &c, 1);
    waitingForKey = 0;
    if (n == 1) {
      lastWasTypedAhead = typedAhead > 0;
      if (lastWasTypedAhead) --typedAhead;
      return c;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return -1;
  }
}

// Scan codes of the keys that escape sequences name, plain and with Shift,
// Alt and Ctrl.
struct KeyCodes { int plain, shift, alt, ctrl; };

enum Named { UP, DOWN, RIGHT, LEFT, HOME, END, INS, DEL, PGUP, PGDN, CENTER,
             F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, NONE };

const KeyCodes keyCodes[] = {
  {0x148, 0x148, 0x198, 0x18D},  // Up
  {0x150, 0x150, 0x1A0, 0x191},  // Down
  {0x14D, 0x14D, 0x19D, 0x174},  // Right
  {0x14B, 0x14B, 0x19B, 0x173},  // Left
  {0x147, 0x147, 0x197, 0x177},  // Home
  {0x14F, 0x14F, 0x19F, 0x175},  // End
  {0x152, 0x104, 0x1A2, 0x192},  // Insert
  {0x153, 0x105, 0x1A3, 0x193},  // Delete
  {0x149, 0x149, 0x199, 0x184},  // PageUp
  {0x151, 0x151, 0x1A1, 0x176},  // PageDown
  {0x14C, 0x14C, 0x14C, 0x18F},  // the centre key of the pad
  {0x13B, 0x154, 0x168, 0x15E}, {0x13C, 0x155, 0x169, 0x15F},
  {0x13D, 0x156, 0x16A, 0x160}, {0x13E, 0x157, 0x16B, 0x161},
  {0x13F, 0x158, 0x16C, 0x162}, {0x140, 0x159, 0x16D, 0x163},
  {0x141, 0x15A, 0x16E, 0x164}, {0x142, 0x15B, 0x16F, 0x165},
  {0x143, 0x15C, 0x170, 0x166}, {0x144, 0x15D, 0x171, 0x167},
  {0x185, 0x187, 0x18B, 0x189}, {0x186, 0x188, 0x18C, 0x18A},
};

// xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl; 8 Meta as Alt).
int withModifier(Named k, int mod, bool alt) {
  if (k == NONE) return UNKNOWN;
  const KeyCodes &c = keyCodes[k];
  const int bits = mod > 1 ? mod - 1 : 0;
  if (bits & 4) return c.ctrl;
  if ((bits & 2) || (bits & 8) || alt) return c.alt;
  if (bits & 1) return c.shift;
  return c.plain;
}

Named finalLetter(int f) {
  switch (f) {
    case 'A': return UP;
    case 'B': return DOWN;
    case 'C': return RIGHT;
    case 'D': return LEFT;
    case 'H': return HOME;
    case 'F': return END;
    case 'E': return CENTER;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    default: return NONE;
  }
}

Named tildeNumber(int n) {
  switch (n) {
    case 1: case 7: return HOME;
    case 2: return INS;
    case 3: return DEL;
    case 4: case 8: return END;
    case 5: return PGUP;
    case 6: return PGDN;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    case 23: return F11;
    case 24: return F12;
    default: return NONE;
  }
}

// After ESC [ : parameters, intermediates, one final byte; read whole even
// when unknown.
int readCsi(bool alt) {
  int params[4] = {0, 0, 0, 0};
  int nparams = 0;
  bool digits = false, priv = false;
  int c;
  // The Linux console's F1-F5: ESC [ [ A .. E.
  c = readByte(lateByteMs);
  if (c == '[') {
    c = readByte(lateByteMs);
    if (c >= 'A' && c <= 'E') return withModifier(static_cast<Named>(F1 + (c - 'A')), 1, alt);
    return c < 0 ? c : UNKNOWN;
  }
  for (;; c = readByte(lateByteMs)) {
    if (c < 0) return c == -2 ? UNKNOWN : -1;
    if (c >= '0' && c <= '9') {
      // Saturated: no key has a number this large, and more digits must not overflow.
      if (nparams < 4 && params[nparams] < 100000) params[nparams] = params[nparams] * 10 + (c - '0');
      digits = true;
    } else if (c == ';' || c == ':') {
      if (nparams < 4) ++nparams;
      digits = false;
    } else if (c >= 0x3C && c <= 0x3F) {
      priv = true;
    } else if (c >= 0x20 && c <= 0x2F) {
      priv = true;       // intermediates: nothing we know
    } else {
      break;
    }
  }
  if (digits || nparams > 0) ++nparams;
  if (priv) return UNKNOWN;
  if (c == '~' && nparams == 1 && params[0] == 200) return pasteStartKey;
  if (c == '~' && nparams == 1 && params[0] == 201) return pasteEndKey;
  if (c == '~') return withModifier(tildeNumber(params[0]), nparams > 1 ? params[1] : 1, alt);
  if (c == 'Z' && nparams <= 1) return 0x10F;          // Shift-Tab
  if (c >= 0x40 && c <= 0x7E) {
    const int mod = nparams > 1 ? params[1] : 1;
    return withModifier(finalLetter(c), mod, alt);
  }
  return UNKNOWN;
}

// After ESC O : one final byte (modifiers may come as digits first).
int readSs3(bool alt) {
  int mod = 1;
  int c = readByte(lateByteMs);
  while (c >= '0' && c <= '9') {
    mod = c - '0';
    c = readByte(lateByteMs);
  }
  if (c < 0) return c == -2 ? UNKNOWN : -1;
  return withModifier(finalLetter(c), mod, alt);
}

// Alt and a single key: the scan code of that key on the OS/2 keyboard.
int altOf(int c) {
  static const char letters[] = "QWERTYUIOPASDFGHJKLZXCVBNM";
  static const int letterCodes[] = {0x110, 0x111, 0x112, 0x113, 0x114, 0x115, 0x116, 0x117,
                                    0x118, 0x119, 0x11E, 0x11F, 0x120, 0x121, 0x122, 0x123,
                                    0x124, 0x125, 0x126, 0x12C, 0x12D, 0x12E, 0x12F, 0x130,
                                    0x131, 0x132};
  int u = c;
  if (u >= 'a' && u <= 'z') u -= 'a' - 'A';
  for (int i = 0; letters[i]; ++i) {
    if (letters[i] == u) return letterCodes[i];
  }
  if (c >= '1' && c <= '9') return 0x178 + (c - '1');
  if (c == eraseChar || c == 0x08 || c == 0x7F) return 0x10E;
  switch (c) {
    case '0': return 0x181;
    case '-': return 0x182;
    case '=': return 0x183;
    case '[': return 0x11A;
    case ']': return 0x11B;
    case '\r': case '\n': return 0x11C;
    case ';': return 0x127;
    case '\'': return 0x128;
    case '`': return 0x129;
    case '\\': return 0x12B;
    case ',': return 0x133;
    case '.': return 0x134;
    case '/': return 0x135;
    case ' ': return 0x139;
    case '\t': return 0x1A5;
    default: return UNKNOWN;
  }
}

// After an ESC: a lone Escape key, an Alt form or a sequence.
int afterEscape(bool alt) {
  const int c = readByte(lateByteMs);
  if (c == -2) return alt ? 0x101 : ESC;
  if (c < 0) return alt ? 0x101 : ESC;   // the end of input comes with the next key
  if (c == '[') return readCsi(alt);
  if (c == 'O') return readSs3(alt);
  if (c == ESC) {
    if (alt) return 0x101;
    // ESC ESC: Alt and Esc, or Alt and a key that sends a sequence.
    const int d = readByte(lateByteMs);
    if (d == '[') return readCsi(true);
    if (d == 'O') return readSs3(true);
    if (d >= 0) pending = d;
    return 0x101;
  }
  return altOf(c);
}

// The rest of a UTF-8 sequence after its lead byte c. A byte that cannot
// continue it, or none within the time, leaves c a key of its own (a stray
// byte); the bytes read after it are read again as keys.
int utf8Key(int c) {
  const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
  char seq[4] = {static_cast<char>(c)};
  int n = 1;
  while (n <= more) {
    const int d = readByte(lateByteMs);
    if (d < 0) break;
    seq[n++] = static_cast<char>(d);
    if ((d & 0xC0) != 0x80) break;
  }
  char32_t cp;
  if (n == more + 1 && ZuEncoding::decodeUtf8(seq, n, cp) == n) return unicodeKeyBase + static_cast<int>(cp);
  unreadCount = 0;
  unreadNext = 0;
  for (int i = 1; i < n; ++i) unread[unreadCount++] = static_cast<unsigned char>(seq[i]);
  return c;
}

// Bytes to be read again before those already waiting there.
void unreadBytes(const unsigned char *b, int n) {
  unsigned char rest[sizeof unread];
  const int left = unreadCount - unreadNext;
  for (int i = 0; i < left; ++i) rest[i] = unread[unreadNext + i];
  unreadCount = 0;
  unreadNext = 0;
  for (int i = 0; i < n; ++i) unread[unreadCount++] = b[i];
  for (int i = 0; i < left; ++i) unread[unreadCount++] = rest[i];
}

}  // namespace

int pastedByte() {
  const int c = readByte(-1, true);
  if (c == RESIZED) {
    windowResized();
    return resizeKey;
  }
  if (c != ESC) return c;
  // Only the end mark ends a paste; any other ESC is a byte of the text.
  static const char endMark[] = "[201~";
  unsigned char got[sizeof endMark - 1];
  int n = 0;
  while (n < static_cast<int>(sizeof got)) {
    const int d = readByte(-1);
    if (d < 0) break;
    got[n++] = static_cast<unsigned char>(d);
    if (d != static_cast<unsigned char>(endMark[n - 1])) break;
  }
  if (n == static_cast<int>(sizeof got) && got[n - 1] == '~') return pasteEndKey;
  unreadBytes(got, n);
  return ESC;
}

bool stdinIsTerminal() { return ::isatty(0); }

bool windowResized() {
  const bool was = resized;
  resized = 0;
  return was;
}

int getkey() {
  const bool tty = ::isatty(0);
  if (tty) {
    enterRaw();
    installResizeHandler();
  }
  // Piped input that ends without a line feed: its last line is still a line.
  static bool midLine = false;
  const int c = readByte(-1, true);
  if (c == RESIZED) {
    windowResized();   // taken
    return resizeKey;
  }
  if (c < 0) {
    if (!tty && midLine) {
      midLine = false;
      return 0x0D;
    }
    return -1;
  }
  if (!tty) midLine = c != '\n' && c != '\r';
  if (tty && lastWasTypedAhead && c == '\n' && typedAheadMapsCr) return 0x0D;
  if (c == ESC) return afterEscape(false);
  if (!tty) {
    if (c == '\n') return 0x0D;
    if (c == '\r') {
      const int d = readByte(lateByteMs);
      if (d >= 0 && d != '\n') pending = d;
      return 0x0D;
    }
  } else if (c == eraseChar) {
    return 0x08;
  }
  if (ZuEncoding::utf8()) return c >= 0xC2 && c <= 0xF4 ? utf8Key(c) : c;
  if (ZuEncoding::startsMulti(c)) {
    const int d = readByte(-1);
    if (d < 0) return c;
    return (c << 8) | d;
  }
  return c;
}

void terminalRestore() { restoreMode(); }

bool terminalEchoesInterrupt() {
  struct termios t;
  if (rawNow && haveSaved) t = savedMode;
  else if (::tcgetattr(0, &t) != 0) return false;
  return (t.c_lflag & ISIG) && (t.c_lflag & ECHO) && (t.c_lflag & ECHOCTL);
}

void watchOutput() {
  if (startOutput < 0) startOutput = ::fcntl(1, F_DUPFD_CLOEXEC, 10);
  catchSignal(SIGPIPE, onPipe);
}

void endIfTerminated() {
  if (!deferredSignal) return;
  std::fflush(stdout);   // what the commands that ran printed is theirs
  endBySignal(deferredSignal);
}

void onTerminate(void (*fn)()) {
  terminateHook = fn;
  installHandlers();
}

static std::string clip;
static bool clipSet = false;
void clipboardWrite(const char *s, int n) {
  clip.assign(s, n > 0 ? n : 0);
  clipSet = true;
}
bool clipboardRead(std::string &out) {
  if (clipSet) out = clip;
  return clipSet;
}

int terminalColumns() {
  struct winsize ws;
  if (::ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 0;
}

}  // namespace host
