/*
 * Reads back files whose byte at position n is PatternByte(n), and checks that rkFile delivers the
 * right bytes and position whether it reads straight from the handle, through a moving window or
 * from a whole copy in memory. The fixture writes the file into a temporary folder, the test opens
 * it by path, and TearDown removes the folder once the test's own rkFile objects are gone. A seek
 * may be recorded without moving the handle, so several tests also look at the window, handle and
 * pending-position fields. The last tests turn to names, reports and the write modes.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "pattern_file.h"
#include "report_capture.h"
#include "rkFile.h"

namespace {

// Both cached modes share bit 0x40000000. The extra 0x20000000 asks for the whole file and is
// dropped from m_Mode after opening, so a loaded file then shows the same mode value as kWindow.
const rkFileMode kWhole = 0x60000001;
const rkFileMode kWindow = 0x40000001;
const rkFileMode kPlain = 0x1;

// A pattern file of the given size in a folder of its own.
class PatternFile : public ::testing::Test {
 protected:
  // The first call makes the folder and later calls reuse it, so one test can hold several files
  // side by side. Using the same name again rewrites that file.
  std::string Make(uint32_t size, const std::string &name = "data.bin") {
    if (m_Dir.empty()) {
      std::string tmpl = ::testing::TempDir() + "rkfile-XXXXXX";
      // mkdtemp replaces the X characters in place, so it needs a writable, terminated buffer
      // rather than the string's constant text.
      std::vector<char> buf(tmpl.begin(), tmpl.end());
      buf.push_back('\0');
      m_Dir = mkdtemp(buf.data());
    }
    std::string path = m_Dir + "/" + name;
    EXPECT_TRUE(WritePatternFile(path, size));
    return path;
  }
  void TearDown() override {
    if (!m_Dir.empty()) std::system(("rm -rf '" + m_Dir + "'").c_str());
  }
  // Checks count bytes read at file position pos against the pattern.
  static void ExpectPattern(const std::vector<uint8_t> &bytes, uint32_t pos, uint32_t count) {
    // bytes[0] belongs to file position pos, not to position 0. A failed ASSERT leaves this helper
    // only; the calling test goes on.
    for (uint32_t i = 0; i < count; ++i)
      ASSERT_EQ(bytes[i], PatternByte(pos + i)) << "file position " << pos + i;
  }
  std::string m_Dir;
};

TEST_F(PatternFile, WholeFileReadsFromMemoryWithShortLastRead) {
  std::string path = Make(10);
  rkFile f(path.c_str(), kWhole);
  EXPECT_EQ(f.GetSize(), 10u);
  EXPECT_EQ(f.m_Handle, -1);  // loaded and closed at open
  EXPECT_STREQ(f.GetName(), path.c_str());
  EXPECT_EQ(f.m_Mode, 0x40000001u);  // the whole-file bit is not kept
  std::vector<uint8_t> b(4);
  for (uint32_t pos : {0u, 4u}) {
    ASSERT_EQ(f.Read(b.data(), 4), 1);
    ExpectPattern(b, pos, 4);
  }
  // The third read starts at 8 of 10, so two bytes are left. Filling the buffer with 0xEE first
  // shows that the zeros behind them were written by Read, and the position stops at 10 instead of
  // 12.
  b.assign(4, 0xEE);
  ASSERT_EQ(f.Read(b.data(), 4), 1);
  ExpectPattern(b, 8, 2);
  EXPECT_EQ(b[2], 0);  // past the end: zero-filled
  EXPECT_EQ(b[3], 0);
  EXPECT_EQ(f.GetPos(), 10u);
  ASSERT_EQ(f.SetPos(0, rkFile::RKFILE_BEGIN), 1);
  ASSERT_EQ(f.Read(b.data(), 1), 1);
  EXPECT_EQ(b[0], PatternByte(0));
}

TEST_F(PatternFile, SetPosTargetsInEveryReadMode) {
  std::string path = Make(100);
  struct Case {
    int32_t offset, origin;
    int32_t result;
    uint32_t pos;  // position afterwards when result is 1
  };
  // From the beginning or the end the sign of the offset does not matter: -5 and 5 from the end
  // both give 95, and -5 from the beginning gives 5. From the current position it does, so -1 at
  // position 0 is refused. The end itself, 100, is a valid target while 101 is not, and the
  // origins 0 and 4 are refused even with offset 0.
  const Case cases[] = {
      {-5, rkFile::RKFILE_END, 1, 95},     {-5, rkFile::RKFILE_BEGIN, 1, 5},
      {5, rkFile::RKFILE_END, 1, 95},      {100, rkFile::RKFILE_BEGIN, 1, 100},
      {101, rkFile::RKFILE_BEGIN, 0, 0},   {-101, rkFile::RKFILE_END, 0, 0},
      {-1, rkFile::RKFILE_CURRENT, 0, 0},  {7, rkFile::RKFILE_CURRENT, 1, 7},
      {0, 0, 0, 0},                        {0, 4, 0, 0},
  };
  for (rkFileMode mode : {kPlain, kWindow, kWhole}) {
    for (const Case &c : cases) {
      SCOPED_TRACE(::testing::Message() << "mode " << std::hex << mode << std::dec << " offset "
                                        << c.offset << " origin " << c.origin);
      // A fresh object for each case starts at position 0, which is why a refused seek is expected
      // to leave 0.
      rkFile f(path.c_str(), mode);
      EXPECT_EQ(f.SetPos(c.offset, c.origin), c.result);
      EXPECT_EQ(f.GetPos(), c.pos);
      // Position 100 is valid but has no byte behind it to compare.
      if (c.result == 1 && c.pos < 100) {
        std::vector<uint8_t> b(1);
        ASSERT_EQ(f.Read(b.data(), 1), 1);
        EXPECT_EQ(b[0], PatternByte(c.pos));
      }
    }
  }
}

TEST_F(PatternFile, WindowMovesAcrossTheFileAsReadsAndSeeksSay) {
  std::string path = Make(100000);
  rkFile f(path.c_str(), kWindow);
  EXPECT_EQ(f.m_ReadCacheSize, 0x8000u);
  std::vector<uint8_t> b(40000);
  // The request is larger than the 32768-byte window. Afterwards the window starts where the read
  // ended, and the position is the window start plus the offset in it: 40000 + 0.
  ASSERT_EQ(f.Read(b.data(), 40000), 1);
  ExpectPattern(b, 0, 40000);
  EXPECT_EQ(f.m_ReadCacheStart, 40000u);
  EXPECT_EQ(f.m_ReadCachePos, 0u);
  EXPECT_EQ(f.GetPos(), 40000u);

  // 39000 lies before the window start of 40000, so the seek is only noted as pending; the next
  // read carries it out and loads the window from there.
  ASSERT_EQ(f.SetPos(39000, rkFile::RKFILE_BEGIN), 1);
  EXPECT_EQ(f.m_PendingPos, 39000);
  ASSERT_EQ(f.Read(b.data(), 10), 1);
  ExpectPattern(b, 39000, 10);
  EXPECT_EQ(f.m_ReadCacheStart, 39000u);

  // A full window from 90000 would run past the end, so it is moved back to end with the file:
  // 100000 - 32768 = 67232. The wanted byte then sits at offset 90000 - 67232 = 22768, and reading
  // 100 bytes adds to that.
  ASSERT_EQ(f.SetPos(90000, rkFile::RKFILE_BEGIN), 1);
  ASSERT_EQ(f.Read(b.data(), 100), 1);
  ExpectPattern(b, 90000, 100);
  EXPECT_EQ(f.m_ReadCacheStart, 67232u);
  EXPECT_EQ(f.m_ReadCachePos, 22768u + 100u);
  EXPECT_EQ(f.m_PhyPos, 100000u);
}

TEST_F(PatternFile, WindowReadsInStepsReturnTheWholeFile) {
  std::string path = Make(50000);
  rkFile f(path.c_str(), kWindow);
  std::vector<uint8_t> b(1000);
  // 32768 is not a multiple of 1000, so the read at 32000 takes its first 768 bytes from one
  // window and the other 232 from the next.
  for (uint32_t pos = 0; pos < 50000; pos += 1000) {
    ASSERT_EQ(f.Read(b.data(), 1000), 1);
    ExpectPattern(b, pos, 1000);
  }
  EXPECT_EQ(f.GetPos(), 50000u);
}

// Random seeks and reads of every size against the pattern, in each read mode and for sizes
// around the window size.
TEST_F(PatternFile, RandomSeeksAndReadsMatchThePattern) {
  // The fixed seed makes the generator give the same numbers on every run, so a failing step can
  // be repeated.
  std::mt19937 random(1234);
  for (uint32_t size : {1u, 32767u, 32768u, 32769u, 65536u, 70001u, 140000u}) {
    std::string path = Make(size, "r" + std::to_string(size));
    for (rkFileMode mode : {kPlain, kWindow, kWhole}) {
      SCOPED_TRACE(::testing::Message() << "size " << size << " mode " << std::hex << mode);
      rkFile f(path.c_str(), mode);
      ASSERT_EQ(f.GetSize(), size);
      uint32_t pos = 0;
      std::vector<uint8_t> b;
      for (int step = 0; step < 200; ++step) {
        if (random() % 3 == 0) {
          // The modulus is size + 1 so that the end of the file is a target too.
          pos = random() % (size + 1);
          ASSERT_EQ(f.SetPos(int32_t(pos), rkFile::RKFILE_BEGIN), 1);
        }
        // Three reads in four are under 64 bytes and stay mostly inside a window; the others go up
        // to 79999 and can exceed both window and file. A count of 0 can come up and must succeed
        // as well.
        uint32_t count = random() % 4 == 0 ? random() % 80000 : random() % 64;
        b.assign(count, 0xEE);
        ASSERT_EQ(f.Read(b.data(), count), 1);
        // pos never exceeds size, so the subtraction cannot wrap. With size 32769, pos 32760 and
        // count 63, got is 9 and the other 54 bytes must be zero.
        uint32_t got = std::min(count, size - pos);
        ExpectPattern(b, pos, got);
        for (uint32_t i = got; i < count; ++i) ASSERT_EQ(b[i], 0) << "tail byte " << i;
        pos += got;
        ASSERT_EQ(f.GetPos(), pos);
      }
    }
  }
}

TEST_F(PatternFile, SmallFileInWindowModeKeepsItsHandle) {
  std::string path = Make(1000);
  rkFile f(path.c_str(), kWindow);
  EXPECT_GE(f.m_Handle, 0);
  // The window shrinks to the file's size and is filled at opening, which puts the handle at 1000.
  // Unlike whole-file mode, the handle stays open until Close.
  EXPECT_EQ(f.m_ReadCacheSize, 1000u);
  EXPECT_EQ(f.m_PhyPos, 1000u);
  std::vector<uint8_t> b(1000);
  ASSERT_EQ(f.SetPos(500, rkFile::RKFILE_BEGIN), 1);
  EXPECT_EQ(f.m_PendingPos, -1);  // inside the window
  ASSERT_EQ(f.Read(b.data(), 500), 1);
  ExpectPattern(b, 500, 500);
  EXPECT_EQ(f.m_PhyPos, 1000u);  // served from memory
  f.Close();
  EXPECT_EQ(f.m_Handle, -1);
  EXPECT_EQ(f.GetName(), nullptr);
}

TEST_F(PatternFile, UncachedSeekToTheHandlesOwnPositionIsNotPending) {
  std::string path = Make(100);
  rkFile f(path.c_str(), kPlain);
  std::vector<uint8_t> b(10);
  ASSERT_EQ(f.Read(b.data(), 10), 1);
  // The read left the handle at 10, so a seek to 10 has nothing to do and -1 stays as the sign for
  // no pending seek. The seek to 50 is noted while the handle remains at 10; the next read moves
  // it and ends at 60.
  ASSERT_EQ(f.SetPos(10, rkFile::RKFILE_BEGIN), 1);
  EXPECT_EQ(f.m_PendingPos, -1);
  ASSERT_EQ(f.SetPos(50, rkFile::RKFILE_BEGIN), 1);
  EXPECT_EQ(f.m_PendingPos, 50);
  EXPECT_EQ(f.m_PhyPos, 10u);
  ASSERT_EQ(f.Read(b.data(), 10), 1);
  ExpectPattern(b, 50, 10);
  EXPECT_EQ(f.m_PendingPos, -1);
  EXPECT_EQ(f.m_PhyPos, 60u);
}

TEST_F(PatternFile, OpenClosesWhatTheObjectHeld) {
  std::string small = Make(10, "small"), large = Make(50000, "large");
  rkFile f(large.c_str(), kWindow);
  std::vector<uint8_t> b(4);
  // Leaves the object with a moved window deep in the large file, so stale window or position
  // values would show after the next Open.
  f.SetPos(40000, rkFile::RKFILE_BEGIN);
  f.Read(b.data(), 4);
  ASSERT_EQ(f.Open(small.c_str(), kWhole), 1);
  EXPECT_EQ(f.GetSize(), 10u);
  EXPECT_EQ(f.GetPos(), 0u);
  ASSERT_EQ(f.Read(b.data(), 4), 1);
  ExpectPattern(b, 0, 4);
  ASSERT_EQ(f.Open(small.c_str(), kWhole), 1);  // the same path again reads afresh
  ASSERT_EQ(f.Read(b.data(), 4), 1);
  ExpectPattern(b, 0, 4);
  // An empty or null name is refused before the held file is given up, so the size of 10 survives.
  EXPECT_EQ(f.Open("", kWhole), 0);
  EXPECT_EQ(f.Open(nullptr, kWhole), 0);
  EXPECT_EQ(f.GetSize(), 10u);  // nothing changed
}

TEST_F(PatternFile, MissingFileReadsNothing) {
  // Creates the folder, so that the file alone is absent and not its whole path.
  Make(1);
  std::string missing = m_Dir + "/none.bin";
  rkFile plain(missing.c_str(), kPlain);
  EXPECT_EQ(plain.m_Handle, -1);
  EXPECT_EQ(plain.GetSize(), 0u);
  uint8_t b[4] = {1, 2, 3, 4};
  EXPECT_EQ(plain.Read(b, 4), 0);
  EXPECT_EQ(plain.Read(nullptr, 4), 0);
  rkFile cached(missing.c_str(), kWhole);
  // The cached mode treats the absent file as an empty one: Read succeeds, fills the buffer with
  // zeros and leaves the position at 0, where the plain mode returns 0.
  EXPECT_EQ(cached.Read(b, 4), 1);
  EXPECT_EQ(cached.GetPos(), 0u);
  EXPECT_EQ(b[0], 0);
}

TEST_F(PatternFile, NamesGoThroughThePlatformResolver) {
  std::string path = Make(20, "Piste.BIN");
  // Drive letter, backslashes and letter case all differ from the real path. The open must still
  // find the file, while GetName gives back the text as it was passed in.
  std::string dos = "C:" + m_Dir + "/PISTE.bin";
  for (char &c : dos)
    if (c == '/') c = '\\';
  rkFile f(dos.c_str(), kWhole);
  EXPECT_EQ(f.GetSize(), 20u);
  EXPECT_STREQ(f.GetName(), dos.c_str());
}

TEST_F(PatternFile, ReportsCarryTheMessageThenThePath) {
  std::string path = Make(10);
  ReportCapture capture;
  rkFile f(path.c_str(), kPlain);
  f.Error("rkTest -> rien", 0);
  ASSERT_EQ(capture.Reports().size(), 1u);
  EXPECT_EQ(capture.Reports()[0].text,
            "Nom du Container : \nType de Container : rkFile\nrkTest -> rien\n" + path);
}

TEST_F(PatternFile, WriteCacheModesRefuseReadsAndSeeks) {
  struct Case {
    rkFileMode mode;
    const char *readReport;
    const char *seekReport;  // nullptr: the seek goes through without a report
  };
  const Case cases[] = {
      {0xC0000003, "Orvandel - Read : La fonction n'est pas implemente en cache lecture/ecriture",
       "Orvandel - SetPos : le mode lecture ecriture n'est pas implemente"},
      {0x80000003, "Orvandel - Read : La fonction n'est pas implemente en cache ecriture", nullptr},
  };
  for (const Case &c : cases) {
    std::string path = Make(10, "w.bin");
    ReportCapture capture;
    rkFile f(path.c_str(), c.mode);
    EXPECT_EQ(f.GetSize(), 0u);  // opened for writing: emptied
    uint8_t b[2];
    EXPECT_EQ(f.Read(b, 2), 0);
    // SetPos returns 1 in both modes, even where it sends a report, so its result alone does not
    // tell whether the seek was carried out.
    EXPECT_EQ(f.SetPos(0, rkFile::RKFILE_BEGIN), 1);
    ASSERT_EQ(capture.Reports().size(), c.seekReport ? 2u : 1u);
    EXPECT_NE(capture.Reports()[0].text.find(c.readReport), std::string::npos);
    if (c.seekReport) {
      EXPECT_NE(capture.Reports()[1].text.find(c.seekReport), std::string::npos);
    }
  }
}

TEST_F(PatternFile, CreateMakesAnEmptyFileForWriting) {
  Make(1);
  std::string path = m_Dir + "/new.bin";
  rkFile f;
  EXPECT_EQ(f.Create(path.c_str(), rkFile::RKFILE_READ), 1);  // no write bit: nothing done
  EXPECT_EQ(f.m_Handle, -1);
  EXPECT_EQ(f.Create("", rkFile::RKFILE_WRITE), 0);
  EXPECT_EQ(f.Create(path.c_str(), rkFile::RKFILE_WRITE), 1);
  EXPECT_GE(f.m_Handle, 0);
  EXPECT_EQ(f.m_Mode, rkFile::RKFILE_WRITE);
  // Create opens the handle without recording the path, unlike the constructor that takes a name.
  EXPECT_EQ(f.GetName(), nullptr);
  f.Close();
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  // Past the end is accepted for writing.
  rkFile w(path.c_str(), rkFile::RKFILE_WRITE);
  // The file is empty, so 50 lies beyond its end; the read modes refuse such a target.
  EXPECT_EQ(w.SetPos(50, rkFile::RKFILE_BEGIN), 1);
}

}  // namespace
