// Start-up scripts and the trust file. Every place searched gets one rule:
// the file is opened once and the open file must be the user's (or root's)
// and writable by nobody else. In a directory that is not the user's own
// (a cloned repository, a download) the file must also be trusted with its
// present content, since the user owns such files without having read them.
#include "shell/startup.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "foundation/sha256.h"
#include "foundation/zuhash.h"
#include "platform/host.h"
#include "shell/variants.h"

namespace {

enum Trust { TRUSTED, UNKNOWN, CHANGED };

// "$NAME\sub" in DOS form, for a variable that holds an absolute host path;
// else "~\fallback"; empty without HOME.
ZuString stateDir(const char *variable, const char *fallback) {
  const char *set = getEnv(variable);
  ZuString dir;
  if (set && set[0] == '/') {
    std::string dos;
    host::toDos(set, dos);
    dir << dos.c_str();
  } else if (const char *home = getEnv("HOME")) {
    dir << home << '\\' << fallback;
  } else {
    return dir;
  }
  dir << "\\tovdos";
  return dir;
}

ZuString homeDirectory() {
  const char *home = getEnv("HOME");
  if (!home) home = getEnv("USERPROFILE");
  ZuString dir(home ? home : "");
  dir.trim();
  return dir;
}

// The host path a DOS name stands for, made absolute: empty when it has none.
std::string hostPathOf(const ZuString &name) {
  std::string full, host;
  if (host::fullpath(name.chars(), full) != 0 || host::toHost(full.c_str(), host) != 0) return {};
  return host;
}

// The trust file's lines, "HASH PATH"; empty when it is missing or refused
// (one that others may write would let them trust files for us).
std::string trustLines() {
  const ZuString file = trustFileName();
  host::StartupFile f;
  if (file.empty() || host::openStartup(file.chars(), f) != 0) return {};
  std::fclose(f.fp);
  return f.content;
}

// The line's path when it is a well-formed entry, with its hash.
bool parseEntry(const std::string &line, std::string &hash, std::string &path) {
  if (line.size() < 66 || line[64] != ' ') return false;
  hash = line.substr(0, 64);
  path = line.substr(65);
  return true;
}

template <typename Fn>
void eachEntry(const std::string &lines, Fn fn) {
  std::size_t at = 0;
  while (at < lines.size()) {
    std::size_t end = lines.find('\n', at);
    if (end == std::string::npos) end = lines.size();
    std::string hash, path;
    if (parseEntry(lines.substr(at, end - at), hash, path)) fn(hash, path);
    at = end + 1;
  }
}

Trust trustOf(const std::string &path, const std::string &content) {
  Trust t = UNKNOWN;
  const std::string hash = sha256Hex(content);
  eachEntry(trustLines(), [&](const std::string &h, const std::string &p) {
    if (p == path) t = h == hash ? TRUSTED : CHANGED;
  });
  return t;
}

// The trust file with path's entry dropped, and added anew when hash is not empty.
int rewriteTrust(const std::string &path, const std::string &hash, Writer &err) {
  const ZuString file = trustFileName();
  if (file.empty()) {
    err << "trust: no place for the trust file (HOME is not set).\n";
    return -1;
  }
  ZuString dir(file);
  dir.chop(dir.findLastOf("\\"));
  const auto edit = [&](std::string &lines) {
    std::string kept;
    eachEntry(lines, [&](const std::string &h, const std::string &p) {
      if (p != path) kept += h + ' ' + p + '\n';
    });
    if (!hash.empty()) kept += hash + ' ' + path + '\n';
    lines = kept;
  };
  if (host::makeDirectories(dir.chars()) != 0 || host::rewriteShared(file.chars(), edit) != 0) {
    err << file << ": can't write: " << std::strerror(errno) << ".\n";
    return -1;
  }
  return 0;
}

// A name as the user knows it: a bare name as written (it is here), else in full.
void refusedLine(Writer &err, const ZuString &name, const char *what) {
  std::string full;
  const bool bare = name.findOf("\\/:") < 0;
  err << (bare || host::fullpath(name.chars(), full) != 0 ? name.chars() : full.c_str()) << ": " << what
      << " not run: it belongs to another user or others may write it.\n";
}

// Opens name into script when it passes (and, with trustNeeded, is trusted):
// true. A file refused gets its line on err; false.
bool tryScript(const ZuString &name, bool trustNeeded, const char *what, ScriptShell &script, Writer &err,
               std::string &hostPath) {
  host::StartupFile f;
  const int r = host::openStartup(name.chars(), f);
  hostPath = f.hostPath;
  if (r == host::STARTUP_MISSING) return false;
  if (r == host::STARTUP_REFUSED) {
    refusedLine(err, name, what);
    return false;
  }
  const Trust t = trustNeeded ? trustOf(f.hostPath, f.content) : TRUSTED;
  if (t != TRUSTED) {
    std::fclose(f.fp);
    std::string dos;
    host::toDos(f.hostPath.c_str(), dos);
    err << dos.c_str() << ": " << what << " not run: "
        << (t == CHANGED ? "it changed since it was trusted" : "it is not trusted") << "; \"trust " << dos.c_str()
        << "\" lets it run.\n";
    return false;
  }
  script.adopt(f.fp);
  return true;
}

}  // namespace

ZuString trustFileName() {
  ZuString dir = stateDir("XDG_STATE_HOME", ".local\\state");
  if (!dir.empty()) dir << "\\trust";
  return dir;
}

int trustFile(const ZuString &file, Writer &err) {
  host::StartupFile f;
  const int r = host::openStartup(file.chars(), f);
  if (r == host::STARTUP_MISSING) {
    err << file << ": no such file.\n";
    return -1;
  }
  if (r == host::STARTUP_REFUSED) {
    err << file << ": can't be trusted: it belongs to another user or others may write it.\n";
    return -1;
  }
  std::fclose(f.fp);
  if (f.hostPath.find('\n') != std::string::npos) {
    err << file << ": can't be trusted: its name holds a line break.\n";
    return -1;
  }
  return rewriteTrust(f.hostPath, sha256Hex(f.content), err);
}

int untrustFile(const ZuString &file, Writer &err) {
  const std::string path = hostPathOf(file);
  if (path.empty()) {
    err << file << ": no such file.\n";
    return -1;
  }
  return rewriteTrust(path, std::string(), err);
}

void listTrusted(Writer &out) {
  eachEntry(trustLines(), [&](const std::string &hash, const std::string &path) {
    std::string dos;
    host::toDos(path.c_str(), dos);
    host::StartupFile f;
    const int r = host::openStartup(dos.c_str(), f);
    if (r == 0) std::fclose(f.fp);
    const char *mark = r == host::STARTUP_MISSING ? " (missing)"
                       : r == host::STARTUP_REFUSED ? " (refused: another user's, or others may write it)"
                       : sha256Hex(f.content) != hash ? " (changed)" : "";
    out << dos.c_str() << mark << '\n';
  });
}

bool findStartScript(ScriptShell &script, ZuString &name, Writer &err) {
  static const char *const names[] = {"_tovmel", "_tovrin2", "_tov"};
  const ZuString home = homeDirectory();
  const ZuString config = stateDir("XDG_CONFIG_HOME", ".config");
  std::string programDir;
  const bool hasProgramDir = host::programDirectory(programDir) == 0;
  const std::string homePath = home.empty() ? std::string() : hostPathOf(home);
  const bool hereIsHome = !homePath.empty() && hostPathOf(ZuString(".")) == homePath;
  for (const char *n : names) {
    ZuString places[5];
    places[0] = n;
    if (!home.empty()) places[1] << home << '\\' << n;
    if (!config.empty()) places[2] << config << '\\' << n;
    places[3] << '\\' << n;
    if (hasProgramDir) places[4] << programDir.c_str() << (programDir.back() == '\\' ? "" : "\\") << n;
    std::string tried[5];
    for (int i = 0; i < 5; ++i) {
      if (places[i].empty()) continue;
      const std::string path = hostPathOf(places[i]);
      bool seen = false;   // the same file by another way (the root is home)
      for (int k = 0; k < i; ++k) seen = seen || (!path.empty() && tried[k] == path);
      tried[i] = path;
      if (seen) continue;
      std::string opened;
      if (tryScript(places[i], i == 0 && !hereIsHome, "start-up script", script, err, opened)) {
        name = places[i];
        return true;
      }
    }
  }
  return false;
}

bool findLoginScript(ScriptShell &script, ZuString &name, Writer &err) {
  static const char loginName[] = "_tovlogin";
  const ZuString home = homeDirectory();
  const ZuString config = stateDir("XDG_CONFIG_HOME", ".config");
  ZuString places[2];
  if (!home.empty()) places[0] << home << '\\' << loginName;
  if (!config.empty()) places[1] << config << '\\' << loginName;
  for (const ZuString &p : places) {
    std::string opened;
    if (!p.empty() && tryScript(p, false, "login script", script, err, opened)) {
      name = p;
      return true;
    }
  }
  return false;
}
