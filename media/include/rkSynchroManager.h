// Lip-sync: plays a voice through the sound mixer and, once per frame, draws into a target
// bitmap the mouth picture that a TAC file gives for the part of the voice being heard.
// Single-threaded: the manager only polls the mixer's play position. Without a mixer every
// operation does nothing.
#pragma once

#include <cstdint>

#include "rkArray.h"
#include "rkContainer.h"

class rkBitmap;
class rkSound;
class rkSoundMixer;

class rkSynchroManager : public rkContainer {
 public:
  // Takes a reference on the target (non-null) and, when given, on the mixer.
  rkSynchroManager(const char *name, rkBitmap *target, rkSoundMixer *mixer);
  ~rkSynchroManager() override;  // FreeSynchro(1), then the pictures are released

  // Prepares a voice: registers it in the mixer as "Synchro" (or reloads that sound from the
  // new file), reads its TAC file (the given name upper-cased with ".TAC" added when missing,
  // or the sound file's name with ".TAC" for its extension) and keeps the mouth position.
  void InitSynchro(const char *soundFile, int32_t x, int32_t y, const char *tacFile);
  void StartSynchro();   // plays the voice and shows the picture of the current step
  void StopSynchro();    // stops the voice and shows picture 0
  void UpdateSynchro();  // once per frame while playing
  // Forgets the voice's table and position; with all non-zero also the pictures, the target,
  // the voice in the mixer and the mixer. The voice is not stopped here.
  void FreeSynchro(int32_t all);

  // Longest TAC name, extension included.
  static constexpr uint32_t MaxTacName = 259;

  rkSound *m_Sound;         // the voice in the mixer; not referenced; NULL for none
  uint32_t m_SoundID;       // the voice's identifier in the mixer; 0 = none yet
  rkSoundMixer *m_Mixer;    // referenced, or NULL
  rkArray m_Images;         // mouth pictures (rkBitmap): closed, A, E, I, O, U
  rkBitmap *m_Target;       // referenced; NULL after FreeSynchro(1)
  uint32_t m_TacHeader[2];  // the TAC file's first 8 bytes (not used)
  uint32_t m_EntryCount;    // its third word: N, the number of entries
  uint16_t *m_Table;        // owned, m_EntryCount + 1 entries, or NULL
  int32_t m_Position[2];    // where the picture's top-left corner goes in the target
  int32_t m_HasPosition;    // 0: no position, nothing is drawn
  int32_t m_Playing;        // 1 between StartSynchro and the voice's end or stop
  uint32_t m_Step;          // the entry shown last

 private:
  void DrawStep(uint32_t step);
  void DrawPicture(uint32_t index);
};
