// Fuzzing the TAC reader and the step choice: a voice with the given TAC bytes, played through
// positions from before the start to past the end.
#include <cstdint>

#include "fuzz_input.h"
#include "rkBitmap.h"
#include "rkSynchroManager.h"
#include "scripted_mixer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *path = FuzzInputPath(".tac", data, size);
  if (path == nullptr) return 0;

  ScriptedMixer *mixer = new ScriptedMixer();
  rkBitmap16 *target = new rkBitmap16(32, 32);
  ++mixer->m_RefCount;
  ++target->m_RefCount;
  {
    rkSynchroManager manager("Synchro Ordi", target, mixer);
    for (int k = 0; k < 6; ++k) manager.m_Images.Add(new rkBitmap16(4, 4, 0, nullptr, 0x1111 * k));
    const int32_t x = size > 0 ? int8_t(data[0]) : 0, y = size > 1 ? int8_t(data[1]) : 0;
    // The voice names a missing file of the input's own folder.
    static const std::string voice = FuzzDirectory() + "/voice.s8b";
    manager.InitSynchro(voice.c_str(), x, y, path);
    manager.StartSynchro();
    mixer->length = size > 2 ? int32_t(data[2]) * 1000 - 5000 : 0;
    for (int32_t p = -3; p < 12; ++p) {
      mixer->position = p * (mixer->length / 10 + 1);
      manager.UpdateSynchro();
    }
    manager.StopSynchro();
  }
  target->Release();
  mixer->Release();
  return 0;
}
