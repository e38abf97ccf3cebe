// The cached binary file reader over the run-time library's low-level handles.
#include "rkFile.h"

#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads a file through a window in memory, straight from the handle, or from a full copy in
// memory, and opens files for writing with an optional write cache. m_LogPos is where the caller
// stands, m_PhyPos where the handle stands. SetPos does not move the handle: it notes a wanted
// position in m_PendingPos and the next Read carries it out, so repeated seeks cost no disk
// access. Read then takes the cached or the uncached path, and Close flushes and releases
// everything.
uint32_t Smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

rkFile::rkFile()
    : rkContainer(nullptr), m_Handle(-1), m_Size(0), m_Path(nullptr), m_PhyPos(0), m_LogPos(0),
      m_ReadCacheSize(0), m_ReadCache(nullptr), m_ReadCachePos(0), m_ReadCacheStart(0),
      m_WriteCacheSize(0), m_WriteCache(nullptr), m_WriteCachePos(0), m_WriteCacheStart(0),
      m_WriteCacheCount(0), m_Mode(0), m_PendingPos(-1) {}

rkFile::rkFile(const char *path, rkFileMode mode) : rkFile() {
  if (Open(path, mode) == RKFILE_OK) return;
  if (Create(path, mode) == RKFILE_OK) return;
  Close();
}

rkFile::~rkFile() { Close(); }

void rkFile::Error(const char *message, int32_t style) {
  char *text = static_cast<char *>(std::malloc(2048));
  if (text == nullptr) return;
  std::snprintf(text, 2048, "Type de Container : rkFile\n%s\n%s", message ? message : "",
                m_Path ? m_Path : "");
  rkContainer::Error(text, style);
  std::free(text);
}

// The flush needs both the write buffer and the open handle, so it comes before either is
// released. A second call finds null pointers and a handle of -1 and does nothing more.
void rkFile::Close() {
  std::free(m_ReadCache);
  m_ReadCache = nullptr;
  m_ReadCacheSize = m_ReadCachePos = m_ReadCacheStart = 0;
  m_Mode &= ~RKFILE_READCACHE;
  FlushWriteCache();
  std::free(m_WriteCache);
  m_WriteCache = nullptr;
  m_WriteCacheSize = m_WriteCachePos = m_WriteCacheStart = m_WriteCacheCount = 0;
  m_Mode &= ~RKFILE_WRITECACHE;
  std::free(m_Path);
  m_Path = nullptr;
  if (m_Handle >= 0) _close(m_Handle);
  m_Handle = -1;
}

void rkFile::FlushWriteCache() {
  if (m_WriteCache == nullptr || m_WriteCacheCount == 0 || m_Handle < 0) return;
  // The buffered bytes belong at m_WriteCacheStart, which need not be where the handle stands.
  if (m_PhyPos != m_WriteCacheStart) MoveHandle(m_WriteCacheStart);
  int written = _write(m_Handle, m_WriteCache, m_WriteCacheCount);
  if (written > 0) m_PhyPos += static_cast<uint32_t>(written);
  m_WriteCacheCount = 0;
}

int32_t rkFile::Open(const char *path, rkFileMode mode) {
  if (path == nullptr || path[0] == '\0') return 0;
  Close();
  size_t length = std::strlen(path);
  m_Path = static_cast<char *>(std::malloc(length + 1));
  if (m_Path == nullptr) {
    Close();
    return 0;
  }
  std::memcpy(m_Path, path, length + 1);

  m_Mode = 0;
  if (mode & RKFILE_READ) {
    m_Mode |= RKFILE_READ;
    if (mode & RKFILE_READCACHE) m_Mode |= RKFILE_READCACHE;
  }
  if (mode & RKFILE_WRITE) {
    m_Mode |= RKFILE_WRITE;
    if (mode & RKFILE_WRITECACHE) m_Mode |= RKFILE_WRITECACHE;
  }
  m_PendingPos = -1;
  m_Size = m_PhyPos = m_LogPos = 0;

  // Writing wins when both flags are given: the handle is write-only and an existing file is
  // emptied, so m_Size comes out 0 below.
  if (m_Mode & RKFILE_WRITE)
    m_Handle = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  else
    m_Handle = _open(path, _O_RDONLY | _O_BINARY);
  if (m_Handle < 0) {
    m_Handle = -1;
    return 0;
  }
  long end = _lseek(m_Handle, 0, SEEK_END);
  _lseek(m_Handle, 0, SEEK_SET);
  m_Size = end > 0 && end <= 0x7FFFFFFFL ? static_cast<uint32_t>(end) : 0;

  if (m_Mode & RKFILE_WRITECACHE) {
    m_WriteCacheSize = (mode & RKFILE_WHOLEFILE) && m_Size > RKFILE_CACHESIZE ? m_Size
                                                                                 : RKFILE_CACHESIZE;
    m_WriteCache = static_cast<uint8_t *>(std::calloc(m_WriteCacheSize, 1));
    if (m_WriteCache == nullptr) m_WriteCacheSize = 0;
  }
  if (m_Mode & RKFILE_READCACHE) {
    bool whole = (mode & RKFILE_WHOLEFILE) && !(m_Mode & RKFILE_WRITECACHE);
    m_ReadCacheSize = whole ? m_Size : Smaller(RKFILE_CACHESIZE, m_Size);
    // Zero-filled, at least one byte, so a short read never exposes old memory.
    m_ReadCache = static_cast<uint8_t *>(std::calloc(m_ReadCacheSize ? m_ReadCacheSize : 1, 1));
    if (m_ReadCache == nullptr) {
      Close();
      return 0;
    }
    m_PhyPos = ReadHandle(m_ReadCache, m_ReadCacheSize);
    m_ReadCacheStart = 0;
    m_ReadCachePos = 0;
    // The window now spans the whole file, so m_ReadCacheSize equals m_Size and no later read
    // needs the handle.
    if (whole) {
      _close(m_Handle);
      m_Handle = -1;
    }
  }
  return RKFILE_OK;
}

// The constructor falls back on this when Open fails. The mode is reduced to plain writing,
// without caches.
int32_t rkFile::Create(const char *path, rkFileMode mode) {
  if (path == nullptr || path[0] == '\0') return 0;
  if (!(mode & RKFILE_WRITE)) return RKFILE_OK;
  int handle = _open(path, _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  if (handle < 0) return 0;
  if (m_Handle >= 0) _close(m_Handle);
  m_Handle = handle;
  m_Mode = RKFILE_WRITE;
  m_Size = m_PhyPos = m_LogPos = 0;
  m_PendingPos = -1;
  return RKFILE_OK;
}

void rkFile::MoveHandle(uint32_t position) {
  if (m_Handle < 0) return;
  long at = _lseek(m_Handle, static_cast<long>(position), SEEK_SET);
  if (at >= 0) m_PhyPos = static_cast<uint32_t>(at);
}

// _read may return less than asked, so this loops until the count is reached, the file ends or an
// error occurs. m_PhyPos is left to the caller, which works it out from the result.
uint32_t rkFile::ReadHandle(uint8_t *out, uint32_t count) {
  uint32_t done = 0;
  if (m_Handle < 0) return 0;
  while (done < count) {
    int got = _read(m_Handle, out + done, count - done);
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  return done;
}

// Leaves m_ReadCachePos to the caller. The buffer is cleared first, so bytes that a short read
// does not reach are zero and not left over from the old window.
void rkFile::FillWindow(uint32_t start) {
  if (m_PhyPos != start) MoveHandle(start);
  std::memset(m_ReadCache, 0, m_ReadCacheSize);
  uint32_t got = ReadHandle(m_ReadCache, m_ReadCacheSize);
  m_PhyPos += got;
  m_ReadCacheStart = start;
}

int32_t rkFile::SetPos(int32_t offset, int32_t origin) {
  // Widened first, because negating the smallest 32-bit value would overflow. The sign counts only
  // from the current position: with a size of 100, both 10 and -10 from the end give 90.
  int64_t magnitude = offset < 0 ? -static_cast<int64_t>(offset) : offset;
  int64_t target;
  switch (origin) {
    case RKFILE_BEGIN: target = magnitude; break;
    case RKFILE_CURRENT: target = static_cast<int64_t>(m_LogPos) + offset; break;
    case RKFILE_END: target = static_cast<int64_t>(m_Size) - magnitude; break;
    default: return 0;
  }
  if (target < 0 || target > 0x7FFFFFFF) return 0;
  bool readCache = (m_Mode & RKFILE_READCACHE) != 0;
  bool writeCache = (m_Mode & RKFILE_WRITECACHE) != 0;
  // Only a writer without a read cache may go past the end; the end itself is allowed to everyone.
  if (target > m_Size && (readCache || !(m_Mode & RKFILE_WRITE))) return 0;
  uint32_t pos = static_cast<uint32_t>(target);

  if (readCache && writeCache) {
    Error("Orvandel - SetPos : le mode lecture ecriture n'est pas implemente", 0);
    return 1;
  }
  if (readCache || writeCache) {
    // Inside the cache window only the window offset moves; elsewhere the seek waits.
    const uint32_t start = readCache ? m_ReadCacheStart : m_WriteCacheStart;
    const uint32_t size = readCache ? m_ReadCacheSize : m_WriteCacheSize;
    uint32_t &windowPos = readCache ? m_ReadCachePos : m_WriteCachePos;
    m_LogPos = pos;
    if (pos >= start && pos - start < size) {
      windowPos = pos - start;
      m_PendingPos = -1;
    } else {
      m_PendingPos = static_cast<int32_t>(pos);
    }
    return 1;
  }
  m_LogPos = pos;
  m_PendingPos = m_PhyPos == pos ? -1 : static_cast<int32_t>(pos);
  return 1;
}

int32_t rkFile::Read(void *buffer, uint32_t count) {
  if (buffer == nullptr || !(m_Mode & RKFILE_READ)) return 0;
  if (m_Mode & RKFILE_WRITECACHE) {
    if (m_Mode & RKFILE_READCACHE)
      Error("Orvandel - Read : La fonction n'est pas implemente en cache lecture/ecriture", 0);
    else
      Error("Orvandel - Read : La fonction n'est pas implemente en cache ecriture", 0);
    return 0;
  }
  uint8_t *out = static_cast<uint8_t *>(buffer);
  if (m_Mode & RKFILE_READCACHE) return ReadCached(out, count);
  if (m_Handle < 0) return 0;
  return ReadUncached(out, count);
}

// Returns 1 even when the file ends early. The rest of the buffer is zero then, so the result does
// not tell a caller that the end was reached.
int32_t rkFile::ReadUncached(uint8_t *out, uint32_t count) {
  uint32_t n = m_LogPos < m_Size ? Smaller(count, m_Size - m_LogPos) : 0;
  if (m_PendingPos >= 0) {
    long at = _lseek(m_Handle, m_PendingPos, SEEK_SET);
    if (at >= 0) m_PhyPos = static_cast<uint32_t>(at);
    if (m_PhyPos != m_LogPos)
      Error("Orvandel -> m_LogPos != m_PhyPos apres Seek - mettre un BP <-", 0);
    m_PendingPos = -1;
  }
  std::memset(out, 0, count);
  uint32_t done = 0;
  while (done < n) {
    int got = _read(m_Handle, out + done, n - done);
    if (got < 0) return 0;
    if (got == 0) break;
    done += static_cast<uint32_t>(got);
  }
  m_PhyPos += done;
  m_LogPos = m_PhyPos;
  return 1;
}

// Whenever no seek is pending, m_LogPos equals m_ReadCacheStart + m_ReadCachePos, and each path
// below has to restore this before it returns.
int32_t rkFile::ReadCached(uint8_t *out, uint32_t count) {
  const uint32_t size = m_Size;
  const uint32_t window = m_ReadCacheSize;
  if (m_PendingPos >= 0) {
    uint32_t p = static_cast<uint32_t>(m_PendingPos);
    // The position just past the window counts as inside here, though SetPos left it pending:
    // nothing is available then, and the code below moves the window on.
    if (p >= m_ReadCacheStart && p - m_ReadCacheStart <= window) {
      m_ReadCachePos = p - m_ReadCacheStart;
    } else {
      // Near the end the window slides back so that it stays full: with size 1000, window 400 and
      // p 700 it starts at 600 and the offset is 100.
      uint32_t start = (static_cast<uint64_t>(p) + window <= size) ? p : size - window;
      FillWindow(start);
      m_ReadCachePos = p - start;
    }
    m_LogPos = p;
    m_PendingPos = -1;
  }
  uint32_t n = m_LogPos < size ? Smaller(count, size - m_LogPos) : 0;
  if (n < count) std::memset(out + n, 0, count - n);
  if (n == 0) return 1;

  uint32_t available = window - m_ReadCachePos;
  if (n <= available) {
    std::memcpy(out, m_ReadCache + m_ReadCachePos, n);
    m_ReadCachePos += n;
    m_LogPos += n;
    return 1;
  }

  // The rest of the window first, then past it.
  std::memcpy(out, m_ReadCache + m_ReadCachePos, available);
  const uint32_t from = m_LogPos;
  const uint32_t end = from + n;
  uint32_t done = available;
  const uint32_t windowEnd = m_ReadCacheStart + window;
  const uint32_t lastStart = size - window;
  // With size 1000 and a window of 400 at 0, reading 250 bytes from 300 copies 100, takes 150 from
  // the handle at 400 and refills at 550. That is not past 600, the last start that still gives a
  // full window.
  if (end <= lastStart) {
    // Straight from the handle, then a fresh window from where the read ends.
    if (m_PhyPos != windowEnd) MoveHandle(windowEnd);
    std::memset(out + done, 0, n - done);
    m_PhyPos += ReadHandle(out + done, n - done);
    FillWindow(end);
    m_ReadCachePos = 0;
  } else {
    // The read ends in the last window of the file.
    if (lastStart > windowEnd) {
      uint32_t direct = lastStart - windowEnd;
      if (m_PhyPos != windowEnd) MoveHandle(windowEnd);
      std::memset(out + done, 0, direct);
      m_PhyPos += ReadHandle(out + done, direct);
      done += direct;
    }
    FillWindow(lastStart);
    // With the same sizes, 500 bytes from 300 are 100 from the old window, 200 direct up to 600
    // and 200 from the window refilled there, at offset 0. If the old and last windows overlap,
    // nothing is read directly and the offset skips the bytes already copied.
    uint32_t offset = from + done - lastStart;
    std::memcpy(out + done, m_ReadCache + offset, n - done);
    m_ReadCachePos = offset + (n - done);
  }
  m_LogPos = end;
  return 1;
}
