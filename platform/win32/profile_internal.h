// Seams for the tests of the profile functions: the write hook is called at each stage of a
// write, so a test process can die there and show that the file is never left half-written;
// the read hook each time a file is read from disk (not from its parsed copy). Internal to
// platform/ and its tests.
#pragma once

#include <cstddef>

enum class ProfileWriteStage {
  TemporaryHalfWritten,  // the temporary file holds the first half of the new text
  TemporaryFlushed,      // the temporary file is whole and flushed, not yet renamed
  Renamed,               // the new file is in place
};
typedef void (*ProfileWriteHook)(ProfileWriteStage stage, const char *temporaryPath);
void SetProfileWriteHook(ProfileWriteHook hook);

typedef void (*ProfileReadHook)(const char *path);
void SetProfileReadHook(ProfileReadHook hook);

// The size beyond which profile files are read only in part and never written (64 MiB).
void SetProfileSizeLimit(size_t bytes);
