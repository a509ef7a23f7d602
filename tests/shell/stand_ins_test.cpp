// Stand-ins for services of modules that are not linked in yet: weak, so the
// real functions take over as soon as they are present.
#include <cstdio>

#include "fs/wildcard.h"
#include "fs/zudir.h"
#include "platform/host.h"

__attribute__((weak)) void ZuDir::chdrive(int) {}
__attribute__((weak)) int which(const char *, ZuString &) { return -1; }
__attribute__((weak)) int host::remove(const char *path) { return std::remove(path); }
