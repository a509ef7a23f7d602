// How jobs are shown.
#include "shell/jobs.h"

#include <cstdio>

namespace {

// The exit text is built in the caller's word, which must outlive the returned pointer; the other
// results are literals and leave word untouched.
const char *stateWord(const host::JobView &job, ZuString &word) {
  switch (job.state) {
    case host::JobState::Running: return "Running";
    case host::JobState::Stopped: return "Stopped";
    case host::JobState::Done: break;
  }
  // Only a finished job gets here: status 0 gives "Done", status 3 gives "Exit 3".
  if (job.status == 0) return "Done";
  word = "Exit ";
  word.addValueOf(job.status);
  return word.chars();
}

}  // namespace

void writeJob(Writer &out, const host::JobView &job, bool pids) {
  out << '[' << job.number << ']' << job.mark << ' ';
  if (pids)
    for (const int pid : job.pids) out << pid << ' ';
  ZuString word;
  out << stateWord(job, word) << "  " << job.line.c_str() << '\n';
}

void tellJobs() {
  if (!host::jobControlOn()) return;
  for (const host::JobView &job : host::jobNotices()) {
    // A pipeline with pids 41 and 42 shows 42, the last one; an empty list shows 0.
    if (job.started) conErr << '[' << job.number << "] " << (job.pids.empty() ? 0 : job.pids.back()) << '\n';
    else writeJob(conErr, job, false);
  }
  std::fflush(stderr);
}
