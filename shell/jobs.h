// How jobs are shown: the lines of the jobs command and the notices the
// interactive shell writes before a prompt.
#pragma once

#include "io/writer.h"
#include "platform/host.h"

// "[N]+ Stopped  LINE", "[N]- Running  LINE", "[N]  Done  LINE" or
// "[N]  Exit S  LINE"; with pids the process ids come after the mark.
void writeJob(Writer &out, const host::JobView &job, bool pids);
// The notices due: "[N] PID" for a job started in the background, the line
// of one that stopped or ended since the last prompt.
void tellJobs();
