// Lip-sync: the voice in the mixer, the TAC table and the mouth picture of each moment.
#include "rkSynchroManager.h"

#include <cctype>
#include <cstring>
#include <new>

#include "rkBitmap.h"
#include "rkFile.h"
#include "rkSoundMixer.h"

namespace {

const char kVoiceName[] = "Synchro";
const rkFileMode kWholeFile = 0x60000001;  // read, read cache, whole file in memory
const int32_t kPlayRestart = 1;
const int32_t kLoadMode = 2;
// A TAC file opens with three little-endian 32-bit words. The first two go to m_TacHeader and the
// third is the number of 16-bit entries that follow.
const uint32_t kTacHeaderSize = 12;

// Built byte by byte, so the result does not depend on the machine's byte order or on p being
// aligned.
inline uint32_t Get32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The TAC name: the given one upper-cased, with ".TAC" unless it holds it; without one, the
// sound file's name cut at its last '.' with ".TAC". False when it would not fit.
bool TacName(const char *soundFile, const char *tacFile,
             char (&out)[rkSynchroManager::MaxTacName + 1]) {
  // out is a reference to the array, so sizeof gives its full size, terminating zero included.
  const size_t room = sizeof out;
  if (tacFile != nullptr) {
    const size_t length = strlen(tacFile);
    if (length >= room) return false;
    // The <= copies the terminating zero too, which strstr needs below. toupper is undefined for
    // negative values, hence the cast to unsigned char.
    for (size_t i = 0; i <= length; ++i)
      out[i] = char(toupper(static_cast<unsigned char>(tacFile[i])));
    if (strstr(out, ".TAC") != nullptr) return true;
    // Four characters and the zero must still fit; the copy of 5 bytes brings its own zero.
    if (length + 4 >= room) return false;
    memcpy(out + length, ".TAC", 5);
    return true;
  }
  // Only the last dot counts: "a.b.wav" gives "a.b.TAC". The stem keeps its case here, unlike a
  // given TAC name.
  const char *dot = strrchr(soundFile, '.');
  const size_t stem = dot ? size_t(dot - soundFile) : strlen(soundFile);
  if (stem + 4 >= room) return false;
  memcpy(out, soundFile, stem);
  memcpy(out + stem, ".TAC", 5);
  return true;
}

}  // namespace

rkSynchroManager::rkSynchroManager(const char *name, rkBitmap *target, rkSoundMixer *mixer)
    : rkContainer(name),
      m_Sound(nullptr),
      m_SoundID(0),
      m_Mixer(mixer),
      m_Images(nullptr, 16),
      m_Target(target),
      m_TacHeader{0, 0},
      m_EntryCount(0),
      m_Table(nullptr),
      m_Position{0, 0},
      m_HasPosition(0),
      m_Playing(0),
      m_Step(0) {
  // The references taken on target and mixer are given back by FreeSynchro(1).
  if (m_Target != nullptr) ++m_Target->m_RefCount;
  if (m_Mixer != nullptr) ++m_Mixer->m_RefCount;
}

rkSynchroManager::~rkSynchroManager() { FreeSynchro(1); }

// With all at 0 only the table and the playback state go, so InitSynchro can load another voice
// with the same pictures, target and registration. Otherwise the mixer is dropped too, and later
// Init, Start, Stop and Update calls return at once.
void rkSynchroManager::FreeSynchro(int32_t all) {
  if (all) {
    m_Images.Clear();
    if (m_Target != nullptr) {
      rkBitmap *target = m_Target;
      m_Target = nullptr;
      target->Release();
    }
    // Must come before the mixer's Release below, while m_Mixer can still be used.
    if (m_Mixer != nullptr && m_SoundID != 0) m_Mixer->RemoveSound(m_SoundID);
    m_SoundID = 0;
    m_Sound = nullptr;  // gone with the mixer's list
    if (m_Mixer != nullptr) {
      rkSoundMixer *mixer = m_Mixer;
      m_Mixer = nullptr;
      mixer->Release();
    }
  }
  m_HasPosition = 0;
  m_Position[0] = m_Position[1] = 0;
  delete[] m_Table;
  m_Table = nullptr;
  m_Playing = 0;
  m_Step = 0;
  m_TacHeader[0] = m_TacHeader[1] = 0;
  m_EntryCount = 0;
}

void rkSynchroManager::InitSynchro(const char *soundFile, int32_t x, int32_t y,
                                   const char *tacFile) {
  // Runs before the argument check, so a call without a sound file still drops the old table and
  // position, and nothing is drawn.
  FreeSynchro(0);
  if (soundFile == nullptr || soundFile[0] == '\0' || m_Mixer == nullptr) return;

  // The voice keeps one registration for the manager's life; later voices reload it.
  if (m_SoundID != 0) {
    m_Mixer->LoadS8B(m_SoundID, soundFile, kLoadMode);
  } else {
    m_Mixer->AddSound(kVoiceName, soundFile);
    rkList *available = m_Mixer->AvailableSoundsList;
    if (available != nullptr && m_Mixer->FindSound(available, kVoiceName) == RKMIXER_FOUND &&
        available->m_Current != nullptr) {
      m_Sound = static_cast<rkSound *>(available->m_Current->m_Object);
      m_SoundID = m_Sound->m_ID;
    } else {
      rkReport(this, 0, "rkSynchroManager->InitSynchro : Son non Integre au SoundMixer");
    }
  }

  // A missing TAC file does not end the call: the table stays null, the position is still set, and
  // DrawStep shows picture 0 throughout.
  char tacName[MaxTacName + 1];
  if (!TacName(soundFile, tacFile, tacName)) {
    rkReport(this, 0, "rkSynchroManager->InitSynchro : fichier %s non trouve",
             tacFile ? tacFile : soundFile);
  } else {
    rkFile *file = new (std::nothrow) rkFile();
    if (file == nullptr || file->Open(tacName, kWholeFile) != rkFile::RKFILE_OK) {
      rkReport(this, 0, "rkSynchroManager->InitSynchro : fichier %s non trouve", tacName);
    } else {
      uint8_t header[kTacHeaderSize] = {};
      file->Read(header, kTacHeaderSize);  // a short file leaves zeros
      m_TacHeader[0] = Get32(header);
      m_TacHeader[1] = Get32(header + 4);
      // No more entries than the file holds.
      const uint32_t size = file->GetSize();
      // A 20-byte file holds (20 - 12) / 2 = 4 entries, whatever count its header claims. The size
      // test keeps the unsigned subtraction from wrapping on shorter files.
      const uint32_t present = size > kTacHeaderSize ? (size - kTacHeaderSize) / 2 : 0;
      m_EntryCount = Get32(header + 8);
      if (m_EntryCount > present) m_EntryCount = present;
      m_Table = new (std::nothrow) uint16_t[size_t(m_EntryCount) + 1]();
      if (m_Table == nullptr) {
        m_EntryCount = 0;
      } else {
        for (uint32_t i = 0; i < m_EntryCount; ++i) {
          // Cleared on each pass, so a failed read gives entry 0 and not the previous value.
          uint8_t entry[2] = {0, 0};
          file->Read(entry, 2);
          m_Table[i] = uint16_t(entry[0] | entry[1] << 8);
        }
      }
    }
    delete file;
  }

  m_Position[0] = x;
  m_Position[1] = y;
  m_HasPosition = 1;
  m_Playing = 0;
}

// m_Step is 0 here, since both FreeSynchro and StopSynchro reset it, so the first picture comes
// from table entry 0.
void rkSynchroManager::StartSynchro() {
  if (m_Mixer == nullptr || m_Playing == 1) return;
  m_Playing = 1;
  m_Mixer->Play(m_SoundID, kPlayRestart);
  DrawStep(m_Step);
}

void rkSynchroManager::StopSynchro() {
  if (m_Mixer == nullptr || m_Playing == 0) return;
  m_Playing = 0;
  m_Mixer->Stop(m_SoundID);
  m_Step = 0;
  DrawPicture(0);
}

// Has to be called repeatedly during playback: the step is derived afresh from the voice's
// position, so late calls skip entries and do not drift. The end of the voice is also noticed
// here.
void rkSynchroManager::UpdateSynchro() {
  if (m_Mixer == nullptr || m_Playing != 1) return;
  if (m_Mixer->GetState(m_SoundID) != RKSOUND_PLAYING) {
    StopSynchro();
    return;
  }
  // 64-bit product: long voices with long tables do not wrap; a negative position is 0.
  const int32_t position = m_Mixer->GetPositionBytes(m_SoundID);
  const int32_t length = m_Mixer->GetLengthOfSound(m_SoundID);
  uint64_t step = 0;
  // Byte 3000 of 12000 with 40 entries gives 3000 * 40 / 12000 = step 10. The length test also
  // prevents a division by zero.
  if (length > 0 && position > 0) step = uint64_t(position) * m_EntryCount / uint64_t(length);
  m_Step = step < m_EntryCount ? uint32_t(step) : m_EntryCount;  // past the table: picture 0
  DrawStep(m_Step);
}

void rkSynchroManager::DrawStep(uint32_t step) {
  uint32_t index = 0;
  if (m_Table != nullptr && step < m_EntryCount) index = m_Table[step];
  // Table values come from the file, so one beyond the picture list falls back to picture 0.
  if (index >= m_Images.GetCount()) index = 0;
  DrawPicture(index);
}

void rkSynchroManager::DrawPicture(uint32_t index) {
  rkBitmap *picture = static_cast<rkBitmap *>(m_Images.Get(index));
  if (picture == nullptr || m_Target == nullptr || !m_HasPosition) return;
  // The source corners are inclusive, hence the - 1: a picture 64 wide spans columns 0 to 63.
  picture->MoveTo(m_Target, 0, 0, picture->sizeX - 1, picture->sizeY - 1, m_Position[0],
                  m_Position[1]);
}
