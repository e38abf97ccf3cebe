// Writes the seed corpus of the profile functions' fuzz target into the folder given.
#include <string>

#include "ini_writer.h"

int main(int argc, char **argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  static const char kJunk[] = "\0[S\xff]\r\nk\x01=\r\n[";
  bool ok = fixtures::WriteIniFile(dir + "/crlf.ini", {"[General]", "Width=640", "; c", "Name = \"x\""}) &&
            fixtures::WriteIniFile(dir + "/lf.ini", {"[DEV]", "Lieu=7", "[S]", "k=1", "k=2"},
                                   fixtures::LineEnd::Lf, false) &&
            fixtures::WriteRawFile(dir + "/junk.ini", std::string(kJunk, sizeof(kJunk) - 1)) &&
            fixtures::WriteRawFile(dir + "/mark.ini", "\xEF\xBB\xBF[General]\r\nWidth=640\r\n");
  return ok ? 0 : 1;
}
