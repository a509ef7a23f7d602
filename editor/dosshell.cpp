/*
 * Defines the one executableSuffix table, which lives as long as the program.
 */
#include "editor/dosshell.h"

ZuHash DosShell::executableSuffix(256);
