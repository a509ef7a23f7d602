// Runs the built tovdos as a plain child (no terminal) under faults from
// outside: resource limits, another user, standard input held open until
// the test lets it end. Every run has a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pty/ptyharness.h"

namespace faultrun {

inline std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void spit(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string dosPath(const std::string &host) {
  std::string d = "C:" + host;
  for (char &c : d)
    if (c == '/') c = '\\';
  return d;
}

inline uid_t nobodyUid() {
  const passwd *pw = getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

// A scratch directory (with tmp/ inside), removed with everything in it.
struct Scratch {
  std::string dir;
  Scratch() {
    char tmpl[] = "/tmp/tovdos-faults-XXXXXX";
    dir = mkdtemp(tmpl) ? tmpl : "";
    std::filesystem::create_directory(dir + "/tmp");
  }
  ~Scratch() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::end(it); it.increment(ec))
      ::chmod(it->path().c_str(), 0755);
    fs::remove_all(dir, ec);
  }
  std::string operator/(const std::string &name) const { return dir + "/" + name; }
  // Everything open to the user nobody.
  void openToAll() const {
    ::chmod(dir.c_str(), 0777);
    ::chmod((dir + "/tmp").c_str(), 0777);
  }
};

// The sanitizers' run-time keeps descriptors of its own and opens files to
// check a type: a budget of descriptors leaves it this many more.
#if defined(TOVDOS_SANITIZED)
constexpr long runtimeDescriptors = 4;
#else
constexpr long runtimeDescriptors = 0;
#endif

struct Options {
  long addressSpace = -1;    // RLIMIT_AS in bytes
  long descriptors = -1;     // RLIMIT_NOFILE
  long fileSize = -1;        // RLIMIT_FSIZE in bytes, SIGXFSZ ignored: a write past it fails (EFBIG)
  bool asNobody = false;     // drop root to the user nobody (exit 125 when that fails)
  std::vector<std::string> env;   // more NAME=VALUE
  std::string dir;                // where it starts, when not the scratch directory
  std::string program;            // a name searched along the PATH of env, for the built one
};

// One tovdos started in the scratch directory with a pipe as its standard
// input; output and errors go to files out<tag>.txt and err<tag>.txt.
class Child {
 public:
  Child(const Scratch &s, const std::vector<std::string> &args, const Options &o = {},
      const std::string &tag = "")
      : out_(s / ("out" + tag + ".txt")), err_(s / ("err" + tag + ".txt")) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      ::close(fds[1]);
      if (o.fileSize >= 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{static_cast<rlim_t>(o.fileSize), static_cast<rlim_t>(o.fileSize)};
        ::setrlimit(RLIMIT_FSIZE, &lim);
      }
      if (o.addressSpace >= 0) {
        const rlimit lim{static_cast<rlim_t>(o.addressSpace), static_cast<rlim_t>(o.addressSpace)};
        ::setrlimit(RLIMIT_AS, &lim);
      }
      const int fout = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int ferr = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (fout < 0 || ferr < 0 || ::dup2(fds[0], 0) < 0 || ::dup2(fout, 1) < 0 || ::dup2(ferr, 2) < 0)
        ::_exit(126);
      for (int fd = 3; fd < 64; ++fd) ::close(fd);
      if (o.descriptors >= 0) {
        const rlimit lim{static_cast<rlim_t>(o.descriptors), static_cast<rlim_t>(o.descriptors)};
        ::setrlimit(RLIMIT_NOFILE, &lim);
      }
      if (o.asNobody && (::setgid(nobodyUid()) != 0 || ::setuid(nobodyUid()) != 0)) ::_exit(125);
      if (::chdir(o.dir.empty() ? s.dir.c_str() : o.dir.c_str()) != 0) ::_exit(124);
      std::vector<std::string> words{"tovdos"};
      words.insert(words.end(), args.begin(), args.end());
      std::vector<char *> argv;
      for (std::string &w : words) argv.push_back(w.data());
      argv.push_back(nullptr);
      std::vector<std::string> env{"PATH=/usr/bin:/bin", "HOME=" + s.dir, "TMP=" + (s / "tmp"), "LANG=C"};
      for (const std::string &more : o.env) {   // one given here replaces the default
        const std::string name = more.substr(0, more.find('=') + 1);
        bool replaced = false;
        for (std::string &e : env)
          if (e.rfind(name, 0) == 0) e = more, replaced = true;
        if (!replaced) env.push_back(more);
      }
      std::vector<char *> envp;
      for (std::string &e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      if (!o.program.empty()) {
        for (const std::string &e : env)
          if (e.rfind("PATH=", 0) == 0) ::setenv("PATH", e.c_str() + 5, 1);
        ::execvpe(o.program.c_str(), argv.data(), envp.data());
        ::_exit(127);
      }
      ::execve(ptyh::tovdos().c_str(), argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(fds[0]);
    in_ = fds[1];
  }
  ~Child() {
    closeInput();
    if (pid_ > 0 && !done_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  bool started() const { return pid_ > 0; }
  // Standard input; it must fit the pipe (64 KiB) when nobody reads yet.
  bool write(const std::string &text) const {
    return in_ >= 0 && ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  void closeInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
  }
  // Waits for the end (closing the input first): false after the time limit.
  bool wait(int timeoutSec = 30) {
    closeInput();
    int ws = 0;
    for (int waited = 0; waited < timeoutSec * 1000; waited += 10) {
      if (::waitpid(pid_, &ws, WNOHANG) == pid_) {
        done_ = true;
        ::kill(-pid_, SIGKILL);   // whatever it left in its group
        status = WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
        signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
        return true;
      }
      ::poll(nullptr, 0, 10);
    }
    return false;
  }
  // Ends it at once with SIGKILL, as a crash or a power cut would.
  void killNow() {
    closeInput();
    if (pid_ <= 0 || done_) return;
    ::kill(-pid_, SIGKILL);
    int ws = 0;
    ::waitpid(pid_, &ws, 0);
    done_ = true;
    signal = WIFSIGNALED(ws) ? WTERMSIG(ws) : 0;
  }
  std::string out() const { return slurp(out_); }
  std::string err() const { return slurp(err_); }

  int status = -1;   // exit status, -1 after a signal
  int signal = 0;

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int in_ = -1;
  bool done_ = false;
};

}  // namespace faultrun
