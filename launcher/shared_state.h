// The launcher's part in the shared state file: the [DEV] keys the game reads at each session.
// Shared by the launcher and by the benchmark of the game's start under it.
#pragma once

#include <string>

// Makes the shared directory when it is missing and writes the game's defaults into [DEV] of
// its VELMOR.PHO where keys are missing; keys a previous run or the user set are left alone.
// false, with a line on stderr, when the directory cannot be made, the file not written, or
// when the file is there but the user may not read it or may not write it (it is then left
// as it was).
bool PrepareSharedDirectory(const std::string &dir);
