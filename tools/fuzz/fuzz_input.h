// The one driver of the fuzz targets whose readers open files by name: each input goes into an
// anonymous memory file (no file on disk per input), reached through one name with the reader's
// extension that is made once per process and points at the memory file.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
//     const char *path = FuzzInputPath(".ext", data, size);
//     if (path == nullptr) return 0;
//     ... open path with the reader ...
//   }
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace fuzzing {

class MemoryInput {
 public:
  explicit MemoryInput(const char *extension) {
    m_Fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (m_Fd < 0) {
      perror("memfd_create");
      std::abort();
    }
    const char *base = getenv("TMPDIR");
    m_Path = std::string(base && *base ? base : "/tmp") + "/fuzz-input-" +
             std::to_string((long)getpid()) + "-" + std::to_string(m_Fd) + extension;
    unlink(m_Path.c_str());
    // The link names the memory file of whichever process opens it: this one.
    const std::string target = "/proc/self/fd/" + std::to_string(m_Fd);
    if (symlink(target.c_str(), m_Path.c_str()) != 0) {
      perror(m_Path.c_str());
      std::abort();
    }
  }
  ~MemoryInput() {
    unlink(m_Path.c_str());
    close(m_Fd);
  }

  // The memory file holds exactly these bytes; the name to open it by, or NULL on failure.
  const char *Put(const uint8_t *data, size_t size) {
    if (ftruncate(m_Fd, 0) != 0) return nullptr;
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(m_Fd, data + done, size - done, (off_t)done);
      if (n <= 0) return nullptr;
      done += (size_t)n;
    }
    return m_Path.c_str();
  }

 private:
  int m_Fd = -1;
  std::string m_Path;
};

}  // namespace fuzzing

// The input as a file of the given extension (one memory file per extension, kept for the
// whole run and removed at exit).
inline const char *FuzzInputPath(const char *extension, const uint8_t *data, size_t size) {
  static auto *inputs = new std::map<std::string, fuzzing::MemoryInput *>();
  static bool registered = false;
  if (!registered) {
    registered = true;
    atexit([] {
      for (auto &entry : *inputs) delete entry.second;
      inputs->clear();
    });
  }
  fuzzing::MemoryInput *&input = (*inputs)[extension];
  if (input == nullptr) input = new fuzzing::MemoryInput(extension);
  return input->Put(data, size);
}
