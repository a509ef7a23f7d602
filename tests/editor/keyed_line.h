// A GetLine whose keys come from a list: begin() starts an edit without
// operator(), feed() runs keys through interpret(). Output is left to the
// class that derives from it; no test framework here, so benchmarks can use it.
#pragma once

#include <utility>
#include <vector>

#include "editor/getline.h"

class KeyedLine : public GetLine {
 public:
  std::vector<int> keys;
  size_t next_key = 0;

  int getkey() override { return next_key < keys.size() ? keys[next_key++] : -1; }

  // A fresh buffer, the scratch history entry, a width.
  void begin(int w) {
    buffer.init();
    pos = offset = 0;
    width = w;
    history_index = history.size();
    history << ZuString();
    drawnBlank();
  }
  // Queues keys and runs them, so that functions reading keys of their own
  // (quote, history completion) take theirs from the queue too.
  void feed(std::vector<int> ks) {
    keys = std::move(ks);
    next_key = 0;
    while (next_key < keys.size()) interpret(getkey());
  }
};
