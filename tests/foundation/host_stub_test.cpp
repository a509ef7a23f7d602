// Stand-ins for the host layer while it is not linked in: weak, so the real
// functions take over as soon as they are present.
#include <fcntl.h>
#include <stdio.h>

#include <cstdio>

#include "platform/host.h"

__attribute__((weak)) std::FILE *host::fopen(const char *path, const char *mode) {
  return std::fopen(path, mode);
}

__attribute__((weak)) std::FILE *host::popen(const char *line, const char *mode) {
  return ::popen(line, mode);
}

__attribute__((weak)) int host::pclose(std::FILE *fp) { return ::pclose(fp); }

__attribute__((weak)) int host::dupSaved(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }
