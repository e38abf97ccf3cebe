// One sound: its format, length, the data read from its S8B or WAV file, its play state and
// position, the loop flag and three play settings. rkSound only keeps state; rkSoundDirectX
// plays it in a DirectSound buffer of its own. Single thread; results are 0 or the negative
// codes below.
#pragma once

#include <cstdint>

#include "dsound.h"
#include "rkContainer.h"

class rkFile;
class rkSoundDirectX;

// Result codes of the sounds.
#define RKSOUND_OK 0
#define RKSOUND_ERR_PITCH (-973)
#define RKSOUND_ERR_VOLUME (-974)
#define RKSOUND_ERR_PANNING (-975)
#define RKSOUND_ERR_FREQUENCY (-976)
#define RKSOUND_ERR_GETPOSITION (-977)
#define RKSOUND_ERR_SETPOSITION (-978)
#define RKSOUND_ERR_JUMP (-979)
#define RKSOUND_ERR_NOFREQUENCY (-980)
#define RKSOUND_ERR_NOMEMORY (-990)
#define RKSOUND_ERR_MASTERCHANGE (-987)
#define RKSOUND_ERR_SETONCE (-988)

// Play modes.
#define RKSOUND_PLAY_RESTART 1  // stop and rewind first
#define RKSOUND_PLAY_RESUME 2   // from where the sound stands; a playing sound is left alone

// States.
#define RKSOUND_STOPPED 0
#define RKSOUND_PLAYING 1
#define RKSOUND_PAUSED 2

// Compression field of the S8B header.
#define RKSOUND_S8B_NONE 0
#define RKSOUND_S8B_MC 2
#define RKSOUND_S8B_ADPCM 4
#define RKSOUND_S8B_NODATA 8
#define RKSOUND_S8B_HEADERSIZE 48
#define RKSOUND_S8B_SUBHEADERSIZE 12

class rkSound : public rkContainer {
 public:
  explicit rkSound(const char *name = nullptr);
  ~rkSound() override;  // frees the data as FreeData does

  virtual int32_t GetPositionBytes();
  virtual int32_t GetPositionSamples();
  // Set-once setters: 0 when the field was 0, else "Re-sampling non encore code" and -988.
  virtual int32_t SetNumberOfChannels(int32_t channels);
  virtual int32_t SetInterleave(int32_t interleave);
  virtual int32_t SetBitsPerSample(int32_t bits);
  virtual int32_t SetBytesPerSample(int32_t bytes);
  virtual int32_t SetFreqeunce(int32_t frequency);  // rkSoundDirectX answers as SetFrequence
  virtual int32_t SetNumberOfSamples(int32_t samples);
  virtual int32_t SetLengthOfSound(int32_t length);
  virtual int32_t SetTimeOfSound(int32_t milliseconds);
  // Takes ownership of a buffer made with new[] holding m_Length bytes (the loaders keep
  // their own sizes); once set it cannot be replaced by another.
  virtual int32_t SetMasterBuffer(uint8_t *buffer);
  virtual int32_t SetVolume(float volume);    // 0.0 silent .. 1.0 full
  virtual int32_t SetPanning(float panning);  // -1.0 left .. 1.0 right
  virtual int32_t SetPitch(float pitch);      // factor on m_Frequency
  virtual int32_t SetPositionBytes(int32_t position);
  virtual int32_t SetPositionSamples(int32_t position);
  virtual int32_t LoadS8B(rkFile *file);
  virtual int32_t LoadS8B(const char *fileName);
  virtual int32_t LoadWAV(rkFile *file);
  virtual int32_t LoadWAV(const char *fileName);
  virtual int32_t Play(int32_t mode);
  virtual int32_t Stop();
  virtual int32_t Pause();
  virtual int32_t ForwardBytes(int32_t bytes);
  virtual int32_t ForwardSamples(int32_t samples);
  virtual int32_t BackwardBytes(int32_t bytes);
  virtual int32_t BackwardSamples(int32_t samples);
  virtual int32_t GetState();
  // Decodes m_MasterBuffer into m_PCM (16-bit PCM for MC and ADPCM, a copy otherwise).
  virtual int32_t Decompress();
  // The sound as a DirectSound sound, or NULL (the mixer's buffer handling needs it).
  virtual rkSoundDirectX *DirectX() { return nullptr; }

  int32_t SetLoop(int32_t loop);  // 0 once; non-zero loops (the program passes -1)
  // Frees every buffer and resets the sound to its constructed state.
  void FreeData();
  int32_t FindFrequence(int32_t frequency);  // 0 when allowed, else -980

  // The S8B data readers of compressions 0, 2 and 4 (header: the 48 header bytes).
  int32_t LoadS8B_None(rkFile *file, const uint8_t *header);
  int32_t LoadS8B_MC(rkFile *file, const uint8_t *header);
  int32_t LoadS8B_ADPCM(rkFile *file, const uint8_t *header);
  // The WAV parser, called by LoadWAV after FreeData.
  int32_t LoadWAVFile(rkFile *file);

  int32_t m_BitsPerSample;   // of one sample of one channel (8 or 16)
  int32_t m_BytesPerSample;  // of one sample frame (the block alignment)
  int32_t m_Frequency;       // sample frames per second of the data, Hz
  float m_Volume;            // 1.0 at construction and after every load
  float m_Pitch;             // 1.0 likewise
  float m_Panning;           // 0.0 likewise
  int32_t m_Channels;        // as the file gives it (S8B 3: two channels in two blocks)
  int32_t m_Samples;         // m_Length / m_BytesPerSample
  int32_t m_Length;          // bytes of the decoded sound
  int32_t m_Time;            // duration in milliseconds
  int32_t m_Interleave;      // informative
  uint8_t *m_MasterBuffer;   // owned; the data as read from the file, or NULL
  int32_t m_PositionSamples;
  int32_t m_PositionBytes;
  int32_t m_State;           // RKSOUND_STOPPED, _PLAYING or _PAUSED
  int32_t m_Loop;            // 0 once; -1 loops
  const int32_t *m_AllowedFrequencies;  // ended by -1; points at m_FrequencyListEnd
  int32_t m_FrequencyListEnd;           // -1: the list is empty
  uint8_t *m_Header;         // owned copy of the 48 S8B header bytes, or NULL (WAV)
  uint8_t *m_SubHeader;      // owned copy of the 12 sub-header bytes (MC, ADPCM), or NULL
  uint8_t *m_PCM;            // owned decoded PCM (m_Length bytes), or NULL

 protected:
  // Bytes held by m_MasterBuffer: the decoders never read past them.
  uint32_t m_MasterSize;
  // trunc(samples / frequency * 1000.0), held to the range of m_Time.
  static int32_t Milliseconds(int32_t samples, int32_t frequency);

 private:
  int32_t SetOnce(int32_t *field, int32_t value, const char *report);
  int32_t SetFloatOnce(float *field, float value, const char *report, int32_t refused);
  int32_t Jump(bool samples, int64_t delta);  // by a signed count of bytes or sample frames
  void DecodeInto(uint8_t *pcm);
  int32_t LoadS8BData(rkFile *file, const uint8_t *header, bool mc, const char *report);
};

// A sound that plays in its own DirectSound buffer: DirectSound's primary buffer (type 0, the
// mixer's own sound) or a secondary buffer holding the whole decoded sound (type 1).
class rkSoundDirectX : public rkSound {
 public:
  // The DirectSound object is not owned; `reserved` is not used (callers pass -1).
  rkSoundDirectX(IDirectSound *directSound, const char *name, int32_t type, int32_t reserved);
  ~rkSoundDirectX() override;

  int32_t GetPositionBytes() override;
  int32_t GetPositionSamples() override;
  int32_t SetNumberOfChannels(int32_t channels) override;  // accepted and ignored
  int32_t SetBitsPerSample(int32_t bits) override;         // accepted and ignored
  int32_t SetFreqeunce(int32_t frequency) override { return SetFrequence(frequency); }
  int32_t SetFrequence(int32_t frequency);
  int32_t SetVolume(float volume) override;
  int32_t SetPanning(float panning) override;
  int32_t SetPitch(float pitch) override;
  int32_t SetPositionBytes(int32_t position) override;
  int32_t SetPositionSamples(int32_t position) override;
  int32_t LoadS8B(rkFile *file) override;
  int32_t LoadS8B(const char *fileName) override;
  int32_t LoadWAV(rkFile *file) override;
  int32_t LoadWAV(const char *fileName) override;
  int32_t Play(int32_t mode) override;
  int32_t Stop() override;
  int32_t Pause() override;
  int32_t GetState() override;
  int32_t Decompress() override;
  rkSoundDirectX *DirectX() override { return this; }

  int32_t CreatePrimaryBuffer();
  int32_t CreateSecondaryBuffer();
  void ReleaseBuffer();  // stops and releases the buffer; the sound keeps its data
  // The DirectSound object later buffers are made on (the mixer's new one after a restore).
  void SetDirectSound(IDirectSound *directSound) { m_DirectSound = directSound; }

  int32_t m_Ready;                  // 1 once the constructor succeeded
  int32_t m_Secondary;              // 1 for a secondary-buffer sound
  IDirectSound *m_DirectSound;      // not owned
  IDirectSoundBuffer *m_Buffer;     // owned, or NULL
  DSBUFFERDESC *m_BufferDesc;       // secondary sounds: owned
  WAVEFORMATEX *m_WaveFormat;       // secondary sounds: owned

 private:
  int32_t LoadIntoBuffer(rkFile *file, bool wav);
  int32_t MoveBuffer();  // the buffer's play position to m_PositionBytes: 0 or -978
  int32_t Halt(bool pause);
  int32_t LoadFromName(const char *fileName, bool wav);
};
