#include "shell/banner.h"

const char *tovdosBanner() { return "tovdos 0.1 - a DOS-style command shell for Shift-JIS and single-byte text\n"; }
