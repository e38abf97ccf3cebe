// What keeps the user who runs the launcher, and the game it starts, from using a profile file
// that is there: the words that follow the file's name in the launcher's sentences.
#pragma once

#include <string>

// "cannot be read (CAUSE)" for a file that is there but cannot be opened for reading; when it
// is to be written too, "may not be written (CAUSE)" for one that can be read but that its mode,
// its owner or its file system keeps from this user (the profile layer refuses to write either).
// CAUSE is the system's text for the error. Empty for a missing file, a folder, or a file that
// may be used so. The name resolves like every file name of the platform.
std::string ProfileAccessFault(const std::string &name, bool written);
