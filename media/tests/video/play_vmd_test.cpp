// play-vmd end to end on the headless host: one presented picture per frame of the clip, and
// clean failures for what it cannot play.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "vmd_test_util.h"

namespace {

// Runs the player through the shell and returns its exit code, or -1 when the shell did not exit
// normally. `arguments` is inserted as it stands, so callers put their own quotes around paths.
int RunPlayer(const std::string &arguments, const std::string &frames) {
  const std::string command = "VELMOR_HOST=headless VELMOR_CLOCK=step:66 VELMOR_FRAMES='" +
                              frames + "' '" PLAY_VMD "' " + arguments + " 2>/dev/null";
  const int status = system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A folder that cannot be opened gives an empty list, the same as an empty folder. Skipping names
// with a leading dot also drops "." and "..".
std::vector<std::string> Files(const std::string &folder) {
  std::vector<std::string> names;
  if (DIR *dir = opendir(folder.c_str())) {
    while (dirent *e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  return names;
}

TEST(PlayVmd, PresentsEveryFrameHeadless) {
  const std::vector<VmdPicture> pics = TestSequence(40, 30, 2, 6);
  const std::string clip = WriteClip(
      "play.vmd", VmdClipFromPictures(VMD_FLAG_15BIT, 8, 4, pics, VmdEncoding{1, true, true}));
  const std::string frames = TestFolder() + "frames";
  mkdir(frames.c_str(), 0755);
  EXPECT_EQ(RunPlayer("'" + clip + "' --fps 15", frames), 0);
  EXPECT_EQ(Files(frames).size(), pics.size());
}

// Exit code 1 stands for a clip that cannot be opened or read, 2 for a call without arguments. In
// all three runs no picture may be written.
TEST(PlayVmd, RefusesWhatItCannotPlay) {
  const std::string frames = TestFolder() + "no_frames";
  EXPECT_EQ(RunPlayer("'" + TestFolder() + "absent.vmd'", frames), 1);
  EXPECT_EQ(RunPlayer("'" + WriteBytes("bad.vmd", {'2', 'D', 'M', 'V'}) + "'", frames), 1);
  EXPECT_EQ(RunPlayer("", frames), 2);
  EXPECT_TRUE(Files(frames).empty());
}

}  // namespace
