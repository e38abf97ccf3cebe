// The allocator's live bytes, on a build with AddressSanitizer. Internal to platform/.
// Such a build's resident memory also holds the sanitizer's quarantine of freed blocks, its
// shadow memory and its allocator's caches, which fill for minutes; the bytes the program has
// allocated and not yet freed are what a soak of such a build watches instead.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace vhost {

// Whether this build's allocator tells its live bytes (a build with AddressSanitizer).
bool LiveHeapKnown();
// The bytes allocated and not freed (those in the quarantine are freed); 0 when not known.
size_t LiveHeapBytes();

constexpr std::chrono::milliseconds kLiveHeapEvery{100};

// VELMOR_HEAP=FILE, read on a build with AddressSanitizer only (elsewhere nothing is written):
// at a presented frame, LiveHeapBytes as a decimal number and a newline, replacing FILE whole,
// at most once per kLiveHeapEvery of real time.
class LiveHeapFile {
 public:
  LiveHeapFile();  // reads VELMOR_HEAP
  void FramePresented();

 private:
  std::string m_Path;  // empty: nothing is written
  std::chrono::steady_clock::time_point m_Last;
  bool m_Written = false;
};

}  // namespace vhost
