// The whole game played through on the generated world under the launcher, headless, in two
// sessions: what each step must show is checked in the frames at their times, in the voice
// lines of the captured sound and in the shared state file's versions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "circuit_track.h"
#include "game_test_dir.h"
#include "ini_writer.h"
#include "windows.h"
#include "world_run.h"
#include "world_script.h"

namespace {

// --- voice lines in the captured sound

// The samples of a 16-bit mono sound file of the world (uncompressed, as the demo world writes
// its lines); empty when it is not one.
std::vector<int16_t> ReadLine(const std::string &path) {
  const std::string bytes = fixtures::ReadRawFile(path);
  auto word = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(uint8_t(bytes[at + i])) << (8 * i);
    return v;
  };
  std::vector<int16_t> samples;
  if (bytes.size() < 48 || bytes.compare(0, 3, "S8B") != 0 || word(44) != 0 || word(24) != 16 ||
      word(28) != 1)
    return samples;
  for (size_t i = word(8); i + 1 < bytes.size(); i += 2)
    samples.push_back((int16_t)(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
  return samples;
}

// Where lines begin in the captured mix. The mix runs at twice the lines' rate, so each line's
// samples are found again in one of the two halves of the mix's first channel; a line is known
// by the signs of three short stretches of its loudest part and then by its shape, whatever
// its volume.
class Voices {
 public:
  Voices(const std::vector<int16_t> &mix, int channels) {
    for (int phase = 0; phase < 2; ++phase) {
      std::vector<int16_t> &half = m_Half[phase];
      for (size_t i = (size_t)phase * channels; i < mix.size(); i += 2 * (size_t)channels)
        half.push_back(mix[i]);
      std::vector<uint64_t> &signs = m_Signs[phase];
      signs.resize(half.size());
      uint64_t word = 0;
      for (size_t i = half.size(); i-- > 0;) {
        word = word << 1 | (uint64_t)(half[i] >= 0);  // bit j: the sign of sample i + j
        signs[i] = word;
      }
    }
  }

  // Where the line was heard: its start (seconds of the mix) and how much of it was heard
  // (seconds from its loudest part on).
  struct Match {
    double at, heard, whole;  // whole: the line's length from its loudest part on
  };
  std::vector<Match> Find(const std::vector<int16_t> &line) const {
    std::vector<Match> found;
    const size_t kWord = 64, kGap = 400, kBlock = 1600;
    size_t anchor = 0;
    while (anchor < line.size() && std::abs((int)line[anchor]) < 3000) ++anchor;
    if (anchor + 2 * kGap + kBlock >= line.size()) return found;
    uint64_t want[3];
    for (int k = 0; k < 3; ++k) {
      want[k] = 0;
      for (size_t j = 0; j < kWord; ++j)
        want[k] |= (uint64_t)(line[anchor + k * kGap + j] >= 0) << j;
    }
    for (int phase = 0; phase < 2; ++phase) {
      const std::vector<int16_t> &half = m_Half[phase];
      const std::vector<uint64_t> &signs = m_Signs[phase];
      // How many blocks of the line the mix holds one after the other from `i`; 0 when the
      // signs do not match there.
      auto blocksAt = [&](size_t i) -> size_t {
        if (__builtin_popcountll(signs[i] ^ want[0]) > 2) return 0;
        if (__builtin_popcountll(signs[i + kGap] ^ want[1]) > 2) return 0;
        if (__builtin_popcountll(signs[i + 2 * kGap] ^ want[2]) > 2) return 0;
        size_t blocks = 0;
        while (anchor + (blocks + 1) * kBlock <= line.size() &&
               i + (blocks + 1) * kBlock <= half.size() &&
               Alike(&line[anchor + blocks * kBlock], &half[i + blocks * kBlock], kBlock))
          ++blocks;
        return blocks;
      };
      for (size_t i = anchor; i + 2 * kGap + kBlock < half.size(); ++i) {
        size_t blocks = blocksAt(i);
        if (blocks == 0) continue;
        // A held note matches wherever the same note sounds, in this line or at the end of
        // the one before it: the line's own start may lie within what matched first. Of the
        // matches that overlap, the one that holds the most of the line is where it began.
        size_t at = i;
        for (size_t j = i + 1;
             j < at + blocks * kBlock && j + 2 * kGap + kBlock < half.size(); ++j) {
          const size_t more = blocksAt(j);
          if (more > blocks) at = j, blocks = more;
        }
        found.push_back({((double)at - (double)anchor) / kLineRate,
                         (double)(blocks * kBlock) / kLineRate,
                         (double)(line.size() - anchor) / kLineRate});
        i = at + blocks * kBlock;
      }
    }
    std::sort(found.begin(), found.end(), [](const Match &a, const Match &b) { return a.at < b.at; });
    return found;
  }

  static constexpr int kLineRate = 22050;

 private:
  // Whether two stretches have the same shape, whatever their loudness; two quiet stretches
  // (a pause between words) are alike.
  static bool Alike(const int16_t *a, const int16_t *b, size_t n) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t j = 0; j < n; ++j) ab += (double)a[j] * b[j], aa += (double)a[j] * a[j], bb += (double)b[j] * b[j];
    const double quiet = 200.0 * 200.0 * (double)n;
    if (aa < quiet) return bb < quiet;
    return bb > 0 && ab / std::sqrt(aa * bb) > 0.9;
  }
  std::vector<int16_t> m_Half[2];
  std::vector<uint64_t> m_Signs[2];
};

// Every line the play-through listens for, by its file.
const char *const kLines[] = {
    "Synchro/KORET01.S8B", "Synchro/KORFE01.S8B", "Synchro/KORFE02.S8B",
    "Synchro/KORFE03.S8B", "Synchro/KORFE04.S8B", "Synchro/KORET02.S8B", "Synchro/KORET03.S8B",
    "Synchro/KORET04.S8B", "Synchro/KORET05.S8B", "Synchro/KORNX01.S8B", "Synchro/KORMX01.S8B",
    "Synchro/KORXX01.S8B", "Sounds/KTRCA06.S8B",  "Sounds/WEXNI01.S8B",  "Sounds/KTRAI01.S8B",
    "Sounds/KTRIC02.S8B",  "Sounds/KTRQU01.S8B",  "Sounds/Wmxqu01x.s8b",
    "Sounds/KTRNX13.S8B",  "Sounds/KTRNX22.S8B",  "Sounds/KTRNY23.S8B",  "Sounds/KTRNX30.S8B",
    "Sounds/KTRNX31.S8B",  "Sounds/KTRNX40.S8B",  "Sounds/KTRNX41.S8B",  "Sounds/KTRNX50.S8B",
    "Sounds/KTRNX51.S8B",  "Sounds/KTRNX52.S8B",  "Sounds/KTRNX53.S8B",  "Sounds/KTRNX54.S8B",
    "Sounds/KTRNX10.S8B",  "Sounds/KTRNX11.S8B",  "Sounds/KTRNX12.S8B",  "Sounds/KTRNX21.S8B",
    "Sounds/KTRNX20.S8B",  "Sounds/KTRNX70.S8B",  "Sounds/KTRNX71.S8B",  "Sounds/KTRNX72.S8B",
    "Sounds/KTRNX73.S8B",  "Sounds/KTRNX81.S8B",  "Sounds/KTRNX23.S8B",  "Sounds/KTRNX60.S8B",
    "Sounds/KTRNX61.S8B",  "Sounds/KTRNX62.S8B",  "Sounds/KTRNX65.S8B",  "Sounds/KTRNX66.S8B",
};

// The heard lines in the order they started: (time in seconds of the mix, file). Lines that
// begin alike are told apart by how much of each was heard.
std::vector<std::pair<double, std::string>> Heard(const WorldRun &run) {
  Voices voices(run.Audio(), std::max(1, run.AudioChannels()));
  struct Candidate {
    Voices::Match match;
    std::string file;
  };
  std::vector<Candidate> all;
  for (const char *file : kLines)
    for (const Voices::Match &m : voices.Find(ReadLine(run.m_Dir + "/" + file)))
      all.push_back({m, file});
  std::sort(all.begin(), all.end(),
            [](const Candidate &a, const Candidate &b) { return a.match.at < b.match.at; });
  std::vector<std::pair<double, std::string>> heard;
  for (size_t i = 0; i < all.size(); ++i) {
    bool longer = false;  // another line heard at the same moment for longer
    for (size_t j = 0; j < all.size(); ++j)
      if (j != i && std::fabs(all[j].match.at - all[i].match.at) < 0.3 &&
          (all[j].match.heard > all[i].match.heard ||
           (all[j].match.heard == all[i].match.heard && j < i)))
        longer = true;
    // Heard long enough not to be the beginning of another line: most of a short line, the
    // first 0.6 s of a long one.
    const Voices::Match &m = all[i].match;
    if (!longer && m.heard >= std::min(0.6, 0.75 * m.whole)) heard.push_back({all[i].match.at, all[i].file});
  }
  return heard;
}

// --- driving round the circuit

// The keys that drive the player's car round the circuit from its place on the grid, from
// the race's start at `start` ms for `seconds`: Up held, Left and Right chosen frame by frame
// by following the car as its driving action moves it (66 ms units, 0.025 more speed a unit
// up to 0.5, the wheel's turning rate built up by 0.0035 a unit up to 0.05 and let go by
// 0.007) towards a point 6 units ahead on the line `off` units out from the inner edge.
void DriveRound(WorldRun &run, int start, double seconds, double off) {
  const double kPi = 3.14159265358979;
  const double f = run.m_StepMs / 66.0;
  const double inc = 0.0035, dec = 0.007, maxWheel = 0.05, snap = inc * 0.25;
  std::vector<std::pair<double, double>> line;
  for (int i = 0; i < 36; ++i)
    for (int k = 0; k < 10; ++k) {
      fixtures::LanePoint a = mkworld::TrackPoint(i, (float)off), b = mkworld::TrackPoint(i + 1, (float)off);
      line.push_back({a.x + (b.x - a.x) * k / 10.0, a.z + (b.z - a.z) * k / 10.0});
    }
  double x = -22.1, z = 52.1, h = kPi * 1.3222222, v = 0, w = 0, boost = 0;
  int state = 0, held = 0;  // steering state; the key held: 0 none, 1 Left, 2 Right
  size_t nearest = 0;
  run.m_Input.push_back(std::to_string(start - 1000) + " keydown UP");
  const char *keys[3] = {"", "LEFT", "RIGHT"};
  const int frames = (int)(seconds * 1000 / run.m_StepMs);
  for (int n = 0; n < frames; ++n) {
    // The point ahead, and the turning rate that would reach it.
    double best = 1e30;
    for (size_t k = 0; k < 40; ++k) {
      size_t j = (nearest + k) % line.size();
      double d = std::hypot(line[j].first - x, line[j].second - z);
      if (d < best) best = d, nearest = j;
    }
    size_t ahead = nearest;
    while (std::hypot(line[ahead].first - x, line[ahead].second - z) < 6) ahead = (ahead + 1) % line.size();
    double dx = line[ahead].first - x, dz = line[ahead].second - z;
    double fx = -std::sin(h), fz = std::cos(h);  // forward; left is (-cos h, -sin h)
    double alpha = std::atan2(dx * -std::cos(h) + dz * -std::sin(h), dx * fx + dz * fz);
    double want = v * 2 * std::sin(alpha) / std::hypot(dx, dz);
    int command = w < want - 0.002 ? 1 : w > want + 0.002 ? 2 : 0;
    if (command != held) {
      const int at = start + n * run.m_StepMs;
      if (held) run.m_Input.push_back(std::to_string(at) + " keyup " + keys[held]);
      if (command) run.m_Input.push_back(std::to_string(at) + " keydown " + keys[command]);
      held = command;
    }
    // The driving action's frame.
    v = std::min(0.5, v + 0.025 * f);
    if (command == 0) {
      w = w > 0 ? std::max(0.0, w - dec * f) : std::min(0.0, w + dec * f);
      state = 0;
    } else {
      const double sign = command == 1 ? 1 : -1;
      if (w == 0 || state == 0) {
        boost = command == 1 ? 0.5 * f * dec : 0.5 * dec;
        w = sign * (f * dec + inc) * f;
        state = command;
      } else if (w * sign < 0) {
        w = (w - w * 0.33333334) + sign * inc * f;
        if (command == 1 ? w >= snap : w <= snap) w = 0, state = 0;
      } else {
        w = w + sign * (f * boost + inc) * f;
        boost = 0.5 * f * boost;
        if (std::fabs(w) >= maxWheel) w = sign * maxWheel, boost = 0;
      }
    }
    x += fx * v * f;
    z += fz * v * f;
    h += f * w;
  }
  const int end = start + frames * run.m_StepMs;
  if (held) run.m_Input.push_back(std::to_string(end) + " keyup " + keys[held]);
  run.m_Input.push_back(std::to_string(end) + " keyup UP");
}

// The frame presented at `ms` of the stepped clock (frames are written every 10th, 20 ms apart);
// an empty frame when there is none.
WorldFrame FrameAt(const WorldRun &run, int ms) {
  char name[32];
  snprintf(name, sizeof name, "frame-%06d.png", ms / 20 / 10 * 10);
  for (size_t i = 0; i < run.FrameCount(); ++i)
    if (run.FramePath(i).find(name) != std::string::npos) return run.Frame(i);
  return WorldFrame();
}
// The first frame from `from` to `to` (ms) that passes the test, as its time; -1 when none.
template <class Test>
int FirstBetween(const WorldRun &run, int from, int to, Test test) {
  for (int ms = from; ms <= to; ms += 200) {
    WorldFrame f = FrameAt(run, ms);
    if (f.m_Width == 640 && test(f)) return ms;
  }
  return -1;
}
// The mean brightness of the windscreen.
double Brightness(const WorldFrame &f) {
  double sum = 0;
  int n = 0;
  for (int y = 95; y < 280; y += 2)
    for (int x = 40; x < 590; x += 2, ++n) sum += Red(f.At(x, y)) + Green(f.At(x, y)) + Blue(f.At(x, y));
  return n ? sum / n / 3 : 0;
}
// Where the map's marker (the car colour's blinking clip) is: the middle of its pixels, or
// (-1, -1) when none shows.
std::pair<double, double> Marker(const WorldFrame &f, uint32_t colour) {
  double x = 0, y = 0;
  int n = 0;
  for (int row = 0; row < 400; ++row)
    for (int column = 0; column < 640; ++column)
      if (Near(f.At(column, row), colour, 20)) x += column, y += row, ++n;
  return n > 20 ? std::make_pair(x / n, y / n) : std::make_pair(-1.0, -1.0);
}

const uint32_t kRoof = 0xE0C030;          // the yellow cockpit's body
const uint32_t kBoard = 0xF0E0B0;         // the yes/no board
const uint32_t kCircuitBoard = 0xD8DCF0;  // the circuit question's board
const uint32_t kToTheMap = 0xE8A030;      // its way back to the map
const uint32_t kStationClip = 0x90B0D0;   // the event window's clip at the station
const uint32_t kStationSky = 0x80B0E0;    // the station behind the full-screen clip
const uint32_t kPump = 0xD03020;
const uint32_t kEmptyGauge = 0x212963;
const uint32_t kFullGauge = 0x008000;
const uint32_t kMapGround = 0x58A048;
const uint32_t kYellowMarker = 0xF0D020;
const uint32_t kLevelBoard = 0xF8A0C8;    // the level choice's background
const uint32_t kPodiumSky = 0x80B8E8;     // the podium picture behind the portraits
const uint32_t kChild = 0xF0C0A0;         // the child's face in the podium's photo frame
const uint32_t kFaces[3] = {0xE060D0, 0x30C0D0, 0xF07020};  // the opponents' portraits

// The world position (x, z) of the car as the map puts it in design space.
std::pair<double, double> OnTheMap(double x, double z) {
  return {200 - std::trunc(x * -0.93984962) + 120, 200 - std::trunc(z * 0.93984962)};
}

class PlaythroughTest : public GameDirTest {};

TEST_F(PlaythroughTest, TwoSessionsThroughTheWholeGame) {
  WorldRun run;
  ASSERT_TRUE(run.Prepare(m_Dir + "/play"));
  run.m_StepMs = 20;
  run.m_FrameEvery = 10;
  run.m_Sessions = 2;
  run.m_TimeoutSeconds = 800;
  // Only the voices are heard: every channel of the world but the character's is silent, and
  // so are the sounds that no channel volume reaches (the opponents' engines, the crowd, the
  // knock of cars, the brake, the creatures' calls). The storm's thunder keeps its own volume.
  ASSERT_TRUE(script::OnlyTheVoice(run));
  ASSERT_TRUE(script::Silent(run, "Sounds/Frein1.S8B"));
  for (const char *creature : {"Araignee", "Ballon", "Canard", "Champi", "Dragon", "Elephant",
                               "Escargot", "Grenouille", "Kangourou", "Lapin", "Monstre1",
                               "Monstre2", "Periscope", "Plante", "Plop1", "Plop2", "Serpent",
                               "Taupe", "Tortue", "Vache", "Xgrenouille", "Xpoisson", "Xserpent"})
    ASSERT_TRUE(script::Silent(run, std::string("Sounds/Vie_") + creature + ".S8B")) << creature;
  // The launcher's state: the yellow car at the garage with a few drops of petrol, level 2.
  const std::vector<std::pair<std::string, std::string>> dev = {
      {"Lieu", "51"},      {"FirstTime", "0"}, {"Essence", "135"},       {"EtatVoiture", "100"},
      {"Klaxon", "1"},     {"CouleurVoiture", "1"}, {"Niveau", "2"}};
  for (const auto &key : dev) run.SetState(key.first, key.second);
  // The eyes switch the ghost world.
  WritePrivateProfileStringA("NekCheats", "Activate", "705318", (run.m_Dir + "/Velmor.ini").c_str());

  using namespace script;
  // Session 1. Out of the garage up the road to the crossroads, through its red light (red
  // for the first 8 s), and stopped at the crossroads: the drive of about 20 units costs some
  // 80 units of petrol (4 a unit), and there the standing car burns the last drops (one every
  // 90 ms) and is taken to the petrol station.
  Hold(run, "UP", 1000, 4200);
  Hold(run, "DOWN", 4200, 4600);
  // The map with a place's name and the level choice (level 1), then the help.
  Click(run, 19000, kMapIcon);
  Click(run, 20000, {326, 125});  // "Map Circuit"
  Click(run, 22000, kMapLevel);
  Click(run, 23000, kLevel[1]);
  Click(run, 25000, kMapQuit);
  Click(run, 26000, kHelpIcon);
  Click(run, 28500, kMapIcon);  // the help's map zone
  Click(run, 31000, kHelpDoor);
  // On to the circuit's gate: "Oui", and a click every 1.5 s that pushes the race start's
  // lines on and gives the ready click.
  Hold(run, "UP", 33000, 37500);
  const int race = 39000;
  ClickEvery(run, race, race + 16000, 1500, kYes);
  const int start = race + 17460;
  DriveRound(run, start, 50, 3);
  // The podium: its lines and portraits, then its door, and "Oui" to its question: race
  // again, a race start without the flight, the same clicks pushing its lines on.
  const int podium = start + 50000;
  RaceAgain(run, podium + 20000);
  // The second race, lost: the accelerator only half a minute after its start and no
  // steering, so that the car slides round each turn along the outer barrier while the
  // opponents drive their two laps. Its podium, and race again.
  const int again = podium + 32000;
  Hold(run, "UP", again + 30000, again + 124000);
  const int lost = again + 114000;
  RaceAgain(run, lost + 20000);
  // The third race: once it runs, the quit icon asks the circuit question, answered back to
  // the car at the circuit's entry, turned round.
  const int third = lost + 32000;
  Click(run, third + 12000, kQuitIcon);
  Click(run, third + 13500, kBackToTheCar);
  // The car stands there for 4 s, so that it comes to the crossroads' light below while red.
  const int back = third + 17500;
  // Down to the garage's gate: "Non" puts the car at the garage's entry again.
  Hold(run, "UP", back + 1500, back + 8500);
  Click(run, back + 10500, kNo);
  // Up to the light again, stopped in front of it until it lets the car go, and on over the
  // crossroads' near side.
  // (The lights' scripts stand still while a screen is open: the times are those of this
  // script's screens, stopped during a red light, gone during the next green one.)
  Hold(run, "UP", back + 21500, back + 23300);
  Hold(run, "DOWN", back + 23300, back + 23700);
  Hold(run, "UP", back + 30000, back + 31500);
  Hold(run, "DOWN", back + 31500, back + 31900);
  // The map again, then the ghost world and its storm through the eyes; quit.
  Click(run, back + 33000, kMapIcon);
  Click(run, back + 34500, kMapQuit);
  const int ghost = back + 35500;
  Click(run, ghost, kEyes, "right");
  const int quit = ghost + 7500;
  Quit(run, quit);
  // Session 2 starts as the first one ended: the map, and quit.
  Click(run, quit + 2000, kMapIcon);
  Click(run, quit + 3500, kMapQuit);
  Quit(run, quit + 4500);
  Sort(run);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  ASSERT_TRUE(run.Says("session 2 ended")) << run.m_Output;

  const std::vector<std::pair<double, std::string>> heard = Heard(run);
  std::string said;
  for (const auto &line : heard) said += std::to_string(line.first).substr(0, 6) + " " + line.second + "\n";
  SCOPED_TRACE("heard:\n" + said);
  // When a line was heard from `from` to `to` seconds; -1 when not.
  auto when = [&](const std::string &file, double from, double to) {
    for (const auto &line : heard)
      if (line.second == file && line.first >= from && line.first <= to) return line.first;
    return -1.0;
  };
  // Lines heard in this order, each within its window.
  struct Expect {
    const char *file;
    double from, to;
  };
  auto inOrder = [&](const std::vector<Expect> &lines) {
    double last = 0;
    for (const Expect &e : lines) {
      double at = when(e.file, std::max(e.from, last), e.to);
      EXPECT_GE(at, 0) << e.file << " between " << e.from << " and " << e.to << " s";
      if (at >= 0) last = at;
    }
  };

  // Start: the loading screen (its sky over a chequered green ground), then the cockpit.
  WorldFrame loading = FrameAt(run, 200);
  ASSERT_EQ(loading.m_Width, 640);
  EXPECT_TRUE(Near(loading.At(5, 5), 0x4678E6)) << std::hex << loading.At(5, 5);
  EXPECT_GT(Green(loading.At(20, 470)), Red(loading.At(20, 470)) + 40);
  EXPECT_TRUE(Near(FrameAt(run, 1000).At(450, 40), kRoof));

  // The red light run: announced as the car comes to it, told off as it drives through.
  inOrder({{"Synchro/KORFE01.S8B", 2, 3}, {"Synchro/KORFE03.S8B", 2.5, 4.5}});
  // The petrol station: the lines, the station's clip in the event window, the station behind
  // the full-screen clip, and the gauge empty before, full after.
  inOrder({{"Synchro/KORET02.S8B", 7, 11},
           {"Synchro/KORET03.S8B", 8, 13},
           {"Synchro/KORET05.S8B", 12, 19}});
  int clip = FirstBetween(run, 9000, 19000, [](const WorldFrame &f) {
    return Near(f.At(245, 135), kStationClip) && Near(f.At(245, 95), kStationClip);
  });
  EXPECT_GT(clip, 0) << "the station's clip in the event window";
  EXPECT_GT(FirstBetween(run, std::max(clip, 9000), 19000, [](const WorldFrame &f) {
              return Near(f.At(20, 20), kStationSky) && Near(f.At(530, 200), kPump);
            }), 0)
      << "the station behind the full-screen clip";
  EXPECT_TRUE(Near(FrameAt(run, 6000).At(195, 420), kEmptyGauge));
  EXPECT_TRUE(Near(FrameAt(run, 33000).At(195, 404), kFullGauge));

  // The map shows the car where it stopped, at the crossroads (0, -10); "Le circuit" for
  // the circuit's place, the level choice, then the help: its opening and closing lines.
  // Each line is said on the release of its click, 40 ms after the click's time, and is heard
  // from then on even where nothing else in the screen plays a sound.
  const std::pair<double, double> crossroads = OnTheMap(0, -10);
  int shown = FirstBetween(run, 19200, 21800, [&](const WorldFrame &f) {
    std::pair<double, double> m = Marker(f, kYellowMarker);
    return Near(f.At(100, 100), kMapGround) && std::fabs(m.first - crossroads.first) < 3 &&
           std::fabs(m.second - crossroads.second) < 3;
  });
  EXPECT_GT(shown, 0) << "the marker at (" << crossroads.first << ", " << crossroads.second << ")";
  EXPECT_TRUE(Near(FrameAt(run, 22600).At(320, 370), kLevelBoard));
  inOrder({{"Sounds/KTRCA06.S8B", 20, 20.5},
           {"Sounds/WEXNI01.S8B", 23, 23.5},
           {"Sounds/KTRAI01.S8B", 26, 26.5},
           {"Sounds/KTRIC02.S8B", 31, 31.5}});

  // The circuit's gate asks; "Oui" and the race start: the camera flight's lines and the
  // whole screen showing the world, the driver's seat, the level 1 line, the countdown's
  // lights and lines. The clicks come 1.5 s apart from the "Oui" on: each of the next five
  // ends the flight's segment it falls in (none is over sooner), and the next line is said on
  // its release; "Et toi !" (half a second) plays to its end and the level line follows it at
  // once. The level line (0.56 s) plays out too, and the seventh click cuts the first
  // instruction short (1.5 s long): the second one waits for the ready click, the eighth.
  const double r = race / 1000.0;
  inOrder({{"Synchro/KORNX01.S8B", 35, r},
           {"Sounds/KTRNX13.S8B", r + 1.5, r + 2},
           {"Sounds/KTRNX22.S8B", r + 3, r + 3.5},
           {"Sounds/KTRNX21.S8B", r + 4.5, r + 5},
           {"Sounds/KTRNX20.S8B", r + 6, r + 6.5},
           {"Sounds/KTRNY23.S8B", r + 7.5, r + 8},
           {"Sounds/KTRNX30.S8B", r + 8, r + 8.5},
           {"Sounds/KTRNX41.S8B", r + 9, r + 9.5},
           {"Sounds/KTRNX50.S8B", r + 10.5, r + 11},
           {"Sounds/KTRNX51.S8B", r + 7, r + 16},
           {"Sounds/KTRNX52.S8B", r + 8, r + 17},
           {"Sounds/KTRNX53.S8B", r + 9, r + 18},
           {"Sounds/KTRNX54.S8B", r + 10, start / 1000.0}});
  EXPECT_GT(FirstBetween(run, 36000, race, [](const WorldFrame &f) {
              return Near(f.At(160, 200), kBoard);
            }), 0)
      << "the gate's question";
  int flight = FirstBetween(run, race + 200, race + 8000, [](const WorldFrame &f) {
    return !Near(f.At(450, 40), kRoof) && !Near(f.At(320, 460), kRoof) &&
           f.Colours(0, 380, 639, 479) > 8;
  });
  EXPECT_GT(flight, 0) << "the camera flies over the grid";
  int seat = FirstBetween(run, std::max(flight, race), start, [](const WorldFrame &f) {
    return Near(f.At(450, 50), kRoof) && Near(f.At(20, 250), kRoof);
  });
  EXPECT_GT(seat, 0) << "the view goes into the cockpit";
  EXPECT_GT(FirstBetween(run, std::max(seat, race), start, [](const WorldFrame &f) {
              for (int y = 60; y < 86; y += 3)
                for (int x = 100; x < 236; x += 3)
                  if (Near(f.At(x, y), 0xF02020, 30)) return true;
              return false;
            }), 0)
      << "the start lights";
  // The race: two laps of level 1 driven round at the car's top speed, faster than the others
  // (0.3 at most): the podium opens with the car's photo on the first place and the three
  // others below it, each once, the first place's face the biggest.
  const int podiumShown = FirstBetween(run, start + 30000, podium + 10000, [](const WorldFrame &f) {
    return Near(f.At(600, 30), kPodiumSky) && Near(f.At(113, 103), kChild);
  });
  ASSERT_GT(podiumShown, 0) << "the podium with the player's photo at the first place";
  {
    WorldFrame f = FrameAt(run, podiumShown + 8000);
    const int centres[3][2] = {{216, 138}, {354, 202}, {493, 260}};
    int seen = 0;
    for (int place = 0; place < 3; ++place) {
      int face = -1;
      for (int k = 0; k < 3; ++k)
        if (Near(f.At(centres[place][0], centres[place][1]), kFaces[k])) face = k;
      EXPECT_GE(face, 0) << "place " << place + 2;
      if (face >= 0) {
        seen |= 1 << face;
        // Places 2 and 3 show the middle faces (radius 44), place 4 the small one (38).
        const bool middle = Near(f.At(centres[place][0], centres[place][1] - 41), kFaces[face]);
        EXPECT_EQ(middle, place < 2) << "place " << place + 2;
      }
    }
    EXPECT_EQ(seen, 7) << "each racer once";
  }
  // Its lines: the places from the last one up (all four places and three names said, about
  // 6 s, before the photo shows at the first), the player's name at the first ("Et toi !"),
  // a first and a second congratulation line, and the question whether to race again, said as
  // the door is clicked.
  const double p = podium / 1000.0;
  inOrder({{"Sounds/KTRNX73.S8B", podiumShown / 1000.0 - 6.5, p + 20},
           {"Sounds/KTRNX72.S8B", podiumShown / 1000.0 - 5.5, p + 20},
           {"Sounds/KTRNX71.S8B", podiumShown / 1000.0 - 3, p + 20},
           {"Sounds/KTRNX70.S8B", podiumShown / 1000.0 - 3, p + 20},
           {"Sounds/KTRNY23.S8B", podiumShown / 1000.0 - 3, p + 20},
           {"Sounds/KTRNX81.S8B", p + 20, p + 20.5}});
  {
    const double named = when("Sounds/KTRNY23.S8B", podiumShown / 1000.0 - 3, p + 20);
    auto first = [&](std::initializer_list<const char *> lines, double from) {
      double at = -1;
      for (const char *line : lines) {
        const double t = when(line, from, p + 20);
        if (t >= 0 && (at < 0 || t < at)) at = t;
      }
      return at;
    };
    const double thanks =
        first({"Sounds/KTRNX60.S8B", "Sounds/KTRNX61.S8B", "Sounds/KTRNX62.S8B"}, named);
    EXPECT_GE(thanks, 0) << "the first congratulation line after the player's name";
    EXPECT_GE(first({"Sounds/KTRNX65.S8B", "Sounds/KTRNX66.S8B"}, std::max(thanks, named)), 0)
        << "the second congratulation line";
  }
  // Racing again ("Oui" at 21.5 s after the podium opened, then a click every 1.5 s): the race
  // start without the flight. The level line (0.56 s) plays out, the next click cuts the first
  // instruction short, the one after is the ready click.
  const double a2 = again / 1000.0;
  EXPECT_LT(when("Sounds/KTRNX13.S8B", p, a2 + 12), 0) << "no flight";
  inOrder({{"Sounds/KTRNX30.S8B", p + 21.5, p + 22},
           {"Sounds/KTRNX40.S8B", p + 22, p + 22.5},
           {"Sounds/KTRNX41.S8B", p + 23, p + 23.5},
           {"Sounds/KTRNX50.S8B", p + 24.5, p + 25},
           {"Sounds/KTRNX54.S8B", p + 25, a2 + 12}});
  // The lost race: its podium with an opponent's big portrait at the first place, the child's
  // photo at the last, the others between, each racer once; no dance before the question.
  auto faceAt = [&](const WorldFrame &f, int x, int y) {
    for (int k = 0; k < 3; ++k)
      if (Near(f.At(x, y), kFaces[k])) return k;
    return -1;
  };
  // (The race is not over a minute after its start: the car has only driven for half of it.)
  const int lostOpen = FirstBetween(run, again + 60000, lost + 20000, [](const WorldFrame &f) {
    return Near(f.At(600, 30), kPodiumSky);
  });
  ASSERT_GT(lostOpen, 0) << "the second race ends on the podium";
  const int lostShown = FirstBetween(run, lostOpen, lost + 20000, [&](const WorldFrame &f) {
    return faceAt(f, 113, 101) >= 0 && Near(f.At(527, 270), kChild);
  });
  ASSERT_GT(lostShown, 0) << "the podium with the player's photo at the last place";
  {
    WorldFrame f = FrameAt(run, lostShown);
    const int centres[3][2] = {{79, 93}, {216, 138}, {354, 202}};
    int seen = 0;
    for (int place = 0; place < 3; ++place) {
      const int face = faceAt(f, centres[place][0], centres[place][1]);
      EXPECT_GE(face, 0) << "place " << place + 1;
      if (face < 0) continue;
      seen |= 1 << face;
      // The winner's face is the big one (radius 54): it reaches 50 pixels left of its middle.
      EXPECT_EQ(Near(f.At(centres[place][0] - 50, centres[place][1]), kFaces[face]), place == 0)
          << "place " << place + 1;
    }
    EXPECT_EQ(seen, 7) << "each opponent once";
  }
  EXPECT_EQ(FirstBetween(run, lostShown, lost + 20000, [](const WorldFrame &f) {
              int red = 0;
              for (int y = 150; y < 260; y += 3)
                for (int x = 250; x < 400; x += 3) red += Near(f.At(x, y), 0xE02020, 30);
              return red > 10;
            }), -1)
      << "no dance";
  // Its lines: the places from the last one up, the player's name at the last, and the
  // question as the door is clicked, without congratulations.
  const double l = lostOpen / 1000.0;
  inOrder({{"Sounds/KTRNX73.S8B", l - 1, lost / 1000.0 + 20},
           {"Sounds/KTRNX23.S8B", l - 1, lost / 1000.0 + 20},
           {"Sounds/KTRNX72.S8B", l - 1, lost / 1000.0 + 20},
           {"Sounds/KTRNX71.S8B", l - 1, lost / 1000.0 + 20},
           {"Sounds/KTRNX70.S8B", l - 1, lost / 1000.0 + 20},
           {"Sounds/KTRNX81.S8B", lost / 1000.0 + 20, lost / 1000.0 + 20.5}});
  for (const char *line : {"Sounds/KTRNX60.S8B", "Sounds/KTRNX61.S8B", "Sounds/KTRNX62.S8B",
                           "Sounds/KTRNX65.S8B", "Sounds/KTRNX66.S8B"})
    EXPECT_LT(when(line, l, lost / 1000.0 + 22), 0) << line;
  WorldFrame question = FrameAt(run, third + 12400);
  EXPECT_TRUE(Near(question.At(160, 200), kCircuitBoard)) << std::hex << question.At(160, 200);
  EXPECT_TRUE(Near(question.At(380, 100), kToTheMap)) << std::hex << question.At(380, 100);
  // Back to the car at the circuit's entry, turned round, down to the garage's gate, 42 units
  // at most 7.5 a second: its question, then "Non" and the line that goes on.
  const double b = back / 1000.0;
  inOrder({{"Synchro/KORMX01.S8B", b + 6, b + 10}, {"Synchro/KORXX01.S8B", b + 8, b + 11}});
  // The light obeyed: the car stopped in front of it while red waits until it may go, and is
  // praised as it goes.
  inOrder({{"Synchro/KORFE01.S8B", b + 21.5, b + 24},
           {"Synchro/KORFE04.S8B", b + 22, b + 30},
           {"Synchro/KORFE02.S8B", b + 30, b + 32.5}});
  // The car stopped there, on the road up from the garage (x 0) between the light (z -16)
  // and the crossroads' middle (z -10).
  shown = FirstBetween(run, back + 33200, back + 34400, [&](const WorldFrame &f) {
    std::pair<double, double> m = Marker(f, kYellowMarker);
    return m.first >= 0 && std::fabs(m.first - OnTheMap(0, -13).first) < 3 &&
           m.second > OnTheMap(0, -10).second - 2 && m.second < OnTheMap(0, -16).second + 2;
  });
  EXPECT_GT(shown, 0) << "the marker between the light and the crossroads";
  // The ghost world: night falls over twenty frames, and the storm's thunder rolls where no
  // line is said.
  const double day = Brightness(FrameAt(run, ghost - 400)),
               night = Brightness(FrameAt(run, quit - 600));
  EXPECT_LT(night, day * 0.6) << day << " " << night;
  {
    const std::vector<int16_t> mix = run.Audio();
    const int channels = std::max(1, run.AudioChannels());
    auto loudest = [&](double from, double to) {
      int peak = 0;
      for (size_t i = (size_t)(from * 44100) * channels; i < (size_t)(to * 44100) * channels && i < mix.size(); ++i)
        peak = std::max(peak, std::abs((int)mix[i]));
      return peak;
    };
    const double g = ghost / 1000.0, q = quit / 1000.0;
    EXPECT_LT(loudest(g - 0.9, g - 0.1), 100) << "silence before the ghost world";
    EXPECT_GT(loudest(g + 0.5, q - 0.1), 5000) << "the thunder";
    for (const auto &line : heard) EXPECT_FALSE(line.first > g && line.first < q - 0.1) << line.second;
  }

  // Session 1's results: the first version of the state file with them.
  size_t first = run.StateVersionCount();
  for (size_t i = 0; i < run.StateVersionCount() && first == run.StateVersionCount(); ++i)
    if (run.m_StateVersions[i].find("Distance=") != std::string::npos) first = i;
  ASSERT_LT(first + 1, run.StateVersionCount()) << "both sessions write their results";
  const std::string results[2] = {WorldRun::StateVersion(first),
                                  WorldRun::StateVersion(run.StateVersionCount() - 1)};
  auto result = [&](int session, const char *key) { return run.Read(results[session], "Dozurive", key); };
  EXPECT_EQ(result(0, "QuitteVolontaire"), "1");
  EXPECT_EQ(result(0, "Lieu"), "7") << "left from the circuit back to the car";
  EXPECT_EQ(result(0, "Niveau"), "1") << "the level chosen on the map";
  EXPECT_EQ(result(0, "EtatVoiture"), "50") << "driven for more than five minutes";
  const int fuel = atoi(result(0, "Essence").c_str());
  EXPECT_GT(fuel, 9000) << "filled up at the station";
  EXPECT_LT(fuel, 10000);
  EXPECT_GT(atof(result(0, "Distance").c_str()), 100.0);
  // Driving time: up to the "Oui", without the time the two gates' questions were open.
  EXPECT_GT(atof(result(0, "Temps").c_str()), quit - 10000);
  EXPECT_LT(atof(result(0, "Temps").c_str()), quit + 540 - 3000);

  // Session 2 starts again from the launcher's state at the garage's entry (0, -28), and the
  // ghost world the eyes forced is still on.
  EXPECT_LT(Brightness(FrameAt(run, quit + 1400)), day * 0.6);
  const std::pair<double, double> garage = OnTheMap(0, -28);
  shown = FirstBetween(run, quit + 2200, quit + 3400, [&](const WorldFrame &f) {
    std::pair<double, double> m = Marker(f, kYellowMarker);
    return std::fabs(m.first - garage.first) < 3 && std::fabs(m.second - garage.second) < 3;
  });
  EXPECT_GT(shown, 0) << "the marker at the garage (" << garage.first << ", " << garage.second << ")";
  EXPECT_EQ(result(1, "QuitteVolontaire"), "1");
  EXPECT_EQ(result(1, "Lieu"), "51");
  EXPECT_EQ(result(1, "Niveau"), "2") << "the launcher's level again";
  EXPECT_EQ(result(1, "Essence"), "135") << "no petrol burnt in the ghost world";
  EXPECT_EQ(atof(result(1, "Distance").c_str()), 0.0);
  // [DEV] is the launcher's: the game never writes it.
  for (const auto &key : dev) EXPECT_EQ(run.Read(results[1], "DEV", key.first), key.second);
}

}  // namespace
