// Running one expanded external command line: through the command processor,
// or with the shell's own pipeline and redirection runner ("standalone").
#pragma once

#include <vector>

#include "foundation/commandtext.h"
#include "foundation/zuhash.h"
#include "io/writer.h"

// The exit status of the command (the last stage of a pipeline); 127 when
// it could not be started.
int mySystem(const CommandText &cmd);
// Whether lines for programs run with the own runner ("standalone" set).
bool standaloneRunner();
// One stage of the own runner: what spawnWords gives, or -2 when a
// redirection failed (reported; the program did not run).
int runStage(const CommandText &text, int mode);
void splitStages(const CommandText &text, std::vector<CommandText> &stages);
// The line as the own runner reads it (values and single-quoted text in
// double quotes of its own), before the stages are cut.
void runnerLine(const CommandText &cmd, CommandText &line);
int spawnWords(ZuVector &words, int mode);
// Redirections of a stage: 0, or -1 after a message.
int redirectOut(const char *&p, Redirect &r);
int redirectHandle(const char *&p, Redirect &r);
