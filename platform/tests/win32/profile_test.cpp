// Profile files: reads, writes and the write interrupted at every stage.
#include <gtest/gtest.h>
#include <windows.h>

#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <atomic>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ini_writer.h"
#include "temp_dir.h"
#include "unreadable.h"
#include "win32/profile_internal.h"

namespace {

std::string ReadString(const std::string &file, const char *section, const char *key,
                       const char *def, DWORD size = 256, DWORD *copied = nullptr) {
  std::vector<char> buffer(size + 8, '#');
  DWORD n = GetPrivateProfileStringA(section, key, def, buffer.data(), size, file.c_str());
  if (copied) *copied = n;
  EXPECT_EQ(buffer[n], 0) << "the text ends with a NUL";
  EXPECT_EQ(buffer[size], '#') << "nothing is written past the buffer";
  return std::string(buffer.data(), n);
}

struct ReadCase {
  const char *name;
  std::string content;  // NULL-like: "<missing>" for no file at all
  const char *section;
  const char *key;
  const char *def;
  const char *expected;
};

const std::string kMissing = "<missing>";

// Bytes of a literal that holds NULs.
template <size_t N>
std::string B(const char (&text)[N]) {
  return std::string(text, N - 1);
}

TEST(Profile, ReadsFollowTheWindowsRules) {
  std::string longValue(100000, 'v');
  // A section of many keys, in no order of their names (small sections and large ones are
  // looked up in two ways).
  std::string many;
  for (int i = 0; i < 200; ++i) many += "n" + std::to_string((i * 37) % 200) + "=" + std::to_string(i) + "\r\n";
  const ReadCase cases[] = {
      {"missing file gives the default", kMissing, "General", "Width", "640", "640"},
      {"empty file gives the default", "", "General", "Width", "640", "640"},
      {"missing section gives the default", "[Other]\r\nWidth=1\r\n", "General", "Width", "7", "7"},
      {"missing key gives the default", "[General]\r\nHeight=1\r\n", "General", "Width", "7", "7"},
      {"null default gives empty text", "[General]\r\n", "General", "Width", nullptr, ""},
      {"default loses its trailing blanks", "", "General", "Width", "abc  ", "abc"},
      {"CR LF line ends are not part of the value", "[General]\r\nName=Loader\r\n", "General",
       "Name", "", "Loader"},
      {"LF line ends", "[General]\nName=Loader\nX=1\n", "General", "Name", "", "Loader"},
      {"no newline after the last line", "[General]\r\nName=Loader", "General", "Name", "",
       "Loader"},
      {"names compare without case", "[GeNeRaL]\r\nwindowname=KVL\r\n", "general", "WindowName",
       "", "KVL"},
      {"blanks around names and values are trimmed", "  [ General ]  \r\n  Key  =  a value  \r\n",
       "General", "Key", "", "a value"},
      {"tabs are blanks too", "[General]\r\n\tKey\t=\tv\t\r\n", "General", "Key", "", "v"},
      {"matching double quotes are removed", "[S]\r\nk=\"quoted  \"\r\n", "S", "k", "",
       "quoted  "},
      {"matching single quotes are removed", "[S]\r\nk='q'\r\n", "S", "k", "", "q"},
      {"an unmatched quote stays", "[S]\r\nk=\"abc\r\n", "S", "k", "", "\"abc"},
      {"empty value is not the default", "[S]\r\nk=\r\n", "S", "k", "def", ""},
      {"value keeps its inner '='", "[S]\r\nk=a=b\r\n", "S", "k", "", "a=b"},
      {"comment lines are ignored", "[S]\r\n;k=1\r\nk=2\r\n", "S", "k", "", "2"},
      {"a line without '=' is no key", "[S]\r\nk\r\nk=3\r\n", "S", "k", "", "3"},
      {"first of duplicate keys wins", "[S]\r\nk=first\r\nk=second\r\n", "S", "k", "", "first"},
      {"first of duplicate sections wins", "[S]\r\nk=first\r\n[T]\r\n[S]\r\nk=second\r\n", "S",
       "k", "", "first"},
      {"first of duplicate sections wins whatever their case",
       "[s]\r\nk=first\r\n[S]\r\nk=second\r\n[s]\r\nk=third\r\n", "S", "k", "", "first"},
      {"first of duplicate keys wins whatever their case", "[S]\r\nK=first\r\nk=second\r\n", "S",
       "k", "", "first"},
      {"names in order of their letters are all found", "[b]\r\n[a]\r\n[c]\r\nk=c\r\n", "C", "k",
       "", "c"},
      {"a name compares as far as a NUL in it", B("[S\x00junk]\r\nk\x00x=v\r\n"), "s", "K", "",
       "v"},
      {"key of another section is not taken", "[S]\r\n[T]\r\nk=t\r\n", "S", "k", "none", "none"},
      {"keys before any section belong to none", "k=0\r\n[S]\r\n", "S", "k", "none", "none"},
      {"binary junk before the section", B("\x00\xff\xfe\x01junk\x00\r\n[S]\r\nk=v\r\n"),
       "S", "k", "", "v"},
      {"binary junk in another value", B("[S]\r\nj=\x00\x01\x02\r\nk=v\r\n"), "S",
       "k", "", "v"},
      {"an unclosed section header", "[S\r\nk=v\r\n", "S", "k", "", "v"},
      {"a key among many", "[S]\r\n" + many, "S", "N111", "", "3"},  // 3 x 37 = 111
      {"first of duplicate keys among many wins whatever their case",
       "[S]\r\n" + many + "K=first\r\n" + many + "k=second\r\n", "S", "k", "", "first"},
      {"a key missing among many gives the default", "[S]\r\n" + many, "S", "n200", "none",
       "none"},
      {"a name among many compares as far as a NUL in it", B("[S]\r\nk\x00x=v\r\n") + many,
       "S", "K", "", "v"},
      {"a very long line before the key", "[S]\r\nlong=" + longValue + "\r\nk=after\r\n", "S", "k",
       "", "after"},
  };
  std::string dir = fixtures::MakeTempDir("ini");
  int index = 0;
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/read" + std::to_string(index++) + ".ini";
    if (c.content != kMissing) {
      ASSERT_TRUE(fixtures::WriteRawFile(file, c.content));
    }
    EXPECT_EQ(ReadString(file, c.section, c.key, c.def), c.expected);
  }
}

TEST(Profile, ReadsCopyAtMostSizeMinusOne) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/size.ini";
  ASSERT_TRUE(fixtures::WriteIniFile(file, {"[S]", "k=" + std::string(100000, 'x')}));
  DWORD n = 0;
  EXPECT_EQ(ReadString(file, "S", "k", "", 16, &n), std::string(15, 'x'));
  EXPECT_EQ(n, 15u);
  EXPECT_EQ(ReadString(file, "S", "missing", "0123456789", 4, &n), "012");
  EXPECT_EQ(ReadString(file, "S", "k", "", 1, &n), "");
  char untouched = '#';
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", &untouched, 0, file.c_str()), 0u);
  EXPECT_EQ(untouched, '#') << "a buffer of size 0 is not written";
}

TEST(Profile, IntegersTakeSignAndLeadingDigits) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/int.ini";
  ASSERT_TRUE(fixtures::WriteIniFile(
      file, {"[S]", "trailing=705318x", "negative=-12", "plus=+7", "letters=x", "blank=  42  ",
             "empty=", "quoted=\"9\"", "big=4294967297"},
      fixtures::LineEnd::Lf));
  struct {
    const char *key;
    int expected;
  } cases[] = {{"trailing", 705318}, {"negative", -12}, {"plus", 7},  {"letters", 0},
               {"blank", 42},        {"empty", 0},      {"quoted", 9}, {"missing", 99},
               {"big", 1 /* wraps like 32-bit arithmetic, never traps */}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ((int)GetPrivateProfileIntA("S", c.key, 99, file.c_str()), c.expected);
  }
  EXPECT_EQ((int)GetPrivateProfileIntA("S", "trailing", 5, (dir + "/none.ini").c_str()), 5);
}

TEST(Profile, ListsSectionsAndKeys) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/list.ini";
  ASSERT_TRUE(fixtures::WriteIniFile(file, {"[One]", "a=1", "; c=3", "b=2", "[Two]", "x=1"}));
  char buffer[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof(buffer), file.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), B("One\0Two\0\0"));
  n = GetPrivateProfileStringA("one", nullptr, "", buffer, sizeof(buffer), file.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), B("a\0b\0\0"));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 8, file.c_str());
  EXPECT_EQ(n, 6u) << "a list cut short returns size-2";
  EXPECT_EQ(std::string(buffer, 8), B("One\0Tw\0\0"));
  // Names that fill the buffer up to its last byte, then one more: nothing of it is copied.
  ASSERT_TRUE(fixtures::WriteIniFile(file, {"[ab]", "[cd]", "[ef]"}));
  memset(buffer, 'x', sizeof(buffer));
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 7, file.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(std::string(buffer, 8), B("ab\0cd\0\0x"));
}

struct WriteCase {
  const char *name;
  std::string before;  // kMissing: no file
  const char *section;
  const char *key;
  const char *value;
  std::string after;
};

TEST(Profile, WritesKeepEveryOtherLine) {
  const WriteCase cases[] = {
      {"a new file has CR LF ends", kMissing, "General", "Width", "800",
       "[General]\r\nWidth=800\r\n"},
      {"a value is replaced in place", "; top\r\n[General]\r\nWidth=640\r\nHeight=480\r\n",
       "General", "Width", "800", "; top\r\n[General]\r\nWidth=800\r\nHeight=480\r\n"},
      {"LF ends stay LF", "[General]\nWidth=640\nHeight=480\n", "general", "WIDTH", "1",
       "[General]\nWIDTH=1\nHeight=480\n"},
      {"a new key ends its section, before the blank line",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n", "A", "z", "3", "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n"},
      {"a new section ends the file", "[A]\r\nx=1\r\n", "B", "y", "2",
       "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
      {"the last line gets its line end", "[A]\nx=1", "B", "y", "2", "[A]\nx=1\n[B]\ny=2\n"},
      {"a new key after a last line without end", "[A]\r\nx=1", "A", "y", "2",
       "[A]\r\nx=1\r\ny=2\r\n"},
      {"only the first duplicate key changes", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "9",
       "[A]\r\nk=9\r\nk=2\r\n"},
      {"comments and odd lines stay", "[A]\r\n;c\r\n  odd line\r\nk = 1 \r\n", "A", "k", "2",
       "[A]\r\n;c\r\n  odd line\r\nk=2\r\n"},
      {"a null value removes the key", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", nullptr,
       "[A]\r\nj=2\r\n"},
      {"a null key removes the section", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", nullptr, nullptr,
       "[B]\r\nj=2\r\n"},
      {"removing a missing key changes nothing", "[A]\nk=1\n", "A", "x", nullptr, "[A]\nk=1\n"},
      {"all null flushes and changes nothing", "[A]\nk=1\n", nullptr, nullptr, nullptr,
       "[A]\nk=1\n"},
      {"binary junk elsewhere is kept", B("\x01\xff\r\n[A]\r\nk=1\r\n"), "A", "k", "2",
       B("\x01\xff\r\n[A]\r\nk=2\r\n")},
  };
  std::string dir = fixtures::MakeTempDir("ini");
  int index = 0;
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/write" + std::to_string(index++) + ".ini";
    if (c.before != kMissing) {
      ASSERT_TRUE(fixtures::WriteRawFile(file, c.before));
    }
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str()));
    EXPECT_EQ(fixtures::ReadRawFile(file), c.after);
  }
}

TEST(Profile, WriteThenReadRoundTrip) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "\\VELMOR.C3D";  // backslashes resolve like any name
  EXPECT_TRUE(WritePrivateProfileStringA("Config", "3DCard", "1", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("Config", "Models", "2", file.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("GUI", "Image", "velmor.bmp", file.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("CONFIG", "3dcard", 0, file.c_str()), 1u);
  EXPECT_EQ(ReadString(file, "gui", "image", ""), "velmor.bmp");
  EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "v", (dir + "/no/such/dir.ini").c_str()));
}

// A file saved by an editor that starts it with the UTF-8 byte-order mark: its first section
// is read like any other (key by key, in the list of sections, in the list of its keys), and a
// rewrite keeps the mark before it, with one header and every other byte as it was.
TEST(Profile, AByteOrderMarkBeforeTheFirstSectionIsSkippedAndKept) {
  const std::string mark = "\xEF\xBB\xBF";
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/Velmor.ini";
  const std::string body = "[General]\r\nWidth=800\r\n; c\r\nHeight=600\r\n\r\n[Other]\r\nk=1\r\n";
  ASSERT_TRUE(fixtures::WriteRawFile(file, mark + body));
  EXPECT_EQ(GetPrivateProfileIntA("General", "Width", 640, file.c_str()), 800u);
  EXPECT_EQ(ReadString(file, "general", "HEIGHT", ""), "600");
  char buffer[64];
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof(buffer), file.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), B("General\0Other\0\0"));
  n = GetPrivateProfileStringA("General", nullptr, "", buffer, sizeof(buffer), file.c_str());
  EXPECT_EQ(std::string(buffer, n + 1), B("Width\0Height\0\0"));
  // A key replaced, then one added to the first section: the mark stays first, and the section
  // is the one there, not a second one at the end.
  EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "1024", file.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(file),
            mark + "[General]\r\nWidth=1024\r\n; c\r\nHeight=600\r\n\r\n[Other]\r\nk=1\r\n");
  EXPECT_TRUE(WritePrivateProfileStringA("General", "LastError", "No Texture Format", file.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(file),
            mark + "[General]\r\nWidth=1024\r\n; c\r\nHeight=600\r\nLastError=No Texture Format"
                   "\r\n\r\n[Other]\r\nk=1\r\n");
  EXPECT_EQ(ReadString(file, "General", "LastError", ""), "No Texture Format");
  // The first section taken out: what follows it comes right after the mark.
  EXPECT_TRUE(WritePrivateProfileStringA("General", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(file), mark + "[Other]\r\nk=1\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("Other", "k", 0, file.c_str()), 1u);
}

// Files that hold the mark and little else, or the mark where it is none: what the reader finds
// and what one write makes of the file.
TEST(Profile, FilesWithAByteOrderMarkAndLittleElse) {
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    const char *name;
    std::string before;
    const char *sections;  // the section list, names separated by '|'
    const char *width;     // [General] Width read with the default "640"
    std::string after;     // after [General] Width=1
  };
  const Case cases[] = {
      {"only the mark", mark, "", "640", mark + "[General]\r\nWidth=1\r\n"},
      {"the mark and a line end", mark + "\n", "", "640", mark + "\n[General]\nWidth=1\n"},
      {"the mark and a header with blanks before it", mark + "  [General]\nWidth=2\n", "General",
       "2", mark + "  [General]\nWidth=1\n"},
      {"the mark before a last line without its end", mark + "[General]", "General", "640",
       mark + "[General]\r\nWidth=1\r\n"},
      // Not the mark: two of its three bytes, or the mark twice; the header after either is
      // then no header, as after any other bytes.
      {"two bytes of the mark", "\xEF\xBB[General]\r\nWidth=2\r\n", "", "640",
       "\xEF\xBB[General]\r\nWidth=2\r\n[General]\r\nWidth=1\r\n"},
      {"the mark twice", mark + mark + "[General]\r\nWidth=2\r\n", "", "640",
       mark + mark + "[General]\r\nWidth=2\r\n[General]\r\nWidth=1\r\n"},
      {"the mark at the start of a later line", "[A]\r\n" + mark + "[General]\r\nWidth=2\r\n",
       "A", "640", "[A]\r\n" + mark + "[General]\r\nWidth=2\r\n[General]\r\nWidth=1\r\n"},
      // Lines ended by CR alone are one line to the reader, mark or not: the header opens the
      // file's one line, the keys after it are none, and the CRs stay as they were.
      {"CR line ends", "[General]\rWidth=2\r", "General", "640",
       "[General]\rWidth=2\r\r\nWidth=1\r\n"},
      {"CR line ends after the mark", mark + "[General]\rWidth=2\r", "General", "640",
       mark + "[General]\rWidth=2\r\r\nWidth=1\r\n"},
  };
  std::string dir = fixtures::MakeTempDir("ini");
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string file = dir + "/mark" + std::to_string(index++) + ".ini";
    ASSERT_TRUE(fixtures::WriteRawFile(file, c.before));
    char buffer[64];
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof(buffer), file.c_str());
    std::string sections(buffer, n);
    for (char &ch : sections)
      if (ch == '\0') ch = '|';
    if (!sections.empty()) sections.pop_back();
    EXPECT_EQ(sections, c.sections);
    EXPECT_EQ(ReadString(file, "General", "Width", "640"), c.width);
    EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "1", file.c_str()));
    EXPECT_EQ(fixtures::ReadRawFile(file), c.after);
  }
}

// Reads of each file from disk, by path, while a test counts them.
std::map<std::string, int> g_DiskReads;
void CountRead(const char *path) { ++g_DiskReads[path]; }

// A file changed a moment ago might change again within the same tick of its times; one
// unchanged for this long is read once.
void LetSettle() { usleep(120000); }

TEST(Profile, AnUnchangedFileIsReadFromDiskOnce) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/cache.ini";
  ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\r\nk=1\r\nj=x\r\n[B]\r\nn=2\r\n"));
  LetSettle();
  g_DiskReads.clear();
  SetProfileReadHook(CountRead);
  char buffer[64];
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(GetPrivateProfileIntA("a", "K", 0, file.c_str()), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("B", "n", 0, file.c_str()), 2u);
    EXPECT_EQ(ReadString(file, "A", "missing", "d"), "d");
    EXPECT_EQ(GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof(buffer), file.c_str()),
              4u);
  }
  EXPECT_EQ(g_DiskReads[file], 1);

  // Changed in place, the same size: read again.
  ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\r\nk=7\r\nj=x\r\n[B]\r\nn=2\r\n"));
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, file.c_str()), 7u);
  EXPECT_EQ(g_DiskReads[file], 2);
  LetSettle();
  // Replaced by another file of the same size and modification time: read again.
  std::string other = dir + "/other.ini";
  ASSERT_TRUE(fixtures::WriteRawFile(other, "[A]\r\nk=8\r\nj=x\r\n[B]\r\nn=2\r\n"));
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
  ASSERT_EQ(rename(other.c_str(), file.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, file.c_str()), 8u);
  // Written by this process: read again.
  EXPECT_TRUE(WritePrivateProfileStringA("A", "k", "9", file.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, file.c_str()), 9u);
  // Gone: the default.
  ASSERT_EQ(unlink(file.c_str()), 0);
  EXPECT_EQ(GetPrivateProfileIntA("A", "k", 5, file.c_str()), 5u);
  SetProfileReadHook(nullptr);
}

// Written twice within a moment, both times the same size: the times of the file may not tell
// the two apart, and the second must still be read.
TEST(Profile, AFileChangedAMomentAgoIsReadAgain) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/fresh.ini";
  for (int round = 0; round < 20; ++round) {
    std::string value = std::to_string(round % 10);
    ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\nk=" + value + "\n"));
    EXPECT_EQ(ReadString(file, "A", "k", ""), value);
    EXPECT_EQ(ReadString(file, "A", "k", ""), value);
  }
}

// Readers on several threads while the file is written: each sees whole files, never an
// older one after a newer one.
TEST(Profile, ReadsOnSeveralThreadsSeeTheWritesInOrder) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/threads.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("A", "k", "0", file.c_str()));
  const UINT kLast = 200;
  std::atomic<bool> failed{false};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&] {
      UINT seen = 0;
      while (seen < kLast && !failed) {
        UINT v = GetPrivateProfileIntA("A", "k", 999, file.c_str());
        if (v < seen || v > kLast) failed = true;
        seen = v;
      }
    });
  for (UINT v = 1; v <= kLast; ++v)
    ASSERT_TRUE(WritePrivateProfileStringA("A", "k", std::to_string(v).c_str(), file.c_str()));
  for (std::thread &reader : readers) reader.join();
  EXPECT_FALSE(failed);
}

// A child process writes and is killed at the given stage; the file must then be the old one
// or the new one, whole.
ProfileWriteStage g_KillAt;
void KillHook(ProfileWriteStage stage, const char *) {
  if (stage == g_KillAt) raise(SIGKILL);
}

TEST(Profile, InterruptedWriteLeavesOldOrNewFileWhole) {
  const std::string before = "[General]\r\nWidth=640\r\n; keep me\r\nHeight=480\r\n";
  const std::string after = "[General]\r\nWidth=1024\r\n; keep me\r\nHeight=480\r\n";
  struct {
    ProfileWriteStage stage;
    const char *name;
    bool expectNew;
  } stages[] = {
      {ProfileWriteStage::TemporaryHalfWritten, "killed with half a temporary file", false},
      {ProfileWriteStage::TemporaryFlushed, "killed before the rename", false},
      {ProfileWriteStage::Renamed, "killed after the rename", true},
  };
  std::string dir = fixtures::MakeTempDir("ini");
  for (auto &s : stages) {
    SCOPED_TRACE(s.name);
    std::string file = dir + "/kill.ini";
    ASSERT_TRUE(fixtures::WriteRawFile(file, before));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      g_KillAt = s.stage;
      SetProfileWriteHook(KillHook);
      WritePrivateProfileStringA("General", "Width", "1024", file.c_str());
      _exit(0);  // not reached: the hook kills the process
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_EQ(fixtures::ReadRawFile(file), s.expectNew ? after : before);
    EXPECT_EQ(GetPrivateProfileIntA("General", "Width", 0, file.c_str()), s.expectNew ? 1024u : 640u);
    // A later write over a leftover temporary file still works.
    EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "1024", file.c_str()));
    EXPECT_EQ(fixtures::ReadRawFile(file), after);
  }
}

TEST(Profile, AFileOverTheSizeLimitIsNeverWritten) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/big.ini";
  // The real limit: 64 MiB and one byte of comment after the key.
  std::string text = "[General]\r\nWidth=640\r\n;";
  text += std::string((64u << 20) + 1 - text.size(), 'x');
  ASSERT_TRUE(fixtures::WriteRawFile(file, text));
  SetLastError(0);
  EXPECT_FALSE(WritePrivateProfileStringA("General", "Width", "800", file.c_str()));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_TOO_LARGE);
  EXPECT_TRUE(fixtures::ReadRawFile(file) == text) << "the file is untouched";
  // At the limit exactly the file is whole, and written (a smaller limit keeps this quick).
  SetProfileSizeLimit(64);
  std::string small = "[General]\r\nWidth=640\r\n;";
  small += std::string(64 - small.size(), 'y');
  ASSERT_TRUE(fixtures::WriteRawFile(file, small));
  EXPECT_TRUE(WritePrivateProfileStringA("General", "Width", "800", file.c_str()));
  EXPECT_EQ(GetPrivateProfileIntA("General", "Width", 0, file.c_str()), 800u);
  ASSERT_TRUE(fixtures::WriteRawFile(file, small + "z"));
  EXPECT_FALSE(WritePrivateProfileStringA("General", "Width", "1024", file.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(file), small + "z");
  SetProfileSizeLimit(64u << 20);
}

// A file named with its folder, and one named bare in the current folder (the game's own
// "Velmor.ini"): its first use removes the temporaries of its dead writers and of nothing else,
// whether that use is a write, a read, or a read of a file not made yet (a first write that died
// before its rename leaves a temporary and no file).
TEST(Profile, TheFirstUseOfAFileRemovesTheTemporariesOfDeadWritersOnly) {
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  pid_t alsoDead = fork();
  ASSERT_GE(alsoDead, 0);
  if (alsoDead == 0) _exit(0);
  ASSERT_EQ(waitpid(alsoDead, nullptr, 0), alsoDead);
  // A writer that has ended but is not collected yet: its process is still there, a zombie.
  pid_t zombie = fork();
  ASSERT_GE(zombie, 0);
  if (zombie == 0) _exit(0);
  siginfo_t info{};
  ASSERT_EQ(waitid(P_PID, (id_t)zombie, &info, WEXITED | WNOWAIT), 0);
  // A live process started after a temporary was last written: the pid came back to another
  // process, and the temporary's writer is gone.
  pid_t later = fork();
  ASSERT_GE(later, 0);
  if (later == 0) {
    pause();
    _exit(0);
  }
  struct Collect {
    pid_t m_Later, m_Zombie;
    ~Collect() {
      kill(m_Later, SIGKILL);
      waitpid(m_Later, nullptr, 0);
      waitpid(m_Zombie, nullptr, 0);
    }
  } collect{later, zombie};
  const std::string stale = std::to_string((long)dead);
  const long hourAgo = 3600;
  struct Temporary {
    std::string suffix;  // after the file's name ("" for another file's temporary)
    bool removed;
    long age;  // seconds since it was last written
    const char *what;
  };
  const Temporary temporaries[] = {
      {"." + stale + ".tmp", true, 0, "a dead writer's"},
      {"." + std::to_string((long)zombie) + ".tmp", true, 0, "a writer's that ended (a zombie)"},
      {"." + std::to_string((long)later) + ".tmp", true, hourAgo, "one older than its pid's process"},
      {"." + std::to_string((long)getppid()) + ".tmp", false, 0, "a live writer's"},
      {"", false, 0, "another file's"},
      {".x" + stale + ".tmp", false, 0, "a letter before the pid"},
      {".0" + stale + ".tmp", false, 0, "a pid with a leading zero"},
      {".+" + stale + ".tmp", false, 0, "a pid with a sign"},
      {". " + stale + ".tmp", false, 0, "a blank before the pid"},
      {"." + stale + ".TMP", false, 0, "another case of the ending"},
      {"." + stale + ".tmp.old", false, 0, "more after the ending"},
      {".99999999999999999999.tmp", false, 0, "a pid beyond every pid"},
  };
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
  enum Use { kWrite, kRead, kReadOfNoFile };
  for (Use use : {kWrite, kRead, kReadOfNoFile})
    for (bool bare : {false, true}) {
      SCOPED_TRACE(use == kWrite ? "a write" : use == kRead ? "a read" : "a read of no file");
      SCOPED_TRACE(bare ? "a bare file name" : "a name with its folder");
      std::string dir = fixtures::MakeTempDir("ini");
      std::string file = bare ? "game.ini" : dir + "/game.ini";
      if (bare) {
        ASSERT_EQ(chdir(dir.c_str()), 0);
      }
      if (use != kReadOfNoFile) {
        ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\r\nk=1\r\n"));
      }
      auto nameOf = [&](const Temporary &t) {
        return t.suffix.empty() ? dir + "/other.ini." + stale + ".tmp" : file + t.suffix;
      };
      for (const Temporary &t : temporaries) {
        ASSERT_TRUE(fixtures::WriteRawFile(nameOf(t), "["));
        const timespec times[2] = {{time(nullptr) - t.age, 0}, {time(nullptr) - t.age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, nameOf(t).c_str(), times, 0), 0);
      }
      // Only plain files are temporaries.
      std::string folder = file + "." + std::to_string((long)alsoDead) + ".tmp";
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      if (use == kWrite) {
        EXPECT_TRUE(WritePrivateProfileStringA("A", "k", "2", file.c_str()));
        EXPECT_EQ(fixtures::ReadRawFile(file), "[A]\r\nk=2\r\n");
      } else {
        EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, file.c_str()), use == kRead ? 1u : 0u);
      }
      struct stat st;
      for (const Temporary &t : temporaries)
        EXPECT_EQ(stat(nameOf(t).c_str(), &st) != 0, t.removed) << t.what << " temporary";
      EXPECT_EQ(stat(folder.c_str(), &st), 0) << "a folder of a temporary's name stays";
      std::string own = file + "." + std::to_string((long)getpid()) + ".tmp";
      EXPECT_NE(stat(own.c_str(), &st), 0) << "the writer leaves no temporary of its own";
      ASSERT_EQ(chdir(previous), 0);
    }
}

// A folder that could not be listed at a file's first use (no descriptor left) is listed at the
// next use.
TEST(Profile, TemporariesLeftByAFailedListingGoAtTheNextUse) {
  pid_t dead = fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) _exit(0);
  ASSERT_EQ(waitpid(dead, nullptr, 0), dead);
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/game.ini";
  std::string stale = file + "." + std::to_string((long)dead) + ".tmp";
  ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\r\nk=1\r\n"));
  ASSERT_TRUE(fixtures::WriteRawFile(stale, "["));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Every descriptor below the limit in use: neither the folder nor the file opens.
    struct rlimit saved;
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0) _exit(10);
    int lowest = dup(0);
    if (lowest < 0) _exit(11);
    close(lowest);
    struct rlimit none = saved;
    none.rlim_cur = (rlim_t)lowest;
    if (setrlimit(RLIMIT_NOFILE, &none) != 0) _exit(12);
    UINT first = GetPrivateProfileIntA("A", "k", 7, file.c_str());
    struct stat st;
    bool staleStayed = stat(stale.c_str(), &st) == 0;
    if (setrlimit(RLIMIT_NOFILE, &saved) != 0) _exit(13);
    if (first != 7) _exit(14);  // the file could not be read either
    if (!staleStayed) _exit(15);
    if (GetPrivateProfileIntA("A", "k", 7, file.c_str()) != 1) _exit(16);
    _exit(stat(stale.c_str(), &st) != 0 ? 0 : 17);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10-13: the limit could not be set; 14: the file was read "
                                       "without descriptors; 15: the folder was listed without; "
                                       "16: the file was not read afterwards; 17: the dead "
                                       "writer's temporary stayed";
}

TEST(Profile, WritesGoThroughLinksAndKeepTheMode) {
  std::string dir = fixtures::MakeTempDir("ini");
  ASSERT_EQ(mkdir((dir + "/real").c_str(), 0755), 0);
  std::string target = dir + "/real/target.ini";
  ASSERT_TRUE(fixtures::WriteRawFile(target, "[A]\r\nk=1\r\n"));
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  std::string link = dir + "/link.ini";
  ASSERT_EQ(symlink("real/target.ini", link.c_str()), 0);
  EXPECT_TRUE(WritePrivateProfileStringA("A", "k", "2", link.c_str()));
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(fixtures::ReadRawFile(target), "[A]\r\nk=2\r\n");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its mode";
  // A link to a file not made yet makes that file.
  std::string pending = dir + "/pending.ini";
  ASSERT_EQ(symlink("real/new.ini", pending.c_str()), 0);
  EXPECT_TRUE(WritePrivateProfileStringA("B", "x", "y", pending.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(dir + "/real/new.ini"), "[B]\r\nx=y\r\n");
  ASSERT_EQ(lstat(pending.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(Profile, SeveralWritesAsOneGiveWhatTheWritesInTurnGive) {
  std::string dir = fixtures::MakeTempDir("ini");
  const std::string start = "; head\n[GUI]\nExe=old\n[Config]\nModels=1\nOld=1\n[Gone]\na=b\n";
  const PLATFORM_PROFILE_WRITE writes[] = {
      {"GUI", "Directory", "D\\"}, {"GUI", "Exe", "new"},  {"Config", "3DCard", "1"},
      {"Config", "Models", "2"},     {"Config", "Old", nullptr}, {"Gone", nullptr, nullptr},
      {"Fresh", "k", "v"},           {"Missing", "k", nullptr},
  };
  std::string one = dir + "/one.ini", each = dir + "/each.ini";
  ASSERT_TRUE(fixtures::WriteRawFile(one, start));
  ASSERT_TRUE(fixtures::WriteRawFile(each, start));
  EXPECT_TRUE(PlatformWritePrivateProfileStrings(writes, 8, one.c_str()));
  for (const auto &w : writes) EXPECT_TRUE(WritePrivateProfileStringA(w.section, w.key, w.value, each.c_str()));
  EXPECT_EQ(fixtures::ReadRawFile(one), fixtures::ReadRawFile(each));
  EXPECT_EQ(fixtures::ReadRawFile(one),
            "; head\n[GUI]\nExe=new\nDirectory=D\\\n[Config]\nModels=2\n3DCard=1\n[Fresh]\nk=v\n");
  const PLATFORM_PROFILE_WRITE bad[] = {{"GUI", "Exe", "x"}, {nullptr, "k", "v"}};
  EXPECT_FALSE(PlatformWritePrivateProfileStrings(bad, 2, one.c_str()));
  EXPECT_NE(fixtures::ReadRawFile(one).find("Exe=new"), std::string::npos) << "nothing written";
}

// What a call of tools/profile-file made through the prefix printed (its first line).
std::string ProfileFileCall(const std::string &prefix, const std::string &file,
                            const std::string &call) {
  std::string command = prefix + PROFILE_FILE_PATH " " + file + " " + call + " 2>&1";
  FILE *out = popen(command.c_str(), "r");
  if (!out) return "(not run)";
  char line[4096] = "";
  if (!fgets(line, sizeof(line), out)) line[0] = 0;
  int status = pclose(out);
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    text += " (status " + std::to_string(status) + ")";
  return text;
}

// Writes made by a user who may not read the file, or may not write it, fail and leave the file
// as it was, mode and owner included; reads of a file that cannot be read give the defaults.
// The calls are made by another process that cannot pass over the file's mode (the superuser
// reads and writes any file).
TEST(Profile, AFileTheUserMayNotReadOrWriteIsNeverWritten) {
  std::string prefix;
  if (!fixtures::UnreadablePrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser reads any file";
  const std::string start = "; kept\r\n[A]\r\nk=1\r\n[B]\r\nj=2\r\n";
  const uid_t kOther = 4242;  // a user who owns no file of the test
  enum Place { kFile, kLink, kNone };
  struct Case {
    const char *name;
    Place place;
    mode_t mode;
    bool otherOwner;
    bool readable, writable;
  };
  const Case cases[] = {
      {"the user's own file, read and write", kFile, 0644, false, true, true},
      {"write only", kFile, 0200, false, false, false},
      {"no permission at all", kFile, 0000, false, false, false},
      {"read only", kFile, 0444, false, true, false},
      {"another user's, that others may read", kFile, 0644, true, true, false},
      {"another user's, private", kFile, 0600, true, false, false},
      {"a link to a write-only file", kLink, 0200, false, false, false},
      {"a link to a read-only file", kLink, 0444, false, true, false},
      {"missing", kNone, 0, false, false, true},
  };
  struct Call {
    const char *name;
    std::string call;
    std::string written;  // what a file holding start holds after the call
    std::string made;     // what a missing file holds after it
  };
  const Call calls[] = {
      {"one key set", "set A k 2", "; kept\r\n[A]\r\nk=2\r\n[B]\r\nj=2\r\n", "[A]\r\nk=2\r\n"},
      {"several keys set as one", "set-all A k 2 C n 3",
       "; kept\r\n[A]\r\nk=2\r\n[B]\r\nj=2\r\n[C]\r\nn=3\r\n", "[A]\r\nk=2\r\n[C]\r\nn=3\r\n"},
      {"a key removed", "set B j -", "; kept\r\n[A]\r\nk=1\r\n[B]\r\n", ""},
      {"a section removed among several writes", "set-all B - - A k 3",
       "; kept\r\n[A]\r\nk=3\r\n", "[A]\r\nk=3\r\n"},
      // Changes nothing in a file it can read: still refused where the file may not be written.
      {"a missing key removed", "set A missing -", start, ""},
  };
  const std::string dir = fixtures::MakeTempDir("ini");
  int index = 0;
  for (const Case &c : cases) {
    if (c.otherOwner && geteuid() != 0) continue;  // only the superuser gives a file away
    for (const Call &k : calls) {
      SCOPED_TRACE(std::string(c.name) + ", " + k.name);
      const std::string file = dir + "/case" + std::to_string(index++) + ".ini";
      std::string target = file;
      if (c.place == kLink) {
        target = file + ".target";
        ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
      }
      struct stat before {};
      if (c.place != kNone) {
        ASSERT_TRUE(fixtures::WriteRawFile(target, start));
        if (c.otherOwner) {
          ASSERT_EQ(chown(target.c_str(), kOther, kOther), 0);
        }
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        ASSERT_EQ(stat(target.c_str(), &before), 0);
      }
      const std::string result = ProfileFileCall(prefix, file, k.call);
      if (c.place == kNone) {
        EXPECT_EQ(result, "TRUE");
        // A write that changes nothing makes no file.
        struct stat made {};
        EXPECT_EQ(stat(file.c_str(), &made) == 0, !k.made.empty());
        if (!k.made.empty()) {
          EXPECT_EQ(fixtures::ReadRawFile(file), k.made);
        }
        continue;
      }
      EXPECT_EQ(result, c.writable ? "TRUE" : "FALSE 5");  // ERROR_ACCESS_DENIED
      EXPECT_EQ(fixtures::ReadRawFile(target), c.writable ? k.written : start);
      struct stat after {};
      ASSERT_EQ(stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode & 07777, c.mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      if (!c.writable) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
      }
      if (c.place == kLink) {
        ASSERT_EQ(lstat(file.c_str(), &after), 0);
        EXPECT_TRUE(S_ISLNK(after.st_mode)) << "the link stays a link";
      }
    }
    // Reads: the file's value, or the default where the file cannot be read.
    SCOPED_TRACE(std::string(c.name) + ", read");
    const std::string file = dir + "/read" + std::to_string(index++) + ".ini";
    if (c.place != kNone) {
      ASSERT_TRUE(fixtures::WriteRawFile(file, start));
      if (c.otherOwner) {
        ASSERT_EQ(chown(file.c_str(), kOther, kOther), 0);
      }
      ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
    }
    EXPECT_EQ(ProfileFileCall(prefix, file, "get B j none"), c.readable ? "2" : "none");
  }
  // No temporary is left beside any file.
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      EXPECT_EQ(std::string(e->d_name).find(".tmp"), std::string::npos) << e->d_name;
    closedir(d);
  }
}

// The lines a run of tools/profile-file through the prefix printed, with its status when it
// failed; at its "waiting" line atWait is called, then the run goes on.
std::vector<std::string> ProfileFileSteps(const std::string &prefix, const std::string &file,
                                          const std::string &steps,
                                          const std::function<void()> &atWait) {
  const std::string command = prefix + PROFILE_FILE_PATH " " + file + " " + steps;
  int in[2], out[2];
  if (pipe(in) != 0) return {"(no pipe)"};
  if (pipe(out) != 0) {
    close(in[0]);
    close(in[1]);
    return {"(no pipe)"};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]), close(in[1]), close(out[0]), close(out[1]);
    execl("/bin/sh", "sh", "-c", command.c_str(), (char *)nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  std::vector<std::string> lines;
  FILE *printed = child > 0 ? fdopen(out[0], "r") : nullptr;
  char line[4096];
  while (printed && fgets(line, sizeof(line), printed)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    lines.push_back(text);
    if (text == "waiting") {
      atWait();
      if (write(in[1], "\n", 1) != 1) lines.push_back("(not let go on)");
    }
  }
  if (printed)
    fclose(printed);
  else
    close(out[0]);
  close(in[1]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child)
    lines.push_back("(not run)");
  else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    lines.push_back("(status " + std::to_string(status) + ")");
  return lines;
}

// The names in the folder that hold ".tmp".
std::vector<std::string> TemporariesIn(const std::string &dir) {
  std::vector<std::string> found;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (std::string(e->d_name).find(".tmp") != std::string::npos) found.push_back(e->d_name);
    closedir(d);
  }
  return found;
}

const uid_t kOtherUser = 4242;  // a user who owns no file of the tests

// A write is judged with the folder it needs (a temporary made there and renamed over the file)
// and with the file as it is at the write, not as it was when the process read it. A refused
// write leaves the file as it was and nothing in the folder, and the flush after it says it was
// not saved. The calls are made by another process without the superuser's powers over modes
// and owners.
TEST(Profile, AWriteIsJudgedWithItsFolderAndTheFileAsItIsThen) {
  std::string prefix;
  if (!fixtures::OwnerlessPrefix(&prefix))
    GTEST_SKIP() << "without setpriv the superuser writes in any folder";
  const std::string start = "; kept\r\n[A]\r\nk=1\r\n";
  struct Case {
    const char *name;
    mode_t folderMode;  // 0: the folder is missing
    bool othersFolder;  // the folder is another user's
    mode_t fileMode;    // 0: the file is missing
    bool othersFile;    // the file is another user's
    mode_t modeAtWrite; // 0: kept; else the mode the file gets after the read, before the write
    bool written;
    const char *access;  // PlatformProfileAccessError after the write, and the folder's fault
  };
  const Case cases[] = {
      {"a file in a folder the user may change", 0755, false, 0644, false, 0, true, "0 FALSE"},
      {"a file in a folder the user may not change", 0555, false, 0644, false, 0, false,
       "13 TRUE"},
      {"a missing file in a folder the user may not change", 0555, false, 0, false, 0, false,
       "13 TRUE"},
      {"a file made read-only after the read", 0755, false, 0644, false, 0444, false, "13 FALSE"},
      {"a missing file in a missing folder", 0, false, 0, false, 0, false, "2 TRUE"},
      // A sticky folder lets only the owner of the folder or of the file replace the file.
      {"another user's file in another user's sticky folder", 01777, true, 0666, true, 0, false,
       "1 TRUE"},
      {"the user's own file in another user's sticky folder", 01777, true, 0644, false, 0, true,
       "0 FALSE"},
      {"a missing file in another user's sticky folder", 01777, true, 0, false, 0, true,
       "0 FALSE"},
  };
  const struct {
    const char *name;
    std::string call;
    std::string written;  // what a file holding start holds after the call
    std::string made;     // what a missing file holds after it
  } calls[] = {
      {"one key set", "set A k 2", "; kept\r\n[A]\r\nk=2\r\n", "[A]\r\nk=2\r\n"},
      {"several keys set as one", "set-all A k 2 B j 3", "; kept\r\n[A]\r\nk=2\r\n[B]\r\nj=3\r\n",
       "[A]\r\nk=2\r\n[B]\r\nj=3\r\n"},
  };
  const std::string dir = fixtures::MakeTempDir("ini");
  int index = 0;
  for (const Case &c : cases) {
    if ((c.othersFolder || c.othersFile) && geteuid() != 0) continue;  // only the superuser
    for (const auto &k : calls) {
      SCOPED_TRACE(std::string(c.name) + ", " + k.name);
      const std::string parent = dir + "/case" + std::to_string(index++);
      ASSERT_EQ(mkdir(parent.c_str(), 0755), 0);
      const std::string folder = c.folderMode ? parent : parent + "/missing";
      const std::string file = folder + "/f.ini";
      struct stat before {};
      if (c.fileMode) {
        ASSERT_TRUE(fixtures::WriteRawFile(file, start));
        if (c.othersFile) {
          ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        }
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(stat(file.c_str(), &before), 0);
      }
      if (c.othersFolder) {
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
      }
      if (c.folderMode) {
        ASSERT_EQ(chmod(folder.c_str(), c.folderMode), 0);
      }
      const std::vector<std::string> lines = ProfileFileSteps(
          prefix, file, "get A k none + wait + " + k.call + " + flush + flush + access write",
          [&] {
            if (c.modeAtWrite) {
              EXPECT_EQ(chmod(file.c_str(), c.modeAtWrite), 0);
            }
          });
      const char *result = c.written ? "TRUE" : "FALSE 5";  // ERROR_ACCESS_DENIED
      // The second flush: the refusal was said once.
      const std::vector<std::string> expected = {
          c.fileMode ? "1" : "none", "waiting", result, result, "TRUE", c.access};
      EXPECT_EQ(lines, expected);
      struct stat after {};
      if (c.fileMode) {
        EXPECT_EQ(fixtures::ReadRawFile(file), c.written ? k.written : start);
        ASSERT_EQ(stat(file.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, c.modeAtWrite ? c.modeAtWrite : c.fileMode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (!c.written) {
          EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
        }
      } else {
        EXPECT_EQ(stat(file.c_str(), &after) == 0, c.written) << "made by a refused write";
        if (c.written) {
          EXPECT_EQ(fixtures::ReadRawFile(file), k.made);
        }
      }
      EXPECT_EQ(TemporariesIn(folder), std::vector<std::string>());
      // The harness removes what a test leaves.
      if (c.folderMode) {
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
      }
    }
  }
}

// A caller may take a flush's TRUE for its writes being saved: a flush after a refused write
// says FALSE with the refusal's error, once, even when later writes went through (what the
// refused one would have written is not there). Other files' flushes are not concerned.
TEST(Profile, AFlushSaysAWriteWasRefusedOnce) {
  const std::string dir = fixtures::MakeTempDir("ini");
  const std::string file = dir + "/Big.ini", other = dir + "/other.ini";
  ASSERT_TRUE(fixtures::WriteRawFile(file, "[A]\r\nk=1\r\n; a file over the limit\r\n"));
  ASSERT_TRUE(fixtures::WriteRawFile(other, "[A]\r\nk=1\r\n"));
  // Any other spelling of the name is the same file.
  const std::string otherSpelling = dir + "/./BIG.INI";
  const PLATFORM_PROFILE_WRITE one = {"A", "k", "2"};
  const struct {
    const char *name;
    std::function<BOOL()> refused;
  } writes[] = {
      {"one key", [&] { return WritePrivateProfileStringA("A", "k", "2", file.c_str()); }},
      {"several as one", [&] { return PlatformWritePrivateProfileStrings(&one, 1, file.c_str()); }},
  };
  for (const auto &w : writes) {
    SCOPED_TRACE(w.name);
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
    SetProfileSizeLimit(16);  // the file is larger: never written
    SetLastError(0);
    EXPECT_FALSE(w.refused());
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_TOO_LARGE);
    SetProfileSizeLimit(64u << 20);
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, other.c_str()));
    EXPECT_TRUE(WritePrivateProfileStringA("B", "j", "3", file.c_str())) << "a later write";
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, otherSpelling.c_str()));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_TOO_LARGE);
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));
    EXPECT_EQ(GetPrivateProfileIntA("A", "k", 0, file.c_str()), 1u) << "the refused write's key";
  }
}

// A real writer, killed at random moments while it writes ten keys at a time, each round with
// one number: the file must always hold one round whole, every other line kept.
TEST(Profile, AWriterKilledAtRandomLeavesOneWholeRound) {
  std::string dir = fixtures::MakeTempDir("ini");
  std::string file = dir + "/rounds.ini";
  const std::string head = "; kept\r\n[Other]\r\nName=velmor\r\n";
  ASSERT_TRUE(fixtures::WriteRawFile(file, head));
  static const char *const kKeys[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
  std::mt19937 random(12345);
  for (int kill = 0; kill < 40; ++kill) {
    int written[2];
    ASSERT_EQ(pipe(written), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(written[0]);
      for (int round = 1;; ++round) {
        std::string value = std::to_string(round);
        PLATFORM_PROFILE_WRITE writes[10];
        for (int k = 0; k < 10; ++k) writes[k] = {"Round", kKeys[k], value.c_str()};
        if (!PlatformWritePrivateProfileStrings(writes, 10, file.c_str())) _exit(2);
        char c = 1;
        if (round == 1 && write(written[1], &c, 1) != 1) _exit(3);
      }
    }
    close(written[1]);
    // Once the writer is under way, at a random moment.
    char c = 0;
    ASSERT_EQ(read(written[0], &c, 1), 1);
    usleep(random() % 3000);
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(written[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own: " << status;
    std::string text = fixtures::ReadRawFile(file);
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text;
    UINT round = GetPrivateProfileIntA("Round", "A", 0, file.c_str());
    ASSERT_GT(round, 0u) << text;
    for (const char *key : kKeys)
      ASSERT_EQ(GetPrivateProfileIntA("Round", key, 0, file.c_str()), round) << key << "\n" << text;
  }
  // The next write clears what the killed writers left.
  EXPECT_TRUE(WritePrivateProfileStringA("Other", "Name", "velmor", file.c_str()));
  std::vector<std::string> left;
  if (DIR *d = opendir(dir.c_str())) {
    while (dirent *e = readdir(d))
      if (e->d_name[0] != '.') left.push_back(e->d_name);
    closedir(d);
  }
  EXPECT_EQ(left, std::vector<std::string>{"rounds.ini"});
}

}  // namespace
