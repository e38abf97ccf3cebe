// The sound switchboard: every sound the program registers (AvailableSoundsList) and those it
// started (MixedSoundsList), addressed by container identifier or name, with play, stop, pause,
// reload and tuning forwarded to the sound. Each sound plays in its own DirectSound buffer;
// the mixer mixes nothing itself. Update drops finished sounds, at most every 100 ms.
// Single thread; results are 0 or the negative codes below.
#pragma once

#include <cstdint>

#include "dsound.h"
#include "rkContainer.h"
#include "rkList.h"
#include "rkSound.h"

class rkFile;

// Result codes of the mixer.
#define RKMIXER_OK 0
#define RKMIXER_FOUND (-998)
#define RKMIXER_NOTFOUND (-999)
#define RKMIXER_ALREADY (-996)
#define RKMIXER_NOTREGISTERED (-995)
#define RKMIXER_NOOWNSOUND (-994)
#define RKMIXER_NODIRECTSOUND (-1000)
#define RKMIXER_NOSOUND_F (-999.0f)

class rkSoundMixer : public rkContainer {
 public:
  rkSoundMixer(const char *name, int32_t reserved);
  ~rkSoundMixer() override;  // deletes both lists, which releases every sound

  virtual int32_t Play(uint32_t id, int32_t mode);
  virtual int32_t Play(const char *name, int32_t mode);
  virtual int32_t Play() = 0;
  virtual int32_t Stop(uint32_t id);
  virtual int32_t Stop(const char *name);
  virtual int32_t Stop() = 0;
  virtual int32_t Pause(uint32_t id);
  virtual int32_t Pause(const char *name);
  virtual int32_t Pause() = 0;
  virtual int32_t Delay();
  virtual int32_t Repeat();
  virtual int32_t AddSound(const char *name, rkFile *file) = 0;
  virtual int32_t AddSound(const char *name, const char *fileName) = 0;
  virtual int32_t RemoveSound(uint32_t id);
  virtual int32_t RemoveSound(const char *name);
  virtual int32_t RemoveSound(rkSound *sound);
  // Reload: from a WAV file when the file's name contains ".WAV" (upper case), else S8B. The
  // result is the sound's loader's; a sound whose file does not load is left empty and silent.
  virtual int32_t LoadSound(const char *name, rkFile *file, int32_t mode);
  virtual int32_t LoadSound(const char *name, const char *fileName, int32_t mode);
  virtual int32_t LoadSound(uint32_t id, rkFile *file, int32_t mode);
  virtual int32_t LoadSound(uint32_t id, const char *fileName, int32_t mode);
  virtual int32_t LoadWAV(const char *name, rkFile *file, int32_t mode);
  virtual int32_t LoadWAV(const char *name, const char *fileName, int32_t mode);
  virtual int32_t LoadWAV(uint32_t id, rkFile *file, int32_t mode);
  virtual int32_t LoadWAV(uint32_t id, const char *fileName, int32_t mode);
  virtual int32_t LoadS8B(const char *name, rkFile *file, int32_t mode);
  virtual int32_t LoadS8B(const char *name, const char *fileName, int32_t mode);
  virtual int32_t LoadS8B(uint32_t id, rkFile *file, int32_t mode);
  virtual int32_t LoadS8B(uint32_t id, const char *fileName, int32_t mode);
  virtual int32_t SetVolume(const char *name, float volume);
  virtual int32_t SetVolume(uint32_t id, float volume);
  virtual int32_t SetFrequence(const char *name, int32_t frequency);
  virtual int32_t SetFrequence(uint32_t id, int32_t frequency);
  virtual int32_t SetPitch(const char *name, float pitch);
  virtual int32_t SetPitch(uint32_t id, float pitch);
  virtual int32_t SetPanning(const char *name, float panning);
  virtual int32_t SetPanning(uint32_t id, float panning);
  virtual float GetVolume(const char *name);
  virtual float GetVolume(uint32_t id);
  virtual int32_t GetFrequence(const char *name);
  virtual int32_t GetFrequence(uint32_t id);
  virtual float GetPitch(const char *name);
  virtual float GetPitch(uint32_t id);
  virtual float GetPanning(const char *name);
  virtual float GetPanning(uint32_t id);
  virtual int32_t GetState(const char *name);
  virtual int32_t GetState(uint32_t id);
  virtual int32_t GetLengthOfSound(const char *name);
  virtual int32_t GetLengthOfSound(uint32_t id);
  virtual int32_t GetPositionBytes(const char *name);
  virtual int32_t GetPositionBytes(uint32_t id);
  virtual int32_t GetPositionSamples(const char *name);
  virtual int32_t GetPositionSamples(uint32_t id);

  // Searches `list` (users pass AvailableSoundsList): -998 with the list's m_Current on the
  // sound, or -999. By identifier or name m_Current ends on the match or NULL (an empty list is
  // not touched); by object it walks from the head and stays on the tail when not found.
  int32_t FindSound(rkList *list, rkSound *sound);
  int32_t FindSound(rkList *list, const char *name);
  int32_t FindSound(rkList *list, uint32_t id);
  // Registers a sound made elsewhere (takes a reference; does not start it): 0, or -996.
  int32_t AddSound(rkSound *sound);
  // The poll, once per frame: drops the sounds that have stopped from MixedSoundsList.
  int32_t Update();

  rkList *MixedSoundsList;      // started and not yet stopped through the mixer; owned
  rkList *AvailableSoundsList;  // every registered sound; owned
  int32_t m_Reserved;
  uint32_t m_LastPoll;          // timeGetTime of the last poll
  uint32_t m_PollPeriod;        // milliseconds

 private:
  template <typename Key>
  int32_t PlayKey(Key key, int32_t mode);
  template <typename Key>
  int32_t StopKey(Key key, bool pause);
  template <typename Key, typename Source>
  int32_t ReloadKey(Key key, Source source, int32_t mode, bool wav, bool dropFinished);
  template <typename Key, typename Source>
  int32_t LoadSoundKey(Key key, Source source, int32_t mode);
  template <typename Key>
  int32_t RemoveKey(Key key);
};

class rkSoundMixerDirectX : public rkSoundMixer {
 public:
  // ownDirectSound 1: the mixer makes DirectSound itself (on `window`); otherwise it borrows
  // `parent`. chooseDevice 1 enumerates the devices (the default one is used all the same).
  rkSoundMixerDirectX(const char *name, HWND window, int32_t reserved, int32_t ownDirectSound,
                      IDirectSound *parent, int32_t chooseDevice, int32_t cooperativeLevel,
                      int32_t requireCertified);
  ~rkSoundMixerDirectX() override;

  using rkSoundMixer::AddSound;
  using rkSoundMixer::Pause;
  using rkSoundMixer::Play;
  using rkSoundMixer::Stop;
  int32_t Play() override;   // the own sound, mode 2; -994 without one
  int32_t Stop() override;
  int32_t Pause() override;
  // Makes a secondary sound on m_DirectSound, loads it (WAV when the name contains ".WAV")
  // and registers it, loaded or not.
  int32_t AddSound(const char *name, rkFile *file) override;
  int32_t AddSound(const char *name, const char *fileName) override;

  int32_t InitDirectX(int32_t cooperativeLevel, int32_t requireCertified);
  int32_t ReleaseDirectSound();
  void ReleaseDirectX();  // end of a session: every DirectSound object goes, data stays
  void RestoreDirectX();  // start of a session: buffers remade, looping sounds restarted
  static BOOL EnumDeviceCallback(LPGUID guid, LPCSTR description, LPCSTR module, LPVOID context);

  IDirectSound *m_DirectSound;  // made by the mixer, or the parent's; users make sounds on it
  LPGUID m_DeviceGuid;          // always NULL: the default device
  DSCAPS m_Caps;
  rkSoundDirectX *m_OwnSound;   // owned; in neither list
  HWND m_hWnd;
  int32_t m_DirectSoundReady;   // 1 when the mixer made DirectSound and must release it
  int32_t m_Primary16Bit;
  int32_t m_PrimaryStereo;
  int32_t m_PrimaryFrequency;
  int32_t m_PrimaryChannels;
  int32_t m_PrimaryBits;
  int32_t m_CooperativeLevel;
  int32_t m_RequireCertified;

 private:
  int32_t ReadCaps(IDirectSound *directSound, int32_t requireCertified);
  void MakeMixerBuffer();
  template <typename Source>
  int32_t AddLoaded(const char *name, Source source, const char *fileName);
  bool m_Borrowed = false;  // the DirectSound object is the parent's
};
