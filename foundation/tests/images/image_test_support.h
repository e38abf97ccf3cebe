// Helpers of the image tests: a scratch directory per test, the stored value of a bitmap pixel,
// and the capture of reports.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "image_writer.h"
#include "rkBitmap.h"

// A fresh directory under the system's temporary directory, removed with the object.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmor-images-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) m_Path = buffer.data();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, ignored);
  }
  const std::string &Path() const { return m_Path; }
  // Writes the file (creating directories on the way) and returns its full path.
  std::string Write(const std::string &name, const fixtures::Bytes &bytes) const {
    std::filesystem::path path = std::filesystem::path(m_Path) / name;
    std::error_code ignored;
    std::filesystem::create_directories(path.parent_path(), ignored);
    EXPECT_TRUE(fixtures::WriteFile(path.string(), bytes)) << path;
    return path.string();
  }

 private:
  std::string m_Path;
};

// The pixel as the bitmap stores it: index, 16-bit word, 0xRRGGBB or 32-bit word.
inline uint32_t StoredPixel(const rkBitmap *bitmap, int32_t x, int32_t y) {
  const uint8_t *p = bitmap->lineTable[y] + size_t(x) * size_t(bitmap->bytesPerPixel);
  uint32_t value = 0;
  for (int32_t k = bitmap->bytesPerPixel - 1; k >= 0; --k) value = (value << 8) | p[k];
  return value;
}

// Every pixel of the bitmap equals the picture's; stops at the first difference.
inline ::testing::AssertionResult SamePixels(const rkBitmap *bitmap,
                                             const fixtures::Picture &picture) {
  if (bitmap->sizeX != picture.width || bitmap->sizeY != picture.height)
    return ::testing::AssertionFailure() << "size " << bitmap->sizeX << " x " << bitmap->sizeY
                                         << ", picture " << picture.width << " x "
                                         << picture.height;
  for (int32_t y = 0; y < picture.height; ++y)
    for (int32_t x = 0; x < picture.width; ++x)
      if (StoredPixel(bitmap, x, y) != picture.At(x, y))
        return ::testing::AssertionFailure()
               << "pixel (" << x << ", " << y << ") is 0x" << std::hex << StoredPixel(bitmap, x, y)
               << ", picture 0x" << picture.At(x, y);
  return ::testing::AssertionSuccess();
}

// Reports that reach rkErrorBox while the object lives.
class ReportLog {
 public:
  ReportLog() {
    s_Texts.clear();
    m_Previous = rkSetReportHook(&ReportLog::Hook);
  }
  ~ReportLog() { rkSetReportHook(m_Previous); }
  const std::vector<std::string> &Texts() const { return s_Texts; }
  bool Contains(const std::string &part) const {
    for (const std::string &text : s_Texts)
      if (text.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static void Hook(const char *text, const char *, uint32_t) { s_Texts.push_back(text); }
  static inline std::vector<std::string> s_Texts;
  rkReportHook m_Previous;
};
