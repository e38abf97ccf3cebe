// The allocator's live bytes, from AddressSanitizer's allocator.
#include "host/live_heap.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VHOST_LIVE_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VHOST_LIVE_HEAP 1
#endif
#endif
#ifdef VHOST_LIVE_HEAP
#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
// Every AddressSanitizer runtime has it; some compilers ship no header declaring it.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif
#endif

namespace vhost {

bool LiveHeapKnown() {
#ifdef VHOST_LIVE_HEAP
  return true;
#else
  return false;
#endif
}

size_t LiveHeapBytes() {
#ifdef VHOST_LIVE_HEAP
  return __sanitizer_get_current_allocated_bytes();
#else
  return 0;
#endif
}

LiveHeapFile::LiveHeapFile() {
  if (!LiveHeapKnown()) return;
  if (const char *path = getenv("VELMOR_HEAP")) m_Path = path;
}

void LiveHeapFile::FramePresented() {
  if (m_Path.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (m_Written && now - m_Last < kLiveHeapEvery) return;
  m_Written = true;
  m_Last = now;
  // Written beside, then renamed over: a reader never sees half a number.
  const std::string fresh = m_Path + ".new";
  FILE *f = fopen(fresh.c_str(), "w");
  if (f == nullptr) return;
  const bool written = fprintf(f, "%zu\n", LiveHeapBytes()) > 0;
  if (fclose(f) == 0 && written) rename(fresh.c_str(), m_Path.c_str());
}

}  // namespace vhost
