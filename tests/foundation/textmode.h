// The text encoding for one scope of a test; the one before comes back at
// its end.
#pragma once

#include "foundation/encoding.h"

class TextMode {
 public:
  explicit TextMode(ZuCodeset m) : old(ZuEncoding::mode()) { ZuEncoding::setMode(m); }
  ~TextMode() { ZuEncoding::setMode(old); }
  TextMode(const TextMode &) = delete;
  TextMode &operator=(const TextMode &) = delete;

 private:
  ZuCodeset old;
};
