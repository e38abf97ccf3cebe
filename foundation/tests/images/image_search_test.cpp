// The engine's image search paths over real directories: what is listed, in which order, in
// which form, and when a directory counts as listed already.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "QuonImageSearch.h"
#include "image_test_support.h"
#include "rkImportExport.h"
#include "rkList.h"
#include "rkString.h"

namespace {

// Changes ASCII letters only, whatever the locale, and works on its own copy of the text.
std::string Upper(std::string text) {
  for (char &c : text)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return text;
}

// The drive form of a directory: "C:" and the path with backslashes.
std::string DriveForm(const std::string &path) {
  // Expects an absolute path and keeps its letter case: "/tmp/x" becomes "C:\tmp\x".
  std::string text = "C:" + path;
  for (char &c : text)
    if (c == '/') c = '\\';
  return text;
}

// Each test runs inside its own scratch directory, because relative search paths start from the
// working directory. Both that directory and the loader behind GetImportExport belong to the whole
// process, so they have to be put back or emptied between tests.
class ImageSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    m_Previous = buffer;
    ASSERT_EQ(chdir(m_Dir.Path().c_str()), 0);
    // Asked again after the change, since the system may name the directory differently from
    // m_Dir, for example through a symbolic link. Expected entries are built from this answer.
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    m_Here = buffer;
    fixtures::Bytes bmp =
        fixtures::WriteBmp(fixtures::Gradient(2, 2, 0x20, 1, 1, 0xFFFFFF), fixtures::BmpOptions());
    // All the files hold the same BMP bytes, even b.tga and notes.txt, so listing can depend on
    // names alone. The file in sub shows whether subdirectories are searched.
    for (const char *name : {"Textures/b.tga", "Textures/a.bmp", "Textures/C.BMP",
                             "Textures/sub/d.bmp", "Textures/notes.txt", "TexLight/e.bmp",
                             "f.bmp"})
      m_Dir.Write(name, bmp);
    // The loader may not exist before the first search path is added; when it does, its list may
    // still hold entries of an earlier test.
    if (GetImportExport() != nullptr) GetImportExport()->m_ImagesFiles->RemoveAll();
  }
  // Runs before m_Dir is destroyed, so the process has left the directory by then.
  void TearDown() override { EXPECT_EQ(chdir(m_Previous.c_str()), 0); }

  // Copies the texts in list order, so the result stays valid after RemoveAll.
  std::vector<std::string> Listed() const {
    std::vector<std::string> texts;
    rkImportExport *loader = GetImportExport();
    if (loader == nullptr) return texts;
    for (rkListNode *node = loader->m_ImagesFiles->m_Head; node; node = node->m_Next)
      texts.push_back(static_cast<rkString *>(node->m_Object)->GetString());
    return texts;
  }
  // Gives the form in which the engine lists a file: drive, backslashes and upper case throughout.
  std::string Entry(const std::string &relative) const {
    return Upper(DriveForm(m_Here + "/" + relative));
  }

  ScratchDirectory m_Dir;
  std::string m_Previous, m_Here;
};

TEST_F(ImageSearch, ListsBmpThenTgaOfTheDirectoryOnly) {
  QuonAddImageSearchPath("Textures");
  rkImportExport *loader = GetImportExport();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(GetImportExport(), loader);
  EXPECT_STREQ(loader->m_Name, "IMAGELOADER");
  EXPECT_STREQ(loader->m_ImagesFiles->m_Name, "ImagesFiles");
  EXPECT_STREQ(loader->m_SoundsFiles->m_Name, "SoundsFiles");
  EXPECT_EQ(loader->m_SoundsFiles->m_Count, 0u);
  // Within a type, the order the platform gives: byte order of the names on disk.
  const std::vector<std::string> expected = {Entry("Textures/C.BMP"), Entry("Textures/a.bmp"),
                                             Entry("Textures/b.tga")};
  EXPECT_EQ(Listed(), expected);

  // The listed names load by bare name, whatever their letter case on disk.
  rkBitmap *out = nullptr;
  ASSERT_EQ(loader->LoadImage("c.bmp", &out, 1), RK_OK);
  std::unique_ptr<rkBitmap> owned(out);
  EXPECT_EQ(out->GetPixel24(0, 0), 0x20u);
}

TEST_F(ImageSearch, PathForms) {
  struct Case {
    const char *name;
    std::string path;
    std::vector<std::string> listed;
  };
  // Each path is tried on an empty list and must give exactly these entries in this order. The
  // substr(2) takes the "C:" off, which leaves a path that starts with a backslash.
  const std::vector<Case> cases = {
      {"file_type_at_the_end", "TEXTURES\\*.TGA", {Entry("Textures/b.tga")}},
      {"file_type_with_pattern", "Textures\\?.bmp", {Entry("Textures/C.BMP"), Entry("Textures/a.bmp")}},
      {"dot_is_the_current_directory", ".", {Entry("f.bmp")}},
      {"star_is_the_current_directory", "*", {Entry("f.bmp")}},
      {"drive_relative", "c:TexLight", {Entry("TexLight/e.bmp")}},
      {"drive_absolute", DriveForm(m_Here + "/texlight"), {Entry("TexLight/e.bmp")}},
      {"rooted_backslashes", DriveForm(m_Here + "\\TexLight").substr(2), {Entry("TexLight/e.bmp")}},
      {"slashes", m_Here + "/TexLight/", {Entry("TexLight/e.bmp")}},
      {"missing_directory", "Nowhere", {}},
      {"empty_directory_match", "Textures\\*.PCX", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QuonAddImageSearchPath(c.path.c_str());
    EXPECT_EQ(Listed(), c.listed);
    // Entries left here would show up in the next case, and could make its directory count as
    // listed already.
    GetImportExport()->m_ImagesFiles->RemoveAll();
  }
}

TEST_F(ImageSearch, ADirectoryIsListedOnceByItsWholeName) {
  // Entries are stored in upper case, so only a path given in upper case matches them. "Textures"
  // does not, and its three files are listed a second time, which makes six.
  const std::string upperTextures = Upper(DriveForm(m_Here + "/Textures"));
  QuonAddImageSearchPath(upperTextures.c_str());
  const size_t once = Listed().size();
  ASSERT_EQ(once, 3u);
  QuonAddImageSearchPath(upperTextures.c_str());
  EXPECT_EQ(Listed().size(), once) << "the upper-cased entries show it is listed";
  QuonAddImageSearchPath("Textures");
  EXPECT_EQ(Listed().size(), 2 * once) << "the comparison keeps letter case";

  // A directory whose name begins another's is not taken for it.
  GetImportExport()->m_ImagesFiles->RemoveAll();
  QuonAddImageSearchPath(Upper(DriveForm(m_Here + "/TexLight")).c_str());
  // TEX is the beginning of TEXLIGHT, so comparing beginnings alone would take it for listed.
  // Adding it while it is missing must leave no trace either, since the same path has to list
  // g.bmp once the directory exists.
  QuonAddImageSearchPath(Upper(DriveForm(m_Here + "/Tex")).c_str());  // does not exist
  mkdir((m_Here + "/Tex").c_str(), 0700);
  m_Dir.Write("Tex/g.bmp", fixtures::WriteBmp(fixtures::Gradient(1, 1, 0, 0, 0, 1), fixtures::BmpOptions()));
  QuonAddImageSearchPath(Upper(DriveForm(m_Here + "/Tex")).c_str());
  const std::vector<std::string> expected = {Entry("TexLight/e.bmp"), Entry("Tex/g.bmp")};
  EXPECT_EQ(Listed(), expected);
}

}  // namespace
