// The WAV reader: RIFF WAVE files of uncompressed PCM whose data chunk follows the format chunk
// directly. Decoding such a sound is a plain copy (no S8B header).
//
// Layout read: "RIFF" size "WAVE" "fmt " F, then the format body (tag 1, channels, rate,
// average rate, block alignment, bits), F - 16 further bytes skipped, "data" D and D bytes of
// samples at 28 + F. A format body shorter than 16 bytes and a block alignment or rate of 0 are
// refused. A data chunk that runs past the end of the file is accepted with the samples the file
// holds: the sound's length is bounded by the file's size, never by the header's.
#include <cstring>
#include <new>

#include "rkFile.h"
#include "rkSound.h"

namespace {

const int32_t kNoMemory = -990;
const int32_t kUnknownFormat = -991;
const int32_t kBadHeader = -992;
const int32_t kReadFailed = -993;
const int32_t kReaderFailed = -995;
const int32_t kNameUnreadable = -996;
const int32_t kNoFile = -997;
const int32_t kNoName = -998;

inline uint32_t Read16(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
inline uint32_t Read32(const uint8_t *p) { return Read16(p) | Read16(p + 2) << 16; }

// Reads exactly `count` bytes at the current position; false when the file ends before.
bool ReadExactly(rkFile *file, void *out, uint32_t count) {
  if (uint64_t(file->GetPos()) + count > file->GetSize()) return false;
  return file->Read(out, count) == 1;
}

}  // namespace

int32_t rkSound::LoadWAV(rkFile *file) {
  if (!file) {
    Error("rkSound::LoadWAV -> le fichier n'est pas valide", 0);
    return kNoFile;
  }
  FreeData();
  if (LoadWAVFile(file) != 0) {
    Error("rkSound::LoadWAV -> le fichier WAV n'a pu etre reconnu", 0);
    return kReaderFailed;
  }
  return 0;
}

int32_t rkSound::LoadWAV(const char *fileName) {
  if (!fileName || !*fileName) {
    Error("rkSound::LoadWAV -> le pointeur de nom de fichier est NULL ou contient une chaine vide",
          0);
    return kNoName;
  }
  rkFile *file = new (std::nothrow) rkFile();
  if (!file || file->Open(fileName, rkFile::RKFILE_READ) != rkFile::RKFILE_OK) {
    delete file;
    Error("rkSound::LoadWAV -> le fichier n'existe pas", 0);
    return kNoFile;
  }
  int32_t result = 0;
  if (LoadWAV(file) != 0) {
    Error("rkSound::LoadWAV -> le fichier n'a pu etre reconnu", 0);
    result = kNameUnreadable;
  }
  delete file;
  return result;
}

int32_t rkSound::LoadWAVFile(rkFile *file) {
  if (!file) {
    Error("rkSound::LoadWAVFile -> le fichier n'est pas valide", 0);
    return kNoFile;
  }
  uint8_t riff[20];
  if (file->SetPos(0, rkFile::RKFILE_BEGIN) != 1 || !ReadExactly(file, riff, sizeof riff)) {
    Error("rkSound::LoadWAVFile -> Pb pendant la lecture du fichier", 0);
    return kReadFailed;
  }
  uint32_t formatSize = Read32(riff + 16);
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0 ||
      std::memcmp(riff + 12, "fmt ", 4) != 0 || formatSize < 16) {
    Error("rkSound::LoadWAVFile -> le header du fichier WAV n'est pas valide", 0);
    return kBadHeader;
  }
  uint8_t format[16];
  if (!ReadExactly(file, format, sizeof format)) {
    Error("rkSound::LoadWAVFile0x10 -> Pb pendant la lecture du fichier", 0);
    return kReadFailed;
  }
  uint64_t dataChunk = 20 + uint64_t(formatSize);
  uint8_t chunk[8];
  if (dataChunk + sizeof chunk > file->GetSize() ||
      (formatSize > 16 && file->SetPos(int32_t(formatSize - 16), rkFile::RKFILE_CURRENT) != 1) ||
      !ReadExactly(file, chunk, sizeof chunk)) {
    Error("rkSound::LoadWAVFile0x10 -> Pb pendant la lecture du fichier", 0);
    return kReadFailed;
  }
  if (std::memcmp(chunk, "data", 4) != 0) {
    Error("rkSound::LoadWAVFile0x10 -> le header du fichier WAV n'est pas valide", 0);
    return kBadHeader;
  }
  uint32_t tag = Read16(format), channels = Read16(format + 2), rate = Read32(format + 4);
  uint32_t blockAlign = Read16(format + 12), bits = Read16(format + 14);
  if (tag != 1 || blockAlign == 0 || rate == 0 || rate > 0x7FFFFFFF) {
    Error("rkSound::LoadWAVFile0x10 -> Format WAV sonore inconnu", 0);
    return kUnknownFormat;
  }
  uint64_t first = dataChunk + sizeof chunk;  // 28 + F
  uint64_t dataSize = Read32(chunk + 4);
  if (dataSize > file->GetSize() - first) dataSize = file->GetSize() - first;
  if (dataSize > 0x7FFFFFFF) {
    Error("rkSound::LoadWAVFile0x10 -> Pb pendant la lecture du fichier", 0);
    return kReadFailed;
  }

  m_Channels = int32_t(channels);
  m_Interleave = channels == 1 ? 1 : 2;
  m_BitsPerSample = int32_t(bits);
  m_Frequency = int32_t(rate);
  m_BytesPerSample = int32_t(blockAlign);
  m_Length = int32_t(dataSize);
  m_Samples = m_Length / m_BytesPerSample;
  m_Time = Milliseconds(m_Samples, m_Frequency);

  m_MasterBuffer = new (std::nothrow) uint8_t[dataSize];
  if (!m_MasterBuffer) {
    Error("rkSound::LoadFileWAV0x10 -> Impossible de cree le MasterBuffer", 0);
    return kNoMemory;
  }
  m_MasterSize = dataSize;
  if (file->SetPos(int32_t(first), rkFile::RKFILE_BEGIN) != 1 ||
      !ReadExactly(file, m_MasterBuffer, uint32_t(dataSize))) {
    Error("rkSound::LoadWAVFile0x10 -> Pb pendant la lecture du fichier", 0);
    return kReadFailed;
  }
  return 0;
}
