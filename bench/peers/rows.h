// The rows of the table: each group measures tovdos beside its peer and
// adds its lines to the table.
#pragma once

#include <string>
#include <vector>

#include "measure.h"

namespace peers {

struct Setup {
  std::string tovdos, dash, bash, ls;
  std::string dir;  // scratch directory, also HOME and the working directory
  std::vector<std::string> env;

  // A command run in the scratch directory, its output and errors in files
  // named after tag.
  Command cmd(std::vector<std::string> argv, const std::string &tag) const;
  std::string path(const std::string &name) const { return dir + "/" + name; }
};

void startupRows(const Setup &s, const Bench &b, Table &t);
void interpretRows(const Setup &s, const Bench &b, Table &t);
void loopRows(const Setup &s, const Bench &b, Table &t);
void listingRows(const Setup &s, const Bench &b, Table &t);
void braceRow(const Setup &s, const Bench &b, Table &t);
void completionRow(const Setup &s, const Bench &b, Table &t);
void historyRows(const Setup &s, const Bench &b, Table &t);
void programRows(const Setup &s, const Bench &b, Table &t);   // programs.cpp

}  // namespace peers
