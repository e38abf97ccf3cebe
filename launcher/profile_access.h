// What keeps the user who runs the launcher, and the game it starts, from using a profile file
// that is there: the words that follow the file's name in the launcher's sentences.
#pragma once

#include <string>

// "cannot be read (CAUSE)" for a file that is there but cannot be opened for reading; when it
// is to be written too, "may not be written (CAUSE)" for one that can be read but that its mode,
// its owner or its file system keeps from this user, and "may not be written: its folder D does
// not let the user who runs the game make a file there (CAUSE)" when the folder the file is in
// refuses what a write needs (a new file beside it and its rename over it; "its folder D is
// missing" when it is gone); the profile layer refuses to write in each case. CAUSE is the
// system's text for the error. *folderFault (when given) tells whether the folder is at fault.
// Empty for a file that may be used so, and for a missing file that is only read, a folder, or a
// missing file whose folder would take it. The name resolves like every file name of the
// platform.
std::string ProfileAccessFault(const std::string &name, bool written, bool *folderFault = nullptr);
