// Key codes from a terminal and from a pipe: standard input is pointed at a
// pseudo-terminal (or a pipe) for each test and put back afterwards.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include "foundation/encoding.h"
#include "platform/host.h"

namespace {

std::string ptyEscape(const char *s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == 0x1b) out += "ESC";
    else out += *s;
  }
  return out;
}

class KeysFromTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave_, 0);
    struct termios t;
    ASSERT_EQ(tcgetattr(slave_, &t), 0);
    t.c_cc[VERASE] = 0x7F;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_iflag |= ICRNL;
    ASSERT_EQ(tcsetattr(slave_, TCSANOW, &t), 0);
    initial_ = t;
    saved0_ = ::dup(0);
    ASSERT_EQ(::dup2(slave_, 0), 0);
  }

  void TearDown() override {
    if (writer_.joinable()) writer_.join();
    host::terminalRestore();
    ::dup2(saved0_, 0);
    ::close(saved0_);
    ::close(slave_);
    ::close(master_);
  }

  // Types the pieces once the terminal is raw, with a pause between them.
  void type(std::vector<std::string> pieces, int pauseMs = 0) {
    writer_ = std::thread([this, pieces, pauseMs] {
      struct termios t;
      for (int i = 0; i < 500; ++i) {
        if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ICANON)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      for (const std::string &p : pieces) {
        if (::write(master_, p.data(), p.size()) != static_cast<ssize_t>(p.size())) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
      }
    });
  }

  std::vector<int> keys(int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(host::getkey());
    return out;
  }

  int master_ = -1, slave_ = -1, saved0_ = -1;
  struct termios initial_ {};
  std::thread writer_;
};

TEST_F(KeysFromTerminal, SequencesBecomeScanCodes) {
  const struct { const char *bytes; int code; } table[] = {
      {"\x1b[A", 0x148}, {"\x1b[B", 0x150}, {"\x1b[C", 0x14D}, {"\x1b[D", 0x14B},
      {"\x1bOA", 0x148}, {"\x1bOD", 0x14B}, {"\x1b[H", 0x147}, {"\x1b[F", 0x14F},
      {"\x1bOH", 0x147}, {"\x1bOF", 0x14F}, {"\x1b[1~", 0x147}, {"\x1b[4~", 0x14F},
      {"\x1b[7~", 0x147}, {"\x1b[8~", 0x14F}, {"\x1b[2~", 0x152}, {"\x1b[3~", 0x153},
      {"\x1b[5~", 0x149}, {"\x1b[6~", 0x151}, {"\x1bOP", 0x13B}, {"\x1bOS", 0x13E},
      {"\x1b[11~", 0x13B}, {"\x1b[15~", 0x13F}, {"\x1b[21~", 0x144}, {"\x1b[23~", 0x185},
      {"\x1b[24~", 0x186}, {"\x1b[[A", 0x13B}, {"\x1b[1;5D", 0x173}, {"\x1b[1;5C", 0x174},
      {"\x1b[1;5A", 0x18D}, {"\x1b[1;3D", 0x19B}, {"\x1b[3;5~", 0x193}, {"\x1b[1;2P", 0x154},
      {"\x1b[24;5~", 0x18A}, {"\x1b[15;3~", 0x16C}, {"\x1b[Z", 0x10F}, {"\x1b\x1b[A", 0x198},
  };
  std::vector<std::string> pieces;
  for (const auto &row : table) pieces.push_back(row.bytes);
  type(pieces, 5);
  for (const auto &row : table) {
    EXPECT_EQ(host::getkey(), row.code) << ptyEscape(row.bytes);
  }
}

TEST_F(KeysFromTerminal, AltFormsEraseAndDoubleByteCharacters) {
  type({"\x1b" "f", "\x1b" "B", "\x1b\x7f", "\x1b" "1", "\x7f", "\x08", "\x93\xfa", "\r", "\n",
        "\x03", "\x1a"}, 5);
  EXPECT_EQ(keys(11), (std::vector<int>{0x121, 0x130, 0x10E, 0x178, 0x08, 0x08, 0x93FA, 0x0D,
                                        0x0A, 0x03, 0x1A}));
}

TEST_F(KeysFromTerminal, UnknownSequencesAreReadWhole) {
  type({"\x1b[99~", "x", "\x1b[?1;2c", "y", "\x1b[300~", "z"}, 5);
  EXPECT_EQ(keys(6), (std::vector<int>{0x100, 'x', 0x100, 'y', 0x100, 'z'}));
}

TEST_F(KeysFromTerminal, LoneEscapeAfterAPause) {
  type({"\x1b", "a"}, 200);
  EXPECT_EQ(keys(2), (std::vector<int>{0x1B, 'a'}));
}

TEST_F(KeysFromTerminal, RawWhileReadingAndRestoredAfter) {
  type({"q"});
  EXPECT_EQ(host::getkey(), 'q');
  struct termios t;
  ASSERT_EQ(tcgetattr(0, &t), 0);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_FALSE(t.c_iflag & ICRNL);
  EXPECT_TRUE(t.c_oflag & OPOST);   // line feeds of a listing still return the carriage
  host::terminalRestore();
  ASSERT_EQ(tcgetattr(0, &t), 0);
  EXPECT_EQ(t.c_lflag, initial_.c_lflag);
  EXPECT_EQ(t.c_iflag, initial_.c_iflag);
}

TEST_F(KeysFromTerminal, EnterTypedAheadWhileACommandRanStillEntersTheLine) {
  // Typed while the terminal was in its normal mode: Enter arrived as a line feed.
  ASSERT_EQ(::write(master_, "ls\r", 3), 3);
  EXPECT_EQ(keys(3), (std::vector<int>{'l', 's', 0x0D}));
  type({"\n"});
  EXPECT_EQ(host::getkey(), 0x0A);   // Ctrl-J typed at the editor stays itself
}

TEST_F(KeysFromTerminal, EndOfInputWhenTheTerminalCloses) {
  type({"k"});
  EXPECT_EQ(host::getkey(), 'k');
  writer_.join();
  ::close(master_);
  master_ = ::open("/dev/null", O_RDONLY);   // keeps TearDown's close harmless
  EXPECT_EQ(host::getkey(), -1);
}

int U(int cp) { return host::unicodeKeyBase + cp; }

// utf8: a sequence is one key; a lead byte takes nothing that cannot
// continue it, and what it did take comes back as keys of their own.
TEST_F(KeysFromTerminal, Utf8SequencesAreOneKeyAndBrokenOnesEachByte) {
  ZuEncoding::setMode(ZuCodeset::utf8);
  type({"\xC3\x89", "\xE3\x81\x82", "\xF0\x9F\x98\x80", "e\xCC\x81", "\xE6\x97", "\xA5",
        "\xC3\r", "\xE3\x81\x1b[D", "\xC3\x01", "\xE0\x80\x80", "\x93\xFA", "\xE8\xAA"}, 5);
  EXPECT_EQ(keys(20), (std::vector<int>{U(0xC9), U(0x3042), U(0x1F600), 'e', U(0x301), U(0x65E5),
                                        0xC3, 0x0D, 0xE3, 0x81, 0x14B, 0xC3, 0x01, 0xE0, 0x80, 0x80,
                                        0x93, 0xFA, 0xE8, 0xAA}));
  ZuEncoding::setMode(ZuCodeset::sjis);
}

// A resize while the editor waits for a key wakes it with the redraw code;
// the key typed after it comes as usual.
TEST_F(KeysFromTerminal, AResizeWakesTheKeyWaitWithTheRedrawCode) {
  const pthread_t reader = pthread_self();
  writer_ = std::thread([this, reader] {
    struct termios t;
    for (int i = 0; i < 500; ++i) {
      if (tcgetattr(master_, &t) == 0 && !(t.c_lflag & ICANON)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pthread_kill(reader, SIGWINCH);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::write(master_, "z", 1) != 1) return;
  });
  EXPECT_EQ(host::getkey(), host::resizeKey);
  EXPECT_EQ(host::getkey(), 'z');
  EXPECT_FALSE(host::windowResized());   // the key took the mark
}

class KeysFromPipe : public ::testing::Test {
 protected:
  void feed(const std::string &bytes) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    saved0_ = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
  }
  void TearDown() override {
    if (saved0_ >= 0) {
      ::dup2(saved0_, 0);
      ::close(saved0_);
    }
  }
  int saved0_ = -1;
};

TEST_F(KeysFromPipe, LineEndsAreEnterAndTheEndIsMinusOne) {
  feed("ab\ncd\r\ne\r\x7f\x1b[A");
  std::vector<int> got;
  for (int i = 0; i < 12; ++i) got.push_back(host::getkey());
  // The input ends inside a line: that line still ends with Enter.
  EXPECT_EQ(got, (std::vector<int>{'a', 'b', 0x0D, 'c', 'd', 0x0D, 'e', 0x0D, 0x7F, 0x148, 0x0D, -1}));
  EXPECT_FALSE(host::stdinIsTerminal());
}

}  // namespace
