// Tests that need a real X display start themselves again on an X server of their own (Xvfb),
// with the SDL host, and the first process reports how the second one went.
#pragma once

#include <string>

// True when Xvfb is on the PATH.
bool HaveXvfb();

// In the first process: starts an X server (Xvfb, an 800 x 600 screen, on the first display
// number free), runs this test program again on it with only the test `filter`, the SDL host
// and the environment variable `marker` naming a file the second process writes when it passed
// (MarkXvfbPassed); waits for it.
// True when it exited 0 and wrote the file; else false with the reason in *failure. What the
// second process writes comes out on this one's standard output as it comes. A second process
// that could not set its display up (MarkXvfbSetupFailed), or that passed and then ended in the
// leak checker's own failure, is run once more, on a new X server.
bool RunSelfUnderXvfb(const char *marker, const char *filter, std::string *failure);
// The test `filter` of the first process: skipped without Xvfb, else it passes when its run on
// its own X server (RunSelfUnderXvfb) passed, and fails with the reason.
void ExpectPassedUnderXvfb(const char *marker, const char *filter);

// In the second process: the marker file's path, or NULL in the first process.
const char *XvfbMarker(const char *marker);
// Writes the marker file (the second process passed).
void MarkXvfbPassed(const char *marker);
// Tells the first process that what the test needs beside the X server (a window manager) did
// not run on this display, and why: that run is not the test's.
void MarkXvfbSetupFailed(const char *marker, const std::string &why);
