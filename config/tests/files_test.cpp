// The configuration tool's files: language sections, escaped line breaks, the shared INI
// directory and the texts' lengths.
#include <gtest/gtest.h>

#include "ConfigFiles.h"
#include "config_ini_writer.h"
#include "ini_writer.h"

TEST(ConfigFiles, LanguageSections) {
  const struct {
    const char *code, *section;
  } cases[] = {
      {"FR", "French"}, {"fr", "French"}, {"GB", "English"}, {"De", "German"},
      {"es", "Spanish"}, {"IT", "Italian"}, {"us", "American"}, {"NL", "NL"}, {"nl", "nl"},
      {"", ""}, {"FRA", "FRA"},
  };
  for (const auto &c : cases) EXPECT_EQ(LanguageSection(c.code), c.section) << c.code;
}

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
    if (c.lines.empty())
      unlink("VELMOR.INI");
    else
      ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", c.lines));
    rkConfigPaths paths = ReadConfigPaths();
    EXPECT_EQ(paths.iniDir, c.iniDir);
    EXPECT_EQ(paths.launcherIni, std::string(c.iniDir) + "KVL.INI");
    EXPECT_EQ(paths.displayFile, std::string(c.iniDir) + "VELMOR.C3D");
  }
  std::string longDir(400, 'a');
  ASSERT_TRUE(fixtures::WriteIniFile("VELMOR.INI", {"[General]", "IniDir=" + longDir}));
  EXPECT_EQ(ReadConfigPaths().iniDir, std::string(255, 'a') + "\\");
}

TEST(ConfigFiles, TextsLanguageCodeAndLengths) {
  ASSERT_TRUE(fixtures::WriteLauncherLanguage(".", "fr"));
  EXPECT_EQ(ReadLanguageCode(".\\KVL.INI"), "fr");
  EXPECT_EQ(ReadLanguageCode(".\\NONE.INI"), "GB");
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

  unlink("CVELMOR.INI");
  t = ReadConfigTexts("English");
  EXPECT_EQ(t.title, "");
  EXPECT_EQ(t.warnDX, "");
}
