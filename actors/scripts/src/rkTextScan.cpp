// Formatted reading of the path and ground text files.
#include "rkTextScan.h"

#include <io.h>

#include "rkContainer.h"

// Reads numbered records from a text file with fscanf behind one lasting flag. OpenCounted clears
// m_Failed, a number that does not match sets it again, and the reads then return zeros. The flag
// starts set, so a reader not yet opened never hands its null m_File to the C library.
rkTextScan::rkTextScan() : m_File(nullptr), m_Size(0), m_Failed(true) {}

rkTextScan::~rkTextScan() {
  if (m_File != nullptr) std::fclose(m_File);
}

bool rkTextScan::OpenCounted(rkContainer *who, const char *name, bool blankAfter,
                             int32_t *count) {
  *count = 0;
  if (m_File != nullptr) std::fclose(m_File);
  m_Size = 0;
  m_Failed = true;
  m_File = _fopen(name, "r");
  if (m_File == nullptr) {
    rkReport(who, 0, "\n\nImpossible d'ouvrir \"%s\"\n", name);
    return false;
  }
  // If the seek fails the size stays 0, nothing counts as left, and only a count of 0 is accepted.
  if (std::fseek(m_File, 0, SEEK_END) == 0) m_Size = std::ftell(m_File);
  std::fseek(m_File, 0, SEEK_SET);
  if (m_Size < 0) m_Size = 0;
  // Cleared before the head is read, because SkipLine and Count do nothing while it is set.
  m_Failed = false;
  SkipLine();
  SkipLine();
  if (!Count(blankAfter, count)) {
    rkReport(who, 0, "\n\nFichier \"%s\" illisible\n", name);
    return false;
  }
  return true;
}

long rkTextScan::Remaining() {
  const long position = std::ftell(m_File);
  return position < 0 || position > m_Size ? 0 : m_Size - position;
}

void rkTextScan::SkipLine() {
  if (m_Failed) return;
  char line[100];
  if (std::fgets(line, sizeof line, m_File) == nullptr) return;  // the next read fails
}

bool rkTextScan::Count(bool blankAfter, int32_t *count) {
  *count = 0;
  if (m_Failed) return false;
  int value = 0;
  const int read = blankAfter ? std::fscanf(m_File, "# %d ", &value)
                              : std::fscanf(m_File, "# %d", &value);
  // Remaining is taken after the number has been consumed, so the count is held against the bytes
  // that follow it.
  if (read != 1 || value < 0 || value > Remaining()) {
    m_Failed = true;
    return false;
  }
  *count = value;
  return true;
}

int32_t rkTextScan::Trailer() {
  if (m_Failed) return 0;
  int value = 0;
  if (std::fscanf(m_File, "# %d\n", &value) != 1) {
    m_Failed = true;
    return 0;
  }
  return value;
}

void rkTextScan::Point(float *x, float *z) {
  *x = 0.0f;
  *z = 0.0f;
  if (m_Failed) return;
  if (std::fscanf(m_File, "v  %f  %f\n", x, z) != 2) m_Failed = true;
}

void rkTextScan::Quad(int32_t corners[4], int32_t *nearCount) {
  for (int i = 0; i < 4; ++i) corners[i] = 0;
  *nearCount = 0;
  if (m_Failed) return;
  int a = 0, b = 0, c = 0, d = 0, n = 0;
  // On a partial match the corners already read keep their values and the others stay 0, but the
  // record still counts as failed.
  const int read = std::fscanf(m_File, "f  %d  %d  %d  %d\nnf %d nf", &a, &b, &c, &d, &n);
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  corners[3] = d;
  if (read != 5) {
    m_Failed = true;
    return;
  }
  // With 10 bytes left, 5 near indices are accepted and 6 are refused.
  if (n < 0 || n > Remaining() / 2) {
    m_Failed = true;
    return;
  }
  *nearCount = n;
}

int32_t rkTextScan::Index() {
  if (m_Failed) return 0;
  int value = 0;
  if (std::fscanf(m_File, "  %d", &value) != 1) {
    m_Failed = true;
    return 0;
  }
  return value;
}

void rkTextScan::SkipBlanks() {
  if (m_Failed) return;
  // Reaching the end of the file here is no failure, so m_Failed stays as it was.
  if (std::fscanf(m_File, " ") < 0) return;
}
