// The cvelmor program itself on the headless host: without a user its dialog is described on
// standard output and cancelled.
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "ToolHarness.h"
#include "ini_writer.h"

TEST(ConfigProgram, HeadlessRunDescribesTheDialogAndSavesNothing) {
  configtest::WriteStandardTexts();
  std::string command = "VELMOR_HOST=headless '" CVELMOR_PROGRAM "' > program.out 2> program.err";
  int status = system(command.c_str());
  std::string out = fixtures::ReadRawFile("program.out");
  EXPECT_EQ(status, 0) << fixtures::ReadRawFile("program.err");
  EXPECT_NE(out.find("dialog \"GB:Title\""), std::string::npos) << out;
  EXPECT_NE(out.find("* \"Quon 3D Accelerator ( quon3d )\""), std::string::npos) << out;
  EXPECT_NE(out.find("* \"640 * 480 (65535 GB:Colors)\""), std::string::npos) << out;
  EXPECT_NE(out.find("1009 button \"&Quitter\" disabled"), std::string::npos) << out;
  EXPECT_EQ(fixtures::ReadRawFile("VELMOR.C3D"), "");
}
