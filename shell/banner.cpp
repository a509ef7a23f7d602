/*
 * Supplies the version and banner texts, both joined from one name-and-version literal.
 */
#include "shell/banner.h"

#define TOVDOS_NAME_VERSION "tovdos 0.1"

const char *tovdosVersion() { return TOVDOS_NAME_VERSION "\n"; }

const char *tovdosBanner() {
  return TOVDOS_NAME_VERSION " - a DOS-style command shell for Japanese and single-byte text\n";
}
