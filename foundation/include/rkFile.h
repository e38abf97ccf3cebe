// The binary file reader of the system: low-level run-time file handles (names go through the
// platform path resolver) with a logical position, deferred seeks and a read cache that keeps
// either a 32 KiB window of the file or, in whole-file mode, the whole file (its handle is then
// closed right after Open). Reads never pass the end of the file; bytes asked for past it are
// zero-filled in the caller's buffer. There is no data-writing operation.
#pragma once

#include <cstdint>

#include "rkContainer.h"

typedef uint32_t rkFileMode;

class RK_API rkFile : public rkContainer {
 public:
  // Open modes (bit set).
  static constexpr rkFileMode RKFILE_READ = 0x00000001;
  static constexpr rkFileMode RKFILE_WRITE = 0x00000002;
  static constexpr rkFileMode RKFILE_WHOLEFILE = 0x20000000;
  static constexpr rkFileMode RKFILE_READCACHE = 0x40000000;
  static constexpr rkFileMode RKFILE_WRITECACHE = 0x80000000;
  // Seek origins.
  static constexpr int32_t RKFILE_BEGIN = 1;
  static constexpr int32_t RKFILE_CURRENT = 2;
  static constexpr int32_t RKFILE_END = 3;
  // What Open and Create answer on success.
  static constexpr int32_t RKFILE_OK = 1;
  // Size of the read window.
  static constexpr uint32_t RKFILE_CACHESIZE = 0x8000;

  rkFile();
  // Open; when that fails Create; when that fails too, Close. A failed file reads nothing.
  rkFile(const char *path, rkFileMode mode);
  ~rkFile() override;

  int32_t Open(const char *path, rkFileMode mode);    // 1, or 0 on failure
  int32_t Create(const char *path, rkFileMode mode);  // without RKFILE_WRITE: does nothing, 1
  void Close();
  // 1 when it ran, also on a short read (compare GetPos with GetSize); 0 for a null buffer, a
  // file not open for reading, a failed run-time read, or a write-cache mode.
  int32_t Read(void *buffer, uint32_t count);
  int32_t SetPos(int32_t offset, int32_t origin);  // 1, or 0 for a bad origin or position
  uint32_t GetPos() const { return m_LogPos; }
  uint32_t GetSize() const { return m_Size; }
  const char *GetName() const { return m_Path; }  // path of the last Open; NULL when closed

  // "Type de Container : rkFile\n<message>\n<path>"
  void Error(const char *message, int32_t style) override;

  int32_t m_Handle;           // run-time handle; -1 when none is open
  uint32_t m_Size;            // file size, taken at open
  char *m_Path;               // owned copy of the last Open's path, or NULL
  uint32_t m_PhyPos;          // where the handle stands
  uint32_t m_LogPos;          // the next byte Read returns
  uint32_t m_ReadCacheSize;   // size of the window, fixed at open
  uint8_t *m_ReadCache;       // owned window, or NULL
  uint32_t m_ReadCachePos;    // offset of m_LogPos inside the window
  uint32_t m_ReadCacheStart;  // file position of the window's first byte
  uint32_t m_WriteCacheSize;
  uint8_t *m_WriteCache;      // owned, or NULL
  uint32_t m_WriteCachePos;
  uint32_t m_WriteCacheStart;
  uint32_t m_WriteCacheCount;  // bytes waiting to be written
  rkFileMode m_Mode;          // access and cache bits in force (RKFILE_WHOLEFILE is not kept)
  int32_t m_PendingPos;       // seek not yet applied to the handle; -1 for none

 private:
  int32_t ReadUncached(uint8_t *out, uint32_t count);
  int32_t ReadCached(uint8_t *out, uint32_t count);
  void MoveHandle(uint32_t position);
  uint32_t ReadHandle(uint8_t *out, uint32_t count);  // bytes read (0 on failure)
  void FillWindow(uint32_t start);
  void FlushWriteCache();
};
