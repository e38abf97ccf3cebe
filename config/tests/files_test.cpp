// The configuration tool's files: language sections, escaped line breaks, the shared INI
// directory, the texts' lengths, and the words for files the tool cannot use.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "ConfigFiles.h"
#include "config_ini_writer.h"
#include "ini_writer.h"

// Checks the functions that find, read and word the configuration tool's files, mostly by running
// tables of cases against real INI files in the working folder. VELMOR.INI gives the shared
// directory, KVL.INI the language code, and CVELMOR.INI the texts of one language section. Those
// names are reused from test to test, so a test writes or deletes such a file just before reading
// it back. The last test joins the parts: texts read for a section go into SaveFaultText with a
// file name and error numbers, and the whole sentence is compared.
TEST(ConfigFiles, LanguageSections) {
  const struct {
    const char *code, *section;
  } cases[] = {
      {"FR", "French"}, {"fr", "French"}, {"GB", "English"}, {"De", "German"},
      {"es", "Spanish"}, {"IT", "Italian"}, {"us", "American"}, {"NL", "NL"}, {"nl", "nl"},
      {"", ""}, {"FRA", "FRA"},
  };
  // Known codes match in either letter case, while anything else comes back unchanged: "nl" stays
  // "nl", and "FRA" is not cut down to "FR".
  for (const auto &c : cases) EXPECT_EQ(LanguageSection(c.code), c.section) << c.code;
}

// A backslash followed by n becomes line feed plus carriage return, in that order. Only that pair
// is touched, so a lone backslash at the end or a \t pair stays. In the double backslash case the
// first backslash is kept and the second pairs with the n.
TEST(ConfigFiles, EscapedLineBreaks) {
  const struct {
    const char *name, *text, *shown;
  } cases[] = {
      {"pair between words", "one\\ntwo", "one\n\rtwo"},
      {"pairs in a row", "\\n\\n", "\n\r\n\r"},
      {"backslash at the end", "end\\", "end\\"},
      {"other escapes stay", "a\\tb\\\\c", "a\\tb\\\\c"},
      {"double backslash before n", "a\\\\nb", "a\\\n\rb"},
      {"plain", "nothing", "nothing"},
  };
  for (const auto &c : cases) {
    std::string shown = UnescapeLineBreaks(c.text);
    EXPECT_EQ(shown, c.shown) << c.name;
    // Two characters replace two, so the length never changes.
    EXPECT_EQ(shown.size(), strlen(c.text)) << c.name;
  }
}

TEST(ConfigFiles, SharedDirectory) {
  const struct {
    std::vector<std::string> lines;
    const char *iniDir;
  } cases[] = {
      {{}, ".\\"},
      {{"[General]", "IniDir=C:\\Shared\\"}, "C:\\Shared\\"},
      {{"[General]", "IniDir=C:\\Shared"}, "C:\\Shared\\"},
      {{"[General]", "IniDir="}, "\\"},
      {{"[general]", "inidir = \"D:\\Kvl\" "}, "D:\\Kvl\\"},
  };
  for (const auto &c : cases) {
    // An empty list stands for no settings file at all, so one left by an earlier run must go; the
    // expected directory is then the current one.
    if (c.lines.empty())
      unlink("VELMOR.INI");
    else
      ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", c.lines));
    rkConfigPaths paths = ReadConfigPaths();
    // A backslash is added only where the value does not end in one. An empty IniDir is therefore
    // "\", the root, and differs from a missing file, which gives ".\". Section and key match in
    // any letter case, and blanks and quotes around the value are dropped.
    EXPECT_EQ(paths.iniDir, c.iniDir);
    EXPECT_EQ(paths.launcherIni, std::string(c.iniDir) + "KVL.INI");
    EXPECT_EQ(paths.displayFile, std::string(c.iniDir) + "VELMOR.C3D");
  }
  // The value is cut to 255 characters before the backslash is added, so the result has 256.
  std::string longDir(400, 'a');
  ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", {"[General]", "IniDir=" + longDir}));
  EXPECT_EQ(ReadConfigPaths().iniDir, std::string(255, 'a') + "\\");
}

TEST(ConfigFiles, TextsLanguageCodeAndLengths) {
  ASSERT_TRUE(fixtures::WriteLauncherLanguage(".", "fr"));
  EXPECT_EQ(ReadLanguageCode(".\\KVL.INI"), "fr");
  // Without a launcher file the code falls back to GB.
  EXPECT_EQ(ReadLanguageCode(".\\NONE.INI"), "GB");
  // The language value is cut too: 31 of its 40 characters remain.
  ASSERT_TRUE(fixtures::WriteIniFile("KVL.INI", {"[General]", "Language=" + std::string(40, 'L')}));
  EXPECT_EQ(ReadLanguageCode(".\\KVL.INI"), std::string(31, 'L'));

  fixtures::ToolTextSection french = fixtures::TaggedToolTexts("French", "FR:");
  french.texts.push_back({"Colors", std::string(40, 'c')});  // the first key counts
  ASSERT_TRUE(fixtures::WriteToolTexts("CVELMOR.INI", {french}));
  rkConfigTexts t = ReadConfigTexts("French");
  EXPECT_EQ(t.title, "FR:Title");
  EXPECT_EQ(t.cards, "FR:3DCards");
  EXPECT_EQ(t.detMini, "FR:DetMini");
  EXPECT_EQ(t.colors, "FR:Colors");

  // Each value is longer than its text's limit, and the limits differ: 31 characters for Colors,
  // 255 for Title and 1023 for Warning3D. SaveOK is left out on purpose, to be checked as a
  // missing key.
  fixtures::ToolTextSection longTexts = {"English",
                                         {{"Colors", std::string(40, 'c')},
                                          {"Title", std::string(300, 't')},
                                          {"Warning3D", std::string(1100, 'w')}}};
  ASSERT_TRUE(fixtures::WriteToolTexts("CVELMOR.INI", {longTexts}));
  t = ReadConfigTexts("English");
  EXPECT_EQ(t.colors, std::string(31, 'c'));
  EXPECT_EQ(t.title, std::string(255, 't'));
  EXPECT_EQ(t.warning3D, std::string(1023, 'w'));
  EXPECT_EQ(t.saveOK, "") << "missing texts are empty";

  // With the file gone, reading still succeeds and leaves these texts empty.
  unlink("CVELMOR.INI");
  t = ReadConfigTexts("English");
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.warnDX, "");
}

namespace {

std::string WorkingFolder() {
  char cwd[4096];
  // The result is copied into the string before the local buffer ends; a failed getcwd gives an
  // empty string.
  return getcwd(cwd, sizeof cwd) ? cwd : "";
}

}  // namespace

// Names in the tool's words are whole, from the root, with the letter case found on disk.
TEST(ConfigFiles, FullNamesAreResolvedFromTheRoot) {
  const std::string here = WorkingFolder();
  ASSERT_FALSE(here.empty());
  // A folder left by an earlier run is fine, hence EEXIST passes.
  ASSERT_TRUE(mkdir("Shared", 0755) == 0 || errno == EEXIST);
  // The mixed case on disk matters: the cases ask for SHARED\VELMOR.INI and must get
  // Shared/Velmor.ini back.
  ASSERT_TRUE(fixtures::WriteIniFile("Shared/Velmor.ini", {"[General]"}));
  // Cuts the last component, so "/a/b" gives "/a". For a folder directly under the root this is
  // empty, and adding "/KVL.INI" still gives the right name.
  const std::string parent = here.substr(0, here.rfind('/'));
  const struct {
    const char *name;
    std::string full;
  } cases[] = {
      {".\\SHARED\\VELMOR.INI", here + "/Shared/Velmor.ini"},
      {"shared\\VELMOR.C3D", here + "/Shared/VELMOR.C3D"},  // a new file keeps its case
      {".\\Missing\\Folder\\VELMOR.C3D", here + "/Missing/Folder/VELMOR.C3D"},
      {"Shared\\..\\KVL.INI", here + "/KVL.INI"},
      {"..\\KVL.INI", parent + "/KVL.INI"},
      {"C:\\Velmor\\ini\\VELMOR.C3D", "/Velmor/ini/VELMOR.C3D"},
  };
  // Names need not exist: missing folders are kept as written, ".." removes the folder before it,
  // and a drive letter is dropped so that the rest starts at the root.
  for (const auto &c : cases) EXPECT_EQ(FullFileName(c.name), c.full) << c.name;
}

// What a refused Save says, by what keeps the user from the file: the texts file's words where
// it has them, else the tool's own in the section's language (English for one it has none
// for), with the full name, the folder and the system's words for the cause put in.
TEST(ConfigFiles, SaveFaultsAreSaidWithTheFullNameTheCauseAndTheCure) {
  const std::string here = WorkingFolder();
  ASSERT_TRUE(mkdir("ini", 0755) == 0 || errno == EEXIST);
  // The tool is given the relative name with backslashes, but its messages must show the resolved
  // one.
  const std::string file = ".\\ini\\VELMOR.C3D", full = here + "/ini/VELMOR.C3D";
  // %1 is the full name, %2 the cause and %3 the folder. Other percent signs, as in %4, 100% and a
  // final %, must come through untouched. The empty SaveUnreadable counts as absent, and as the
  // tool has no NL words the English ones are used.
  fixtures::ToolTextSection own = {
      "NL", {{"SaveUnwritable", "NL:%1|%2|%3|%4|100%|%"}, {"SaveUnreadable", ""}}};
  ASSERT_TRUE(fixtures::WriteToolTexts(
      "CVELMOR.INI", {fixtures::TaggedToolTexts("English", "GB:"),
                      fixtures::TaggedToolTexts("French", "FR:"), own}));
  const std::string englishCure =
      ": let the user who runs the game read and write it, then save again.";
  // The literal is split after \xe9 because a hex escape takes every hex digit that follows, and
  // the c of "crire" is one.
  const std::string frenchCure =
      " : permettez \xe0 l'utilisateur qui lance le jeu de le lire et de l'\xe9" "crire, puis "
      "enregistrez \xe0 nouveau.";
  // A read error selects the "cannot be read" words, a write error the "may not be written" ones,
  // or the folder's when folderFault is set. With both errors 0 there is no cause to quote, so the
  // text asks the user to check the folder instead.
  const struct {
    const char *section;
    int readError, writeError;
    bool folderFault;
    std::string says;
  } cases[] = {
      {"English", EACCES, 0, false,
       "The configuration is not saved: the display configuration file " + full +
           " cannot be read (Permission denied)" + englishCure},
      {"English", 0, EROFS, false,
       "The configuration is not saved: the display configuration file " + full +
           " may not be written (Read-only file system)" + englishCure},
      {"English", 0, EACCES, true,
       "The configuration is not saved in " + full + ": its folder " + here +
           "/ini does not let the user who runs the game make a file there (Permission "
           "denied): let that user write in that folder, then save again."},
      {"English", 0, 0, false,
       "The configuration is not saved: " + full + " could not be written: check that its "
           "folder " + here + "/ini is there and that the user who runs the game may write in "
           "it, then save again."},
      {"French", EACCES, 0, false,
       "La configuration n'est pas enregistr\xe9" "e : le fichier de configuration d'affichage " +
           full + " ne peut pas \xeatre lu (Permission denied)" + frenchCure},
      {"French", 0, EPERM, false,
       "La configuration n'est pas enregistr\xe9" "e : le fichier de configuration d'affichage " +
           full + " ne peut pas \xeatre \xe9" "crit (Operation not permitted)" + frenchCure},
      {"french", 0, EACCES, true,
       "La configuration n'est pas enregistr\xe9" "e dans " + full + " : son dossier " + here +
           "/ini ne permet pas \xe0 l'utilisateur qui lance le jeu d'y cr\xe9" "er un fichier "
           "(Permission denied) : permettez \xe0 cet utilisateur d'\xe9" "crire dans ce "
           "dossier, puis enregistrez \xe0 nouveau."},
      {"French", 0, 0, false,
       "La configuration n'est pas enregistr\xe9" "e : " + full + " n'a pas pu \xeatre \xe9"
           "crit : v\xe9rifiez que son dossier " + here + "/ini existe et que l'utilisateur qui "
           "lance le jeu peut y \xe9" "crire, puis enregistrez \xe0 nouveau."},
      // The texts file's own words; an empty text is no words.
      {"NL", 0, EACCES, false, "NL:" + full + "|Permission denied|" + here + "/ini|%4|100%|%"},
      {"NL", EACCES, 0, false,
       "The configuration is not saved: the display configuration file " + full +
           " cannot be read (Permission denied)" + englishCure},
  };
  for (const auto &c : cases) {
    // Several rows share a section, so the trace adds the error numbers to tell them apart.
    SCOPED_TRACE(std::string(c.section) + " " + std::to_string(c.readError) + " " +
                 std::to_string(c.writeError) + (c.folderFault ? " folder" : ""));
    rkConfigTexts texts = ReadConfigTexts(c.section);
    EXPECT_EQ(SaveFaultText(texts, file, c.readError, c.writeError, c.folderFault), c.says);
  }
  // Each language the tool ships has its own words.
  EXPECT_EQ(ReadConfigTexts("German").faults[CONFIG_FAULT_SAVE_UNWRITABLE].rfind(
                "Die Einstellungen sind nicht gespeichert: ", 0),
            0u);
  // Searching backwards from position 0 can match only at the start, so 0 means the text begins
  // with these words. CVELMOR.INI has no Spanish section here, so they are the tool's own.
  EXPECT_EQ(ReadConfigTexts("Spanish").faults[CONFIG_FAULT_SAVE_UNWRITABLE].rfind(
                "La configuraci\xf3n no est\xe1 guardada: ", 0),
            0u);
  EXPECT_EQ(ReadConfigTexts("Italian").faults[CONFIG_FAULT_SAVE_UNWRITABLE].rfind(
                "La configurazione non \xe8 salvata: ", 0),
            0u);
}
