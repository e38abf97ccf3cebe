// Profile files: reads, writes and the write interrupted at every stage.
#include <gtest/gtest.h>
#include <windows.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ini_writer.h"
#include "temp_dir.h"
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
      {"key of another section is not taken", "[S]\r\n[T]\r\nk=t\r\n", "S", "k", "none", "none"},
      {"keys before any section belong to none", "k=0\r\n[S]\r\n", "S", "k", "none", "none"},
      {"binary junk before the section", B("\x00\xff\xfe\x01junk\x00\r\n[S]\r\nk=v\r\n"),
       "S", "k", "", "v"},
      {"binary junk in another value", B("[S]\r\nj=\x00\x01\x02\r\nk=v\r\n"), "S",
       "k", "", "v"},
      {"an unclosed section header", "[S\r\nk=v\r\n", "S", "k", "", "v"},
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

}  // namespace
