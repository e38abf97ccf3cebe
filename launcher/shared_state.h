// The launcher's part in the shared state file: the [DEV] keys the game reads at each session,
// and the words for a file the game's results cannot be written into.
// Shared by the launcher and by the benchmark of the game's start under it.
#pragma once

#include <string>

// Makes the shared directory when it is missing and writes the game's defaults into [DEV] of
// its VELMOR.PHO where keys are missing; keys a previous run or the user set are left alone.
// false, with a line on stderr, when the directory cannot be made, the file not written, or
// when the file is there but the user may not read it or may not write it, or its folder
// would not take the write (it is then left as it was).
bool PrepareSharedDirectory(const std::string &dir);

// What keeps the user who runs the game from writing the shared state file, and its cure, as
// the launcher says them after the file's name: "may not be written (Permission denied)" and
// "let the user who runs the game read and write it (keep the file: it holds the results of
// every session)", or for its folder "may not be written: its folder D does not let ..." and
// "let the user who runs the game make files in its folder ...". A fault that the launcher does
// not see (anymore) is "could not be written", with the cure of every case.
struct StateFileWords {
  std::string fault, cure;
  bool seen = false;  // whether the launcher sees what keeps the user from writing it
};
StateFileWords StateFileFault(const std::string &file);
// The cure for a shared state file whatever keeps the user from it: "let the user who runs the
// game read and write it and make files in its folder (keep the file: ...)".
std::string StateFileCure();
