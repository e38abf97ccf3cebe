// The game on the generated world under the launcher, headless.
#include "world_run.h"

#ifndef VELMOR_TEST_TIME_FACTOR
#define VELMOR_TEST_TIME_FACTOR 1  // how many times slower than a plain build this build runs
#endif

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "host/png.h"
#include "ini_writer.h"
#include "windows.h"

// Builds a play folder, turns the options and scripted events into one launcher command, runs it
// in a child shell and reads back what it left. Prepare has to come first, since it sets the m_Dir
// on which the later paths are built. The setters edit files in that folder at once, while Click
// and Quit only fill m_Input, which reaches the disk when Run calls WriteInput. Run watches the
// state file until the child ends, then Collect loads the log and the frame paths. Frame and Audio
// decode from disk at each call, so the folder must outlast them.
int WorldFrame::Colours(int x0, int y0, int x1, int y1, int limit) const {
  std::set<uint32_t> seen;
  // The rectangle excludes x1 and y1 and is clipped first, or At's 0 for outside pixels could
  // count as a colour.
  for (int y = std::max(0, y0); y < std::min(y1, m_Height); ++y)
    for (int x = std::max(0, x0); x < std::min(x1, m_Width); ++x) {
      seen.insert(At(x, y));
      if ((int)seen.size() >= limit) return limit;
    }
  return (int)seen.size();
}

bool WorldRun::Prepare(const std::string &dir) {
  m_Dir = dir;
  while (m_Dir.size() > 1 && m_Dir.back() == '/') m_Dir.pop_back();
  struct stat info;
  if (stat(VELMOR_WORLD_DIR "/Velmor.ini", &info) != 0) return false;
  // The "/." copies the world's contents, not the folder itself, and the && chain makes any failed
  // step fail Prepare.
  std::string copy = "mkdir -p '" + m_Dir + "' && cp -r '" VELMOR_WORLD_DIR "/.' '" + m_Dir +
                     "/' && mkdir -p '" + m_Dir + "/run' '" + m_Dir + "/frames'";
  return system(copy.c_str()) == 0;
}

void WorldRun::Click(int start, int x, int y) {
  for (const std::string &line : ClickInput(start, x, y, m_StepMs)) m_Input.push_back(line);
}

void WorldRun::Quit(int start, double scale) {
  // With start 500 and a 10 ms step, the door gets 500, 510 and 520, the answer 600, 610 and 620.
  for (const std::string &line : QuitInput(start, scale, m_StepMs)) m_Input.push_back(line);
}

void WorldRun::Write(const std::string &file, const std::string &section, const std::string &key,
                     const std::string &value) {
  WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(),
                             (m_Dir + "/" + file).c_str());
}

void WorldRun::SetGeneral(const std::string &key, const std::string &value) {
  Write("Velmor.ini", "General", key, value);
}
void WorldRun::SetDisplay(const std::string &key, const std::string &value) {
  Write("ini/VELMOR.C3D", "Config", key, value);
}
void WorldRun::SetState(const std::string &key, const std::string &value) {
  // An existing folder only makes mkdir fail, which is harmless here.
  mkdir((m_Dir + "/shared").c_str(), 0777);
  Write("shared/VELMOR.PHO", "DEV", key, value);
}

std::string WorldRun::Command() const {
  // An empty VELMOR_CLOCK is the real clock, also when the caller's environment sets one.
  std::string env = "VELMOR_HOST=" + m_Host + " VELMOR_CLOCK=" +
                    (m_RealClock ? std::string() : "step:" + std::to_string(m_StepMs)) +
                    " VELMOR_INPUT='" + m_Dir + "/input.txt' VELMOR_FRAMES='" + m_Dir +
                    "/frames:" + std::to_string(m_FrameEvery) + "' XDG_RUNTIME_DIR='" + m_Dir +
                    "/run'";
  if (m_CaptureAudio) env += " VELMOR_AUDIO_CAPTURE='" + m_Dir + "/audio.wav'";
  // At the limit timeout sends SIGTERM, and SIGKILL 5 s later; 120 s with a factor of 3 allows 360
  // s.
  std::string command = "cd '" + m_Dir + "' && " + env + " " + m_Prefix + "timeout -k 5 " +
                        std::to_string(m_TimeoutSeconds * VELMOR_TEST_TIME_FACTOR) +
                        " " LAUNCHER_PATH " --game " VELMOR_PATH
                        " --ini-dir '" + m_Dir + "/ini' --game-dir '" + m_Dir +
                        "' --shared-dir '" + m_Dir + "/" + m_SharedDir + "' --sessions " +
                        std::to_string(m_Sessions) + " > '" + m_Dir + "/run.out' 2>&1";
  return command;
}

bool WorldRun::WriteInput() const {
  return fixtures::WriteIniFile(m_Dir + "/input.txt", m_Input, fixtures::LineEnd::Lf);
}

int WorldRun::Run() {
  if (!WriteInput()) return -1;
  const std::string command = Command();
  // The state file is watched while the game runs: each session's results can be read even
  // when a later session writes them again.
  m_StateVersions.clear();
  const std::string state = m_Dir + "/" + m_SharedDir + "/VELMOR.PHO";
  auto look = [&]() {
    std::string now = fixtures::ReadRawFile(state);
    // Only the latest version is compared, so a state going A, B, A is kept three times.
    if (now.empty() || (!m_StateVersions.empty() && m_StateVersions.back() == now)) return;
    // The size before the push is the new index, which keeps file StateVersion(i) matched to
    // m_StateVersions[i].
    fixtures::WriteRawFile(m_Dir + "/" + StateVersion(m_StateVersions.size()), now);
    m_StateVersions.push_back(now);
  };
  // Stays -1 when the fork fails; that does not read as a normal exit, so Run returns -1.
  int status = -1;
  pid_t child = StartShell(command);
  while (child > 0) {
    look();
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child || done < 0) break;
    usleep(2000);
  }
  // Catches a state written between the last look and the child's end.
  look();
  Collect();
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void WorldRun::Collect() {
  m_Output = fixtures::ReadRawFile(m_Dir + "/run.out");
  m_Frames.clear();
  if (DIR *folder = opendir((m_Dir + "/frames").c_str())) {
    while (dirent *entry = readdir(folder))
      if (strstr(entry->d_name, ".png") != nullptr) m_Frames.push_back(m_Dir + "/frames/" + entry->d_name);
    closedir(folder);
  }
  // readdir promises no order, so presentation order rests on the file names sorting that way.
  std::sort(m_Frames.begin(), m_Frames.end());
}

WorldFrame WorldRun::Frame(size_t index) const {
  WorldFrame frame;
  // FrameCount() - 1 of an empty run wraps to a huge index and gives an empty frame here.
  if (index >= m_Frames.size() ||
      !vhost::ReadPng(m_Frames[index].c_str(), &frame.m_Pixels, &frame.m_Width, &frame.m_Height)) {
    frame.m_Width = frame.m_Height = 0;
    frame.m_Pixels.clear();
  }
  return frame;
}

namespace {

// The chunk of a RIFF WAVE file; empty when missing.
std::string Chunk(const std::string &wav, const char *id) {
  // Skips "RIFF", the file size and "WAVE", 4 bytes each.
  size_t at = 12;
  while (at + 8 <= wav.size()) {
    uint32_t size = (uint8_t)wav[at + 4] | (uint8_t)wav[at + 5] << 8 | (uint8_t)wav[at + 6] << 16 |
                    (uint32_t)(uint8_t)wav[at + 7] << 24;
    // A size larger than the file is cut to the bytes present.
    size_t end = std::min(wav.size(), at + 8 + (size_t)size);
    if (wav.compare(at, 4, id) == 0) return wav.substr(at + 8, end - at - 8);
    // Chunks are padded to even length: 5 bytes at offset 12 put the next chunk at 26.
    at = at + 8 + size + (size & 1);
  }
  return std::string();
}

}  // namespace

std::vector<int16_t> WorldRun::Audio() const {
  std::string data = Chunk(fixtures::ReadRawFile(m_Dir + "/audio.wav"), "data");
  // An odd last byte is dropped: 7 bytes give 3 samples.
  std::vector<int16_t> samples(data.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = (int16_t)((uint8_t)data[2 * i] | (uint8_t)data[2 * i + 1] << 8);
  return samples;
}

int WorldRun::AudioChannels() const {
  std::string format = Chunk(fixtures::ReadRawFile(m_Dir + "/audio.wav"), "fmt ");
  // The channel count follows the 2-byte format tag; its low byte is enough up to 255.
  return format.size() >= 4 ? (uint8_t)format[2] : 0;
}

std::string WorldRun::Read(const std::string &file, const std::string &section,
                           const std::string &key) const {
  char value[1024];
  // A missing key reads as "(none)", which tells it from a key that is there but empty.
  GetPrivateProfileStringA(section.c_str(), key.c_str(), "(none)", value, sizeof value,
                           (m_Dir + "/" + file).c_str());
  return value;
}
