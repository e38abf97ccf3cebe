// A sound mixer for the lip-sync tests and fuzzing: its voice reports the state, position and
// length the caller sets, and it counts the calls the manager makes. Registers plain rkSounds
// without reading any file.
#pragma once

#include <string>

#include "rkSound.h"
#include "rkSoundMixer.h"

// Stands in for the real mixer: the caller sets `position` and `length`, the manager reads them
// back, and the counters and last* fields record its calls. Sounds are still registered through
// the base class, so lookups by id work as usual. The using lines keep the base overloads visible,
// which overrides of the same name would hide.
class ScriptedMixer : public rkSoundMixer {
 public:
  ScriptedMixer() : rkSoundMixer("SCRIPTED", -1) {}
  using rkSoundMixer::AddSound;
  using rkSoundMixer::GetLengthOfSound;
  using rkSoundMixer::GetPositionBytes;
  using rkSoundMixer::GetState;
  using rkSoundMixer::LoadS8B;
  using rkSoundMixer::Play;
  using rkSoundMixer::RemoveSound;
  using rkSoundMixer::Stop;
  int32_t Play() override { return 0; }
  int32_t Stop() override { return 0; }
  int32_t Pause() override { return 0; }
  int32_t AddSound(const char *, rkFile *) override { return -1000; }
  int32_t AddSound(const char *name, const char *fileName) override {
    // Counted before the refusal, so failed attempts show in `adds` too.
    ++adds;
    lastFile = fileName;
    if (refuseAdd) return -1000;
    return rkSoundMixer::AddSound(new rkSound(name));
  }
  int32_t LoadS8B(uint32_t id, const char *fileName, int32_t mode) override {
    ++loads;
    lastFile = fileName;
    lastLoadID = id;
    lastLoadMode = mode;
    return 0;
  }
  int32_t Play(uint32_t id, int32_t mode) override {
    ++plays;
    lastPlayMode = mode;
    // An unknown id is counted in `plays` but does not start the voice. Stop, by contrast, changes
    // the state for any id.
    if (Known(id)) state = RKSOUND_PLAYING;
    return 0;
  }
  int32_t Stop(uint32_t) override {
    ++stops;
    state = RKSOUND_STOPPED;
    return 0;
  }
  int32_t GetState(uint32_t id) override { return Known(id) ? state : RKMIXER_NOTFOUND; }
  int32_t GetPositionBytes(uint32_t) override { return position; }
  int32_t GetLengthOfSound(uint32_t) override { return length; }
  int32_t RemoveSound(uint32_t id) override {
    ++removes;
    return rkSoundMixer::RemoveSound(id);
  }

  // Id 0 is rejected before the list is searched, so it never counts as a registered sound.
  bool Known(uint32_t id) { return id != 0 && FindSound(AvailableSoundsList, id) == RKMIXER_FOUND; }

  int adds = 0, loads = 0, plays = 0, stops = 0, removes = 0;
  bool refuseAdd = false;
  std::string lastFile;
  uint32_t lastLoadID = 0;
  int32_t lastLoadMode = 0, lastPlayMode = 0;
  int32_t state = RKSOUND_STOPPED, position = 0, length = 0;
};

