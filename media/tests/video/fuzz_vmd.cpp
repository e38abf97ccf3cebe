// Fuzzing the clip reader: open a clip from the given bytes, decode every frame, go back and
// draw into an 8-bit and a 32-bit destination.
#include <cstdint>

#include "fuzz_input.h"
#include "rkBitmap.h"
#include "rkVmd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzInputPath(".vmd", data, size);
  if (path == nullptr) return 0;

  static rkBitmap08 *indexed = new rkBitmap08(64, 48);
  static rkBitmap32 *deep = new rkBitmap32(64, 48);
  // The last byte chooses streamed or in memory, and looping.
  const uint8_t choice = size > 0 ? data[size - 1] : 0;
  const uint32_t mode = (choice & 1 ? rkVmd::InMemory : 0) | (choice & 2 ? rkVmd::Loop : 0);
  rkVmd vmd(path, mode);
  vmd.DrawFrame(deep);
  for (uint32_t i = 0; i <= vmd.m_FrameCount; ++i) {
    vmd.NextFrame();
    vmd.DrawFrame((i & 1) ? static_cast<rkBitmap *>(indexed) : deep);
  }
  vmd.GotoFrame(vmd.m_FrameCount / 2);
  vmd.GotoFrame(vmd.m_FrameCount + 3);
  vmd.DrawFrame(deep);
  return 0;
}
