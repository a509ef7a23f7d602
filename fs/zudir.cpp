#include "fs/zudir.h"

ZuHash ZuDir::specialFolder(256);
