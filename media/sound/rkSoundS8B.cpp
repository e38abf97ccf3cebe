// The S8B reader and the decoding of a sound's data into PCM.
//
// S8B header (48 bytes, little-endian): "S8B" at 0; data offset at 8; frequency at 20; bits per
// sample at 24; channels at 28 (3: two channels stored as two blocks); bytes per sample frame at
// 32; interleave at 36; decoded length at 40; compression at 44 (0 none, 2 MC, 4 ADPCM, 8 no
// data). MC and ADPCM add a 12-byte sub-header at 48: sub-type at 4, compressed size at 8.
//
// The header is checked against the file before anything is allocated: a header whose sizes
// are negative, reach past the file, or would make the decoders read past the data or write
// past the PCM buffer is refused with -994.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

#include "rkFile.h"
#include "rkSound.h"
#include "rkSoundCodec.h"

namespace {

const uint32_t kOffsetData = 8;
const uint32_t kOffsetFrequency = 20;
const uint32_t kOffsetBits = 24;
const uint32_t kOffsetChannels = 28;
const uint32_t kOffsetBytesPerSample = 32;
const uint32_t kOffsetInterleave = 36;
const uint32_t kOffsetLength = 40;
const uint32_t kOffsetCompression = 44;
const uint32_t kSubOffsetType = 4;
const uint32_t kSubOffsetSize = 8;

const int32_t kNotS8B = -994;
const int32_t kUnreadable = -996;
const int32_t kCannotOpen = -998;
const int32_t kNoData = -999;
const int32_t kCannotDecode = -1000;

const rkFileMode kWholeFile = rkFile::RKFILE_READ | rkFile::RKFILE_READCACHE |
                              rkFile::RKFILE_WHOLEFILE;

inline int32_t Read32(const uint8_t *p) {
  return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                 uint32_t(p[3]) << 24);
}

// The file holds `bytes` bytes from `offset` on.
inline bool InFile(rkFile *file, uint64_t offset, uint64_t bytes) {
  return offset + bytes <= file->GetSize();
}

// Reads exactly `count` bytes from `offset`; false when the file cannot give them.
bool ReadAt(rkFile *file, uint32_t offset, void *out, uint32_t count) {
  if (!InFile(file, offset, count)) return false;
  if (file->SetPos(int32_t(offset), rkFile::RKFILE_BEGIN) != 1) return false;
  return file->Read(out, count) == 1;
}

// Bits of one code of the compression and sub-type: 8 for MC; 0 for an unknown sub-type.
int CodeBits(int32_t compression, int32_t subType) {
  if (compression == RKSOUND_S8B_MC) return subType == 1 || subType == 2 ? 8 : 0;
  return rkADPCMCodeBits(subType);
}

}  // namespace

int32_t rkSound::LoadS8B(rkFile *file) {
  FreeData();
  if (!file) return kUnreadable;
  m_Header = new (std::nothrow) uint8_t[RKSOUND_S8B_HEADERSIZE];
  if (!m_Header) return kUnreadable;
  if (!ReadAt(file, 0, m_Header, RKSOUND_S8B_HEADERSIZE)) return kUnreadable;
  if (std::toupper(m_Header[0]) != 'S' || m_Header[1] != '8' || std::toupper(m_Header[2]) != 'B')
    return kNotS8B;

  int32_t frequency = Read32(m_Header + kOffsetFrequency);
  int32_t bytesPerSample = Read32(m_Header + kOffsetBytesPerSample);
  int32_t length = Read32(m_Header + kOffsetLength);
  if (frequency <= 0 || bytesPerSample <= 0 || length < 0) return kNotS8B;
  m_Frequency = frequency;
  m_BitsPerSample = Read32(m_Header + kOffsetBits);
  m_Channels = Read32(m_Header + kOffsetChannels);
  m_BytesPerSample = bytesPerSample;
  m_Interleave = Read32(m_Header + kOffsetInterleave);
  SetLengthOfSound(length);
  m_Samples = m_Length / m_BytesPerSample;
  m_Time = Milliseconds(m_Samples, m_Frequency);

  int32_t result;
  switch (Read32(m_Header + kOffsetCompression)) {
    case RKSOUND_S8B_NONE: result = LoadS8B_None(file, m_Header); break;
    case RKSOUND_S8B_MC: result = LoadS8B_MC(file, m_Header); break;
    case RKSOUND_S8B_ADPCM: result = LoadS8B_ADPCM(file, m_Header); break;
    case RKSOUND_S8B_NODATA: result = 0; break;
    default: result = kNotS8B; break;
  }
  if (result != 0) {
    Error("rkSound::LoadS8B -> Type de compression inconnu ou erreur de lecture / decompression.",
          0);
    return result;
  }
  return 0;
}

int32_t rkSound::LoadS8B(const char *fileName) {
  rkFile *file = new (std::nothrow) rkFile();
  if (!file) return kCannotOpen;
  if (!fileName || file->Open(fileName, kWholeFile) != rkFile::RKFILE_OK) {
    delete file;
    return kCannotOpen;
  }
  int32_t result = LoadS8B(file) != 0 ? kUnreadable : 0;
  delete file;
  return result;
}

int32_t rkSound::LoadS8B_None(rkFile *file, const uint8_t *header) {
  uint32_t offset = uint32_t(Read32(header + kOffsetData));
  if (!InFile(file, offset, uint32_t(m_Length))) return kNotS8B;
  m_MasterBuffer = new (std::nothrow) uint8_t[m_Length];
  if (!m_MasterBuffer) {
    Error("rkSound::LoadS8B_None -> Impossible de cree le MasterBuffer", 0);
    return RKSOUND_ERR_NOMEMORY;
  }
  m_MasterSize = uint32_t(m_Length);
  ReadAt(file, offset, m_MasterBuffer, m_MasterSize);
  return 0;
}

int32_t rkSound::LoadS8B_MC(rkFile *file, const uint8_t *header) {
  return LoadS8BData(file, header, true,
                     "rkSound::LoadS8B_MC -> Impossible de cree le MasterBuffer");
}

int32_t rkSound::LoadS8B_ADPCM(rkFile *file, const uint8_t *header) {
  return LoadS8BData(file, header, false,
                     "rkSound::LoadS8B_ADPCM -> Impossible de cree le MasterBuffer");
}

int32_t rkSound::LoadS8BData(rkFile *file, const uint8_t *header, bool mc, const char *report) {
  delete[] m_SubHeader;
  m_SubHeader = new (std::nothrow) uint8_t[RKSOUND_S8B_SUBHEADERSIZE];
  if (!m_SubHeader) return RKSOUND_ERR_NOMEMORY;
  if (!ReadAt(file, RKSOUND_S8B_HEADERSIZE, m_SubHeader, RKSOUND_S8B_SUBHEADERSIZE))
    return kNotS8B;
  uint32_t offset = uint32_t(Read32(header + kOffsetData));
  int32_t size = Read32(m_SubHeader + kSubOffsetSize);
  if (size < 0 || !InFile(file, offset, uint32_t(size))) return kNotS8B;
  // The decoded samples are 16-bit: one channel in two bytes a frame, two channels in four.
  bool blocks = m_Channels == 3;
  int32_t frameBytes = m_Channels == 1 ? 2 : 4;
  if (m_Channels < 1 || m_Channels > 3 || m_BytesPerSample != frameBytes) return kNotS8B;
  // Every block's codes must be in the data. An unknown sub-type is refused when decoding; it
  // is held to the narrowest codes, so that its length too stays within reach of the file.
  int bits =
      CodeBits(mc ? RKSOUND_S8B_MC : RKSOUND_S8B_ADPCM, Read32(m_SubHeader + kSubOffsetType));
  if (!bits) bits = mc ? 8 : 3;
  uint32_t blockBytes = blocks ? uint32_t(size) / 2 : uint32_t(size);
  if (rkADPCMBytes(size_t(m_Samples), bits) > blockBytes) return kNotS8B;

  m_MasterBuffer = new (std::nothrow) uint8_t[size_t(size)];
  if (!m_MasterBuffer) {
    Error(report, 0);
    return RKSOUND_ERR_NOMEMORY;
  }
  m_MasterSize = uint32_t(size);
  ReadAt(file, offset, m_MasterBuffer, m_MasterSize);
  return 0;
}

int32_t rkSound::Decompress() {
  if (!m_MasterBuffer) return kNoData;
  delete[] m_PCM;
  m_PCM = nullptr;
  if (m_Length < 0) return kCannotDecode;
  int32_t compression = m_Header ? Read32(m_Header + kOffsetCompression) : RKSOUND_S8B_NONE;
  if (compression == 3 || compression > RKSOUND_S8B_ADPCM || compression < 0) return kCannotDecode;
  if (compression > 1 && (m_BitsPerSample != 16 || !m_SubHeader ||
                          !CodeBits(compression, Read32(m_SubHeader + kSubOffsetType))))
    return kCannotDecode;
  m_PCM = new (std::nothrow) uint8_t[size_t(m_Length)];
  if (!m_PCM) return kCannotDecode;
  // Whatever the data does not cover stays silent.
  std::memset(m_PCM, 0, size_t(m_Length));
  DecodeInto(m_PCM);
  return 0;
}

// Decodes the master buffer into `pcm` (m_Length bytes, silent). Raw data (compressions 0 and 1,
// WAV sounds) is copied; MC and ADPCM data (16-bit, known sub-type: Decompress checked) is
// decoded as 16-bit samples, block by block.
void rkSound::DecodeInto(uint8_t *pcm) {
  int32_t compression = m_Header ? Read32(m_Header + kOffsetCompression) : RKSOUND_S8B_NONE;
  if (compression <= 1) {
    std::memcpy(pcm, m_MasterBuffer, std::min<size_t>(m_MasterSize, size_t(m_Length)));
    return;
  }
  int32_t subType = Read32(m_SubHeader + kSubOffsetType);
  int bits = CodeBits(compression, subType);

  bool blocks = m_Channels == 3;
  size_t samples = size_t(m_Samples > 0 ? m_Samples : 0);
  size_t fit = size_t(m_Length) / (blocks ? 4 : 2);  // samples of one block the PCM can take
  if (samples > fit) samples = fit;
  size_t second = blocks ? size_t(uint32_t(Read32(m_SubHeader + kSubOffsetSize)) / 2) : 0;
  if (second > m_MasterSize) second = m_MasterSize;
  const int16_t *table = compression == RKSOUND_S8B_MC ? rkMCTable(subType) : nullptr;
  for (int block = 0; block < (blocks ? 2 : 1); ++block) {
    const uint8_t *in = m_MasterBuffer + (block ? second : 0);
    size_t size = block ? m_MasterSize - second : m_MasterSize;
    uint8_t *out = pcm + 2 * block;
    size_t stride = blocks ? 2 : 1;
    if (table)
      rkDecodeMC(table, in, size, samples, out, stride);
    else
      rkDecodeADPCM(bits, in, size, samples, out, stride);
  }
}
