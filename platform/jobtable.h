// Inside the host layer: how starting and waiting for children meet the
// job being started (jobs.cpp).
#pragma once

#include "platform/host.h"

namespace host {

// Before a child starts: the process group of the job a JobScope is
// starting (a new one for its first child); input from the null device in
// the background.
void jobPrepare(ChildSetup &setup);
// After it started: joins the job; the first child of a foreground job is
// given the terminal.
void jobStarted(int pid);
// Whether pid belongs to a job (its status is the table's business).
bool jobOwns(int pid);
// For a child of the foreground job being started: waits until the job
// ends or stops and gives pid's wait status (a stopped status when it
// stopped). false when pid is no such child.
bool jobWait(int pid, int &status);
// The exit status of a wait status: 128 + N after (or while stopped by)
// signal N; -1 for anything else.
int exitStatus(int status);
// Collects what changed in the jobs of the table, without waiting.
void jobsUpdate();
// Drops the jobs that are done and were told about.
void forgetDone();

}  // namespace host
