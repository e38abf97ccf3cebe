// The path resolver on a tree of mixed case, the file calls over it, and directory search.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ini_writer.h"
#include "temp_dir.h"

namespace {

// Checks that Windows-style names reach the right file on a case-sensitive file system. Before
// each test SetUp builds a small tree of mixed-case names in a new temporary folder, and Win turns
// a path in it into the drive and backslash form. The tests pass such names to the resolver
// itself, then to the file, search and directory calls, which must find the same entries. The
// files SetUp writes hold their own path as text, so what is read back tells which of two similar
// names was opened.
class PathTree : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Root = fixtures::MakeTempDir("path");
    ASSERT_FALSE(m_Root.empty());
    // Parents come before their children, since mkdir makes one level at a time. /Twin and /twin
    // must both succeed, so a file system that ignores case stops the test here.
    for (const char *dir : {"/Data", "/Data/Textures", "/Models", "/Twin", "/twin"})
      ASSERT_EQ(mkdir((m_Root + dir).c_str(), 0755), 0);
    // Same.txt and same.txt differ only in case, to test which one wins; SAME.TXT.bak is a longer
    // name that must not count as a match for them.
    for (const char *file : {"/Data/Reglages.ini", "/Data/Textures/Road.BMP",
                             "/Data/Textures/grass.bmp", "/Data/Textures/Sky.tga",
                             "/Data/Textures/noext", "/Models/Same.txt", "/Models/same.txt",
                             "/Models/SAME.TXT.bak", "/Twin/a.txt", "/twin/b.txt"})
      ASSERT_TRUE(fixtures::WriteRawFile(m_Root + file, file));
  }

  std::string Win(const std::string &path) {  // the same path as the system writes it
    std::string out = "C:" + m_Root + path;
    for (char &c : out)
      if (c == '/') c = '\\';
    return out;
  }

  std::string m_Root;
};

TEST_F(PathTree, ResolvesWindowsNames) {
  // Two inexact matches are settled by byte order: 'S' (0x53) comes before 's' (0x73), so SAME.txt
  // gives Same.txt. The choice is made component by component and not taken back: /TWIN gives
  // /Twin, and b.txt, which is only in /twin, is then not found.
  struct {
    const char *name;
    std::string given;
    // When set, the last component may be missing, but its directory must exist.
    bool forCreate;
    bool ok;
    // Compared on failure too: the components found are spelled as on disk and the rest stays as
    // given.
    std::string expected;
  } cases[] = {
      {"exact name", m_Root + "/Data/Reglages.ini", false, true, m_Root + "/Data/Reglages.ini"},
      {"backslashes and drive prefix", Win("/Data/Reglages.ini"), false, true,
       m_Root + "/Data/Reglages.ini"},
      {"every component in another case", Win("/DATA/textures/road.bmp"), false, true,
       m_Root + "/Data/Textures/Road.BMP"},
      {"exact match first (lower)", m_Root + "/Models/same.txt", false, true,
       m_Root + "/Models/same.txt"},
      {"exact match first (capital)", m_Root + "/Models/Same.txt", false, true,
       m_Root + "/Models/Same.txt"},
      {"of two inexact matches the first in byte order", m_Root + "/Models/SAME.txt", false, true,
       m_Root + "/Models/Same.txt"},
      {"directories differing in case: byte order", m_Root + "/TWIN/a.txt", false, true,
       m_Root + "/Twin/a.txt"},
      {"a file only in the later twin is not found", m_Root + "/TWIN/b.txt", false, false,
       m_Root + "/Twin/b.txt"},
      {"dot-dot goes back a component", Win("/models/../data/./REGLAGES.INI"), false, true,
       m_Root + "/Data/Reglages.ini"},
      {"dot-dot at the root stays there", "C:\\..\\..\\tmp", false, true, "/tmp"},
      {"repeated separators", m_Root + "//Data\\\\Reglages.ini", false, true,
       m_Root + "/Data/Reglages.ini"},
      {"missing file", Win("/Data/None.ini"), false, false, m_Root + "/Data/None.ini"},
      {"missing directory keeps the rest as given", Win("/Nope/File.INI"), false, false,
       m_Root + "/Nope/File.INI"},
      {"new file keeps its case in a found directory", Win("/DATA/New.Ini"), true, true,
       m_Root + "/Data/New.Ini"},
      {"existing file found for create", Win("/data/reglages.ini"), true, true,
       m_Root + "/Data/Reglages.ini"},
      {"create needs its directory", Win("/Nope/New.ini"), true, false, m_Root + "/Nope/New.ini"},
      {"empty name", "", false, false, ""},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(PlatformResolvePath(c.given.c_str(), c.forCreate, &out), c.ok);
    EXPECT_EQ(out, c.expected);
  }
}

// Relative names give relative results: a leading dot is dropped, while a leading dot-dot stays
// because there is no component before it to take away.
TEST_F(PathTree, RelativeNamesStartAtTheCurrentDirectory) {
  char saved[4096];
  // The current directory belongs to the whole process, so it is put back at the end. The checks
  // in between are EXPECTs, which let a failed test still reach that line.
  ASSERT_NE(getcwd(saved, sizeof(saved)), nullptr);
  ASSERT_EQ(chdir((m_Root + "/Data").c_str()), 0);
  std::string out;
  EXPECT_TRUE(PlatformResolvePath(".\\textures\\SKY.TGA", false, &out));
  EXPECT_EQ(out, "Textures/Sky.tga");
  EXPECT_TRUE(PlatformResolvePath("..\\MODELS\\same.txt", false, &out));
  EXPECT_EQ(out, "../Models/same.txt");
  FILE *f = _fopen("REGLAGES.ini", "rt");
  EXPECT_NE(f, nullptr);
  if (f) fclose(f);
  ASSERT_EQ(chdir(saved), 0);
}

TEST_F(PathTree, LowLevelFilesGoThroughTheResolver) {
  int fd = _open(Win("/data/TEXTURES/road.bmp").c_str(), _O_RDONLY | _O_BINARY);
  ASSERT_GE(fd, 0);
  char buffer[64] = {0};
  EXPECT_EQ(_filelength(fd), (long)strlen("/Data/Textures/Road.BMP"));
  EXPECT_EQ(_read(fd, buffer, sizeof(buffer)), (int)strlen("/Data/Textures/Road.BMP"));
  EXPECT_STREQ(buffer, "/Data/Textures/Road.BMP");
  EXPECT_EQ(_read(fd, buffer, sizeof(buffer)), 0) << "end of file";
  // "/Data/" is 6 characters, so the next 8 bytes are the folder's name.
  EXPECT_EQ(_lseek(fd, 6, SEEK_SET), 6);
  EXPECT_EQ(_read(fd, buffer, 8), 8);
  EXPECT_EQ(std::string(buffer, 8), "Textures");
  EXPECT_EQ(_lseek(fd, -3, SEEK_END), (long)strlen("/Data/Textures/Road.BMP") - 3);
  EXPECT_EQ(_tell(fd), (long)strlen("/Data/Textures/Road.BMP") - 3);
  EXPECT_EQ(_lseek(fd, 0, 7), -1) << "unknown origin";
  EXPECT_EQ(_close(fd), 0);

  EXPECT_EQ(_open(Win("/Data/Missing.bin").c_str(), _O_RDONLY), -1);
  // A plain POSIX open for reading accepts a directory, so the refusal has to come from the layer
  // under test.
  EXPECT_EQ(_open(Win("/data/textures").c_str(), _O_RDONLY), -1) << "a directory is no file";
  EXPECT_EQ(_fopen(Win("/data/textures").c_str(), "rb"), nullptr);
  fd = _open(Win("/DATA/Out.BIN").c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY,
             _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "abc", 3), 3);
  EXPECT_EQ(_close(fd), 0);
  EXPECT_EQ(fixtures::ReadRawFile(m_Root + "/Data/Out.BIN"), "abc");

  FILE *f = _fopen(Win("/models/SAME.TXT").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char line[32] = {0};
  EXPECT_NE(fgets(line, sizeof(line), f), nullptr);
  EXPECT_STREQ(line, "/Models/Same.txt");
  fclose(f);
  EXPECT_EQ(_fopen(Win("/Nope/x").c_str(), "wb"), nullptr);
}

std::vector<std::string> Find(const std::string &pattern) {
  std::vector<std::string> names;
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(pattern.c_str(), &data);
  if (h == INVALID_HANDLE_VALUE) return names;
  do {
    names.push_back(data.cFileName);
  } while (FindNextFileA(h, &data));
  // FindNextFileA also returns FALSE on an error; this code tells a search that ran to its end.
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(h));
  return names;
}

TEST_F(PathTree, DirectorySearchMatchesPatternsWithoutCase) {
  typedef std::vector<std::string> Names;
  // The names come in byte order, so capitals precede small letters: Road.BMP before grass.bmp.
  EXPECT_EQ(Find(Win("/data/textures/*.BMP")), (Names{"Road.BMP", "grass.bmp"}));
  EXPECT_EQ(Find(Win("/Data/Textures/?ky.*")), (Names{"Sky.tga"}));
  EXPECT_EQ(Find(Win("/Data/Textures/*.*")),
            (Names{".", "..", "Road.BMP", "Sky.tga", "grass.bmp", "noext"}))
      << "*.* also takes names without a dot";
  EXPECT_EQ(Find(Win("/Data/Textures/road.bmp")), (Names{"Road.BMP"}));
  EXPECT_EQ(Find(Win("/Data/Textures/*.pcx")), Names{});
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Find(Win("/Nope/*.*")), Names{});

  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(Win("/DATA/*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  bool sawDirectory = false;
  do {
    if (std::string(data.cFileName) == "Textures") {
      sawDirectory = true;
      EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    if (std::string(data.cFileName) == "Reglages.ini") {
      EXPECT_EQ(data.nFileSizeLow, strlen("/Data/Reglages.ini"));
    }
  } while (FindNextFileA(h, &data));
  FindClose(h);
  EXPECT_TRUE(sawDirectory);
  EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
}

TEST_F(PathTree, DirectoriesAndAttributes) {
  EXPECT_TRUE(CreateDirectoryA(Win("/DATA/Shared").c_str(), nullptr));
  // A plain mkdir would make a second folder beside Shared; the name has to be looked up without
  // case first.
  EXPECT_FALSE(CreateDirectoryA(Win("/data/shared").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(GetFileAttributesA(Win("/data/SHARED").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Win("/data/none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(DeleteFileA(Win("/data/REGLAGES.INI").c_str()));
  // The second call fails because the first one removed the only file that matches.
  EXPECT_FALSE(DeleteFileA(Win("/data/REGLAGES.INI").c_str()));
}

}  // namespace
