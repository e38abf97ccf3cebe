// A seam for the tests of WritePrivateProfileStringA: the hook is called at each stage of a
// write, so a test process can die there and show that the file is never left half-written.
// Internal to platform/.
#pragma once

#include <cstddef>

enum class ProfileWriteStage {
  TemporaryHalfWritten,  // the temporary file holds the first half of the new text
  TemporaryFlushed,      // the temporary file is whole and flushed, not yet renamed
  Renamed,               // the new file is in place
};
typedef void (*ProfileWriteHook)(ProfileWriteStage stage, const char *temporaryPath);
void SetProfileWriteHook(ProfileWriteHook hook);

// The size beyond which profile files are read only in part and never written (64 MiB).
void SetProfileSizeLimit(size_t bytes);
