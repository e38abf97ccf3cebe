// rkSound: the format fields and their set-once setters, the play settings, play state and
// position of a sound that only keeps state.
#include "rkSound.h"

#include <cstdlib>

// Holds a sound's description and transport as plain fields, with no audio output of its own. A
// loader fills the format through setters that accept a value while the field is still 0.
// Positions are kept in bytes and in samples, and each position setter recomputes the other unit.
// The relative moves all pass through Jump, which checks the target against the length or sample
// count, then pauses, repositions and resumes. FreeData returns the object to its constructed
// values, so it can be filled again.
rkSound::rkSound(const char *name)
    : rkContainer(name),
      m_BitsPerSample(0),
      m_BytesPerSample(0),
      m_Frequency(0),
      m_Volume(1.0f),
      m_Pitch(1.0f),
      m_Panning(0.0f),
      m_Channels(0),
      m_Samples(0),
      m_Length(0),
      m_Time(0),
      m_Interleave(0),
      m_MasterBuffer(nullptr),
      m_PositionSamples(0),
      m_PositionBytes(0),
      m_State(RKSOUND_STOPPED),
      m_Loop(0),
      m_AllowedFrequencies(&m_FrequencyListEnd),
      m_FrequencyListEnd(-1),
      m_Header(nullptr),
      m_SubHeader(nullptr),
      m_PCM(nullptr),
      m_MasterSize(0) {}

rkSound::~rkSound() { FreeData(); }

// Zeroing the format fields is what reopens the set-once setters for the next load. The pointers
// must be cleared too, because the destructor runs this again and would otherwise delete the same
// arrays twice.
void rkSound::FreeData() {
  delete[] m_MasterBuffer;
  delete[] m_SubHeader;
  delete[] m_Header;
  delete[] m_PCM;
  m_MasterBuffer = m_SubHeader = m_Header = m_PCM = nullptr;
  m_MasterSize = 0;
  m_BitsPerSample = m_BytesPerSample = m_Frequency = 0;
  m_Volume = m_Pitch = 1.0f;
  m_Panning = 0.0f;
  m_Channels = m_Samples = m_Length = m_Time = m_Interleave = 0;
  m_PositionSamples = m_PositionBytes = 0;
  m_State = RKSOUND_STOPPED;
  m_Loop = 0;
  m_FrequencyListEnd = -1;
  // The list points at the object's own -1 terminator, so it is empty but still valid to walk.
  m_AllowedFrequencies = &m_FrequencyListEnd;
}

// The result is truncated: 22050 samples at 44100 give 500. Values too large for 32 bits are
// clamped before the cast, which would be undefined for them.
int32_t rkSound::Milliseconds(int32_t samples, int32_t frequency) {
  if (frequency <= 0) return 0;
  double ms = double(samples) / double(frequency) * 1000.0;
  return ms >= 2147483647.0 ? 2147483647 : ms <= 0.0 ? 0 : int32_t(ms);
}

int32_t rkSound::SetLoop(int32_t loop) {
  m_Loop = loop;
  return 0;
}

int32_t rkSound::FindFrequence(int32_t frequency) {
  // A null list and one that starts with -1 both give the error.
  for (const int32_t *f = m_AllowedFrequencies; f && *f != -1; ++f)
    if (*f == frequency) return 0;
  return RKSOUND_ERR_NOFREQUENCY;
}

int32_t rkSound::SetOnce(int32_t *field, int32_t value, const char *report) {
  // Any second call is refused once the field is nonzero, even with the same value; storing 0
  // leaves the field open.
  if (*field != 0) {
    Error(report, 0);
    return RKSOUND_ERR_SETONCE;
  }
  *field = value;
  return 0;
}

int32_t rkSound::SetBitsPerSample(int32_t bits) {
  return SetOnce(&m_BitsPerSample, bits,
                 "rkSound::SetBitsPerSample -> Re-sampling non encore code");
}
int32_t rkSound::SetBytesPerSample(int32_t bytes) {
  return SetOnce(&m_BytesPerSample, bytes,
                 "rkSound::SetBytesPerSample -> Re-sampling non encore code");
}
int32_t rkSound::SetFreqeunce(int32_t frequency) {
  return SetOnce(&m_Frequency, frequency, "rkSound::SetFreqeunce -> Re-sampling non encore code");
}
int32_t rkSound::SetInterleave(int32_t interleave) {
  return SetOnce(&m_Interleave, interleave,
                 "rkSound::SetInterleave -> Re-sampling non encore code");
}
int32_t rkSound::SetNumberOfChannels(int32_t channels) {
  return SetOnce(&m_Channels, channels,
                 "rkSound::SetNumberOfChannels -> Re-sampling non encore code");
}
int32_t rkSound::SetNumberOfSamples(int32_t samples) {
  return SetOnce(&m_Samples, samples,
                 "rkSound::SetNumberOfSamples -> Re-sampling non encore code");
}
int32_t rkSound::SetLengthOfSound(int32_t length) {
  return SetOnce(&m_Length, length, "rkSound::SetLengthOfSound -> Re-sampling non encore code");
}
int32_t rkSound::SetTimeOfSound(int32_t milliseconds) {
  return SetOnce(&m_Time, milliseconds, "rkSound::SetTimeOfSound -> Re-sampling non encore code");
}

// Takes ownership: FreeData releases the buffer with delete[], so it must come from new[].
int32_t rkSound::SetMasterBuffer(uint8_t *buffer) {
  if (!buffer) {
    Error("rkSound::SetMasterBuffer -> Le buffer sonore n'existe pas !", 0);
    return -999;
  }
  if (m_MasterBuffer && m_MasterBuffer != buffer) {
    Error("rkSound::SetMasterBuffer -> Changement de buffer non encore code", 0);
    return RKSOUND_ERR_MASTERCHANGE;
  }
  // The size is taken from m_Length at this moment, so the length has to be set first. Passing the
  // same buffer again keeps the recorded size.
  if (m_MasterBuffer != buffer) m_MasterSize = m_Length > 0 ? uint32_t(m_Length) : 0;
  m_MasterBuffer = buffer;
  return 0;
}

int32_t rkSound::SetFloatOnce(float *field, float value, const char *report, int32_t refused) {
  if (*field == 0.0f) {
    *field = value;
    return 0;
  }
  // Unlike SetOnce, repeating the current value succeeds. Volume and pitch start at 1.0, so on a
  // fresh sound only 1.0 is accepted for them, while panning starts at 0 and can be set.
  if (value == *field) return 0;
  Error(report, 0);
  return refused;
}

int32_t rkSound::SetVolume(float volume) {
  return SetFloatOnce(&m_Volume, volume < 0.0f ? 0.0f : volume,
                      "rkSound::SetVolume -> Re-sampling non encore code", RKSOUND_ERR_VOLUME);
}

int32_t rkSound::SetPitch(float pitch) {
  return SetFloatOnce(&m_Pitch, pitch, "rkSound::SetPitch -> Re-sampling non encore code",
                      RKSOUND_ERR_PITCH);
}

int32_t rkSound::SetPanning(float panning) {
  return SetFloatOnce(&m_Panning, panning, "rkSound::SetPanning -> Re-sampling non encore code",
                      RKSOUND_ERR_PITCH);  // the base answers the pitch's code
}

int32_t rkSound::GetPositionBytes() { return m_PositionBytes; }
int32_t rkSound::GetPositionSamples() { return m_PositionSamples; }

int32_t rkSound::SetPositionBytes(int32_t position) {
  if (position > m_Length) {
    Error("rkSound::SetPositionBytes -> La nouvelle position n'est pas dans le son", 0);
    return RKSOUND_ERR_SETPOSITION;
  }
  // Rounds down to a sample start: with 4 bytes per sample, position 10 becomes 8, which is sample
  // 2. With 0 bytes per sample the mask is 0 and the position becomes 0.
  if (m_BytesPerSample != 1) position &= ~(m_BytesPerSample - 1);
  m_PositionBytes = position;
  m_PositionSamples = m_BytesPerSample ? position / m_BytesPerSample : 0;
  return 0;
}

int32_t rkSound::SetPositionSamples(int32_t position) {
  if (position > m_Samples) {
    Error("rkSound::SetPositionSamples -> La nouvelle position n'est pas dans le son", 0);
    return RKSOUND_ERR_SETPOSITION;
  }
  // With two channels an odd position drops to the even one below, so 7 becomes 6.
  if (m_Channels != 1) position &= ~(m_Channels - 1);
  m_PositionSamples = position;
  m_PositionBytes = int32_t(int64_t(position) * m_BytesPerSample);
  return 0;
}

int32_t rkSound::Play(int32_t) {
  m_State = RKSOUND_PLAYING;
  return 0;
}

int32_t rkSound::Stop() {
  m_State = RKSOUND_STOPPED;
  SetPositionBytes(0);
  return 0;
}

int32_t rkSound::Pause() {
  m_State = RKSOUND_PAUSED;
  return 0;
}

int32_t rkSound::GetState() { return m_State; }

// The jumps go through the virtual operations, so a DirectSound sound moves its buffer too.
int32_t rkSound::Jump(bool samples, int64_t delta) {
  // The sum is made in 64 bits so that a large delta cannot wrap past the range check.
  int64_t p = int64_t(samples ? GetPositionSamples() : GetPositionBytes()) + delta;
  // Read before Pause, which overwrites the state.
  int32_t state = GetState();
  // Landing exactly on the end is allowed. Beyond it the sound stops and rewinds: from byte 900 of
  // 1000, going forward 200 gives 1100 and the error.
  if (p < 0 || p > (samples ? m_Samples : m_Length)) {
    Stop();
    return RKSOUND_ERR_JUMP;
  }
  Pause();
  if (samples)
    SetPositionSamples(int32_t(p));  // aligns as it stores
  else
    SetPositionBytes(int32_t(p));
  // Only a sound that was playing resumes; a stopped one is left paused at the new position.
  if (state == RKSOUND_PLAYING) Play(RKSOUND_PLAY_RESUME);
  return 0;
}

// The sign of the argument is ignored here and in the three moves below; direction comes from the
// method. llabs works in 64 bits, so even the lowest int32_t has a valid magnitude.
int32_t rkSound::ForwardBytes(int32_t bytes) { return Jump(false, std::llabs(bytes)); }
int32_t rkSound::ForwardSamples(int32_t samples) { return Jump(true, std::llabs(samples)); }
int32_t rkSound::BackwardBytes(int32_t bytes) { return Jump(false, -std::llabs(bytes)); }
int32_t rkSound::BackwardSamples(int32_t samples) { return Jump(true, -std::llabs(samples)); }
