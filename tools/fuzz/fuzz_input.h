// The one driver of the fuzz targets whose readers open files by name: each input goes into an
// anonymous memory file (no file on disk per input), reached through one name with the reader's
// extension that is made once per process and points at the memory file.
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
//     const char *path = FuzzInputPath(".ext", data, size);
//     if (path == nullptr) return 0;
//     ... open path with the reader ...
//   }
//
// The names live in a folder of the process's own (FuzzDirectory), in shared memory when the
// system has it; other files a target names there (a missing file, a file it writes) cost no
// disk either. Code that replaces its file (a writer's rename) takes FuzzRewritableInputPath.
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace fuzzing {

// Empties and removes the folder (flat: it holds only the files the targets made).
inline void RemoveFolder(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
        unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir.c_str());
}

}  // namespace fuzzing

// The process's own folder for its inputs: in /dev/shm when writable, else in TMPDIR or /tmp.
inline const std::string &FuzzDirectory() {
  static const std::string *dir = [] {
    const char *tmp = getenv("TMPDIR");
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : tmp && *tmp ? tmp : "/tmp";
    auto *made = new std::string(base + "/velmor-fuzz-" + std::to_string((long)getpid()));
    fuzzing::RemoveFolder(*made);
    if (mkdir(made->c_str(), 0700) != 0) {
      perror(made->c_str());
      std::abort();
    }
    atexit([] { fuzzing::RemoveFolder(FuzzDirectory()); });
    return made;
  }();
  return *dir;
}

namespace fuzzing {

class MemoryInput {
 public:
  explicit MemoryInput(const char *extension) {
    m_Fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (m_Fd < 0) {
      perror("memfd_create");
      std::abort();
    }
    m_Path = FuzzDirectory() + "/input" + extension;
    // The link names the memory file of whichever process opens it: this one.
    const std::string target = "/proc/self/fd/" + std::to_string(m_Fd);
    if (symlink(target.c_str(), m_Path.c_str()) != 0) {
      perror(m_Path.c_str());
      std::abort();
    }
  }
  ~MemoryInput() { close(m_Fd); }

  // The memory file holds exactly these bytes; the name to open it by, or NULL on failure.
  // Written over the last input, then cut to size: the file's memory is used again.
  const char *Put(const uint8_t *data, size_t size) {
    size_t done = 0;
    while (done < size) {
      ssize_t n = pwrite(m_Fd, data + done, size - done, (off_t)done);
      if (n <= 0) return nullptr;
      done += (size_t)n;
    }
    if (ftruncate(m_Fd, (off_t)size) != 0) return nullptr;
    return m_Path.c_str();
  }

 private:
  int m_Fd = -1;
  std::string m_Path;
};

}  // namespace fuzzing

// The input as a file of the given extension (one memory file per extension, kept for the
// whole run).
inline const char *FuzzInputPath(const char *extension, const uint8_t *data, size_t size) {
  static auto *inputs = new std::map<std::string, fuzzing::MemoryInput *>();
  fuzzing::MemoryInput *&input = (*inputs)[extension];
  if (input == nullptr) input = new fuzzing::MemoryInput(extension);
  return input->Put(data, size);
}

// The input as a plain file "rewritable" + extension of FuzzDirectory, for code that replaces
// the file it reads (in shared memory when the system has it).
inline const char *FuzzRewritableInputPath(const char *extension, const uint8_t *data,
                                           size_t size) {
  static std::map<std::string, std::string> *paths = new std::map<std::string, std::string>();
  std::string &path = (*paths)[extension];
  if (path.empty()) path = FuzzDirectory() + "/rewritable" + extension;
  FILE *f = fopen(path.c_str(), "wb");
  if (f == nullptr) return nullptr;
  const bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  return fclose(f) == 0 && ok ? path.c_str() : nullptr;
}

// For a target that changes its working folder (readers that open names relative to it): the
// corpus folders and files named relatively on its command line, and the places its findings
// are written to (crash-..., leak-..., timeout-...: by default the folder it was started in),
// are made absolute before libFuzzer reads its arguments, so that they still name the caller's
// folders once the target has moved. Called from LLVMFuzzerInitialize with its arguments.
inline void FuzzKeepCallerPaths(int *argc, char ***argv) {
  char here[4096];
  if (getcwd(here, sizeof(here)) == nullptr) {
    perror("getcwd");
    std::abort();
  }
  const std::string folder = std::string(here) + "/";
  auto absolute = [&](const char *path) {
    return path[0] == '/' ? std::string(path) : folder + path;
  };
  static auto *kept = new std::vector<std::string>();
  bool prefix = false;
  for (int i = 0; i < *argc; ++i) {
    const char *arg = (*argv)[i];
    if (i == 0) {
      kept->push_back(arg);
    } else if (arg[0] != '-') {
      kept->push_back(absolute(arg));
    } else if (strncmp(arg, "-artifact_prefix=", 17) == 0) {
      prefix = true;
      kept->push_back(std::string("-artifact_prefix=") + absolute(arg + 17));
    } else if (strncmp(arg, "-exact_artifact_path=", 21) == 0) {
      kept->push_back(std::string("-exact_artifact_path=") + absolute(arg + 21));
    } else {
      kept->push_back(arg);
    }
  }
  if (!prefix) kept->push_back("-artifact_prefix=" + folder);
  static auto *pointers = new std::vector<char *>();
  for (std::string &arg : *kept) pointers->push_back(&arg[0]);
  pointers->push_back(nullptr);
  *argc = int(kept->size());
  *argv = pointers->data();
}
