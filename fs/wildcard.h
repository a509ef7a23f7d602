// Wildcard expansion and the search along PATH.
#pragma once

#include "foundation/zuhash.h"
#include "foundation/zustring.h"

// Appends a ZuFileStat per entry matching pattern (wildcards in the last
// component only), in search order; 0. A name without wildcards adds nothing.
int fnexplode_(const char *pattern, ZuVector &out);
// fnexplode_, then the whole vector sorted by name (ignoring case) and
// duplicates removed; 0.
int fnexplode(const char *pattern, ZuVector &out);
// 0 and the first of ".\name", then PATH elements + "\" + name, that exists; or -1.
int which(const char *name, ZuString &path);
