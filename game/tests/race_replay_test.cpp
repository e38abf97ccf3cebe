// Whole races played headless on the generated world under the launcher: the circuit's
// question, the camera flight over the grid, the cockpit lines, the ready click and the
// countdown, two laps driven with the arrow keys, then the podium with its portraits and lines,
// and what the answer to "race again?" does. The character's lines are found in the captured
// sound by their own samples, every other channel being silenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game_test_dir.h"
#include "ini_writer.h"
#include "windows.h"
#include "world_run.h"
#include "world_script.h"

namespace {

const uint32_t kRoof = 0xE0C030;       // the yellow cockpit's body
const uint32_t kBoard = 0xF0E0B0;      // the yes/no board
const uint32_t kPodiumSky = 0x80B8E8;  // the podium picture behind the portraits
const uint32_t kDancer = 0xE02020;     // the dancer's red body
// What the middle of a portrait shows, by racer: the child's face in the photo frame, then
// the opponents' badge colours.
const uint32_t kPortraitColour[4] = {0xF0C0A0, 0xE060D0, 0x30C0D0, 0xF07020};
// Top left of the portraits of places 1 to 4.
const int kPortraitAt[4][2] = {{13, 9}, {150, 54}, {288, 118}, {427, 176}};

bool IsPodium(const WorldFrame &f) { return f.m_Width == 640 && Near(f.At(635, 5), kPodiumSky); }
bool IsCockpit(const WorldFrame &f) {
  return f.m_Width == 640 && Near(f.At(450, 40), kRoof, 24) && Near(f.At(20, 250), kRoof, 24);
}
bool IsQuestion(const WorldFrame &f) { return f.m_Width == 640 && Near(f.At(160, 200), kBoard); }

// The racer whose portrait stands at a place of a podium frame; -1 for none yet.
int RacerAt(const WorldFrame &f, int place) {
  const int *at = kPortraitAt[place - 1];
  for (int racer = 0; racer < 4; ++racer)
    if (Near(f.At(at[0] + 66, at[1] + 80), kPortraitColour[racer], 20)) return racer;
  return -1;
}
// Whether an opponent's portrait at a place is the big one of the winner: its face reaches
// 50 pixels left of the middle.
bool BigPortrait(const WorldFrame &f, int place, int racer) {
  const int *at = kPortraitAt[place - 1];
  return Near(f.At(at[0] + 16, at[1] + 84), kPortraitColour[racer], 20);
}
// Whether every portrait of a filled podium shows whole and every step its number: the four
// inner corners of each portrait's border are the border's own (white, or the photo frame's
// wood), and the number under it shows white on its step.
const int kPortraitSize[2] = {132, 168};
void ExpectWholePodium(const WorldFrame &f) {
  for (int place = 1; place <= 4; ++place) {
    const int *at = kPortraitAt[place - 1];
    const int corners[4][2] = {{5, 5}, {kPortraitSize[0] - 6, 5}, {5, kPortraitSize[1] - 6},
                               {kPortraitSize[0] - 6, kPortraitSize[1] - 6}};
    for (const auto &c : corners) {
      const uint32_t pixel = f.At(at[0] + c[0], at[1] + c[1]);
      EXPECT_TRUE(Near(pixel, 0xF0F0F0) || Near(pixel, 0xA07040) || Near(pixel, 0x603818))
          << "place " << place << " at " << c[0] << ", " << c[1] << ": " << std::hex << pixel;
    }
    // The number: 3 x 3 dots of a 5 x 7 digit, centred under the portrait, below the place's
    // zone (180 rows from the portrait's top).
    int white = 0;
    for (int y = at[1] + 182; y < at[1] + 208; ++y)
      for (int x = at[0] + kPortraitSize[0] / 2 - 10; x < at[0] + kPortraitSize[0] / 2 + 10; ++x)
        if (Near(f.At(x, y), 0xF0F0F0)) ++white;
    EXPECT_GE(white, 5 * 9) << "the number of place " << place;
  }
}
// The first red light of the countdown clips in the event window.
bool StartLights(const WorldFrame &f) { return IsCockpit(f) && Near(f.At(120, 72), 0xF02020, 30); }
bool Dancing(const WorldFrame &f) {
  int red = 0;
  for (int y = 150; y < 260; y += 3)
    for (int x = 250; x < 400; x += 3)
      if (Near(f.At(x, y), kDancer, 30)) ++red;
  return red > 10;
}

// The character's lines in the captured mix. The mix (a multiple of 22050 Hz) is brought to the
// lines' 22050 Hz mono by averaging, and a line is where the mix correlates with its first
// second (at most) above a threshold. Tunes are compared at a quarter of the rate, which is
// enough for their notes and four times faster; a noisy sound at the full rate. Positions are
// samples at 22050 Hz.
class Voices {
 public:
  static constexpr long kRate = 22050;

  bool Load(const WorldRun &run) {
    m_Dir = run.m_Dir;
    std::string wav = fixtures::ReadRawFile(run.m_Dir + "/audio.wav");
    if (wav.size() < 44) return false;
    int rate = (uint8_t)wav[24] | (uint8_t)wav[25] << 8 | (uint8_t)wav[26] << 16;
    int channels = run.AudioChannels();
    if (channels < 1 || rate % kRate != 0) return false;
    m_Sharp.Set(Average(run.Audio(), (size_t)channels * (size_t)(rate / kRate)));
    m_Coarse.Set(Average(m_Sharp.m_Samples, 4));
    return !m_Coarse.m_Samples.empty();
  }

  // Where the sound starts in the mix, searched from `from` for `span` samples: the first place
  // whose correlation with the sound's first `longest` samples passes `threshold`; -1 when it
  // is not heard.
  // A place the quarter rate finds is confirmed at the full rate within two quarter-rate
  // samples of it: the quarter rate keeps a tune's notes, not all the sounds of spoken words.
  long Find(const std::string &file, long from, double threshold = 0.95, long span = 1L << 30,
            bool sharp = false, long longest = kRate) const {
    const std::vector<float> whole = Sound(file);
    if (sharp) return Search(m_Sharp, whole, 1, from, span, longest, threshold, nullptr);
    auto confirmed = [&](long at) {
      return Search(m_Sharp, whole, 1, std::max(0L, at - 8), 17, longest, threshold, nullptr) >= 0;
    };
    return Search(m_Coarse, Average(whole, 4), 4, from, span, longest,
                  std::min(threshold, 0.6), confirmed);
  }

  // The lines found one after the other, each after the start of the one before; the start
  // of each (-1 from the first one missing on).
  std::vector<long> Sequence(const std::vector<std::string> &files, long from) const {
    std::vector<long> starts;
    for (const std::string &file : files) {
      long at = from < 0 ? -1 : Find(file, from);
      starts.push_back(at);
      from = at < 0 ? -1 : at + 4;
    }
    return starts;
  }

 private:
  struct Stream;
  // The first place of `mix` (at 1 / `scale` of the rate) from `from` on for `span` samples
  // (at the full rate) whose correlation with the sound's first `longest` samples passes
  // `threshold` and that `accept`, when given, accepts; in samples at the full rate, -1 for none.
  template <class Accept>
  static long Search(const Stream &mix, std::vector<float> line, int scale, long from, long span,
                     long longest, double threshold, Accept accept) {
    if ((long)line.size() > longest / scale) line.resize((size_t)(longest / scale));
    if (line.size() < 100) return -1;
    double lineEnergy = 0;
    for (float v : line) lineEnergy += v * v;
    const long n = (long)line.size(), size = (long)mix.m_Samples.size();
    const long first = std::max(0L, from / scale), last = std::min(size - n, first + span / scale);
    for (long p = first; p <= last; ++p) {
      double energy = mix.m_Energy[p + n] - mix.m_Energy[p];
      if (energy < lineEnergy * 0.01) continue;  // silence, or far too quiet to be the sound
      double dot = 0;
      for (long i = 0; i < n; ++i) dot += line[i] * mix.m_Samples[p + i];
      if (dot / std::sqrt(energy * lineEnergy) >= threshold && Passes(accept, p * scale))
        return p * scale;
    }
    return -1;
  }
  static bool Passes(std::nullptr_t, long) { return true; }
  template <class Accept>
  static bool Passes(const Accept &accept, long at) { return accept(at); }

  struct Stream {
    std::vector<float> m_Samples;
    std::vector<double> m_Energy;  // prefix sums of the squared samples
    void Set(std::vector<float> samples) {
      m_Samples = std::move(samples);
      m_Energy.assign(m_Samples.size() + 1, 0.0);
      for (size_t i = 0; i < m_Samples.size(); ++i)
        m_Energy[i + 1] = m_Energy[i] + (double)m_Samples[i] * m_Samples[i];
    }
  };

  // A sound of the play folder ("Sounds\\KTRNX70.S8B"): the world's sounds are uncompressed
  // 16-bit mono at 22050 Hz, their samples right after the 48-byte header.
  std::vector<float> Sound(const std::string &file) const {
    std::string path = m_Dir + "/" + file;
    for (char &c : path)
      if (c == '\\') c = '/';
    std::string bytes = fixtures::ReadRawFile(path);
    std::vector<float> samples;
    for (size_t i = 48; i + 1 < bytes.size(); i += 2)
      samples.push_back((float)(int16_t)((uint8_t)bytes[i] | (uint8_t)bytes[i + 1] << 8));
    return samples;
  }

  template <class T>
  static std::vector<float> Average(const std::vector<T> &in, size_t group) {
    std::vector<float> out(in.size() / group);
    for (size_t i = 0; i < out.size(); ++i) {
      float sum = 0;
      for (size_t k = 0; k < group; ++k) sum += (float)in[i * group + k];
      out[i] = sum / (float)group;
    }
    return out;
  }

  std::string m_Dir;
  Stream m_Sharp, m_Coarse;
};

// The name line of a racer at a place.
std::string NameLine(int racer, int place) {
  const char *names[4] = {"23", "20", "21", "22"};
  return std::string(place == 1 ? "Sounds\\KTRNY" : "Sounds\\KTRNX") + names[racer] + ".S8B";
}
std::string PlaceLine(int place) { return "Sounds\\KTRNX7" + std::to_string(place - 1) + ".S8B"; }

// The race start's lines, one after the other: the flight's (when it is flown) and the
// cockpit's; the start of each, -1 from the first one missing on.
std::vector<long> RaceStartLines(const Voices &voices, bool flight, long from = 0) {
  std::vector<std::string> lines;
  if (flight) {
    // The first line, one of three, may sound with the end of the computer's question, which
    // the answer does not cut: the one heard first. (Lines of a few spoken words can come close
    // to another line's sound later on.)
    long opening = -1;
    for (int line = 0; line < 3; ++line) {
      const long at = voices.Find("Sounds\\KTRNX1" + std::to_string(line) + ".S8B", from, 0.7);
      if (at >= 0 && (opening < 0 || at < opening)) opening = at;
    }
    EXPECT_GE(opening, 0) << "the flight's first line";
    from = opening + 4;
    lines = {"Sounds\\KTRNX13.S8B", "Sounds\\KTRNX22.S8B", "Sounds\\KTRNX21.S8B",
             "Sounds\\KTRNX20.S8B", "Sounds\\KTRNY23.S8B"};
  }
  for (const char *line : {"Sounds\\KTRNX30.S8B", "Sounds\\KTRNX40.S8B", "Sounds\\KTRNX41.S8B",
                           "Sounds\\KTRNX50.S8B", "Sounds\\KTRNX51.S8B", "Sounds\\KTRNX52.S8B",
                           "Sounds\\KTRNX53.S8B", "Sounds\\KTRNX54.S8B"})
    lines.push_back(line);
  std::vector<long> heard = voices.Sequence(lines, from);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_GE(heard[i], 0) << lines[i];
  return heard;
}

// The podium as the frames show it: its first frame, the first frame with each place's
// portrait, and the racer at each place once all four stand.
struct Podium {
  size_t shown = 0;
  size_t filled[5] = {0, 0, 0, 0, 0};
  int racers[5] = {-1, -1, -1, -1, -1};
};
Podium ReadPodium(const WorldRun &run, size_t from) {
  Podium p;
  p.shown = run.FirstFrame(from, IsPodium);
  for (int place = 4; place >= 1; --place)
    p.filled[place] = run.FirstFrame(p.shown, [place](const WorldFrame &f) {
      return IsPodium(f) && RacerAt(f, place) >= 0;
    });
  if (p.filled[1] < run.FrameCount()) {
    WorldFrame f = run.Frame(p.filled[1]);
    for (int place = 1; place <= 4; ++place) p.racers[place] = RacerAt(f, place);
  }
  return p;
}

// The podium's announcement from `from` on: places 4 to 1, each with the name of the racer
// whose portrait stands there; the start of each line.
std::vector<long> PodiumLines(const Voices &voices, const Podium &podium, long from) {
  std::vector<std::string> lines;
  for (int place = 4; place >= 1; --place) {
    lines.push_back(PlaceLine(place));
    if (podium.racers[place] >= 0) lines.push_back(NameLine(podium.racers[place], place));
  }
  std::vector<long> heard = voices.Sequence(lines, from);
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_GE(heard[i], 0) << lines[i];
  return heard;
}

// The first heard of the lines "Sounds\\KTRNX<number>.S8B" from `from` on; -1 for none.
long FirstOf(const Voices &voices, const std::vector<std::string> &numbers, long from) {
  long first = -1;
  for (const std::string &number : numbers) {
    long at = voices.Find("Sounds\\KTRNX" + number + ".S8B", from);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  return first;
}

class RaceReplayTest : public GameDirTest {
 protected:
  // A play folder on the circuit's entry with only the character's voice to be heard.
  void Prepare(WorldRun &run, const std::string &name) {
    ASSERT_TRUE(run.Prepare(m_Dir + "/" + name)) << "the generated world is missing";
    script::StartAtTheCircuit(run);
    ASSERT_TRUE(script::OnlyTheVoice(run));
    // The opponents of the first level all at the middle of its speeds (an empty range gives
    // its lower end), so that how the race ends follows from the driving, not from where the
    // generator's draws stand when the race starts.
    const std::string settings = run.m_Dir + "/Data/Reglages.ini";
    for (const char *key : {"MinSpd", "MaxSpd"})
      ASSERT_NE(WritePrivateProfileStringA("Niv1", key, "350", settings.c_str()), 0);
    run.m_FrameEvery = 20;
    run.m_TimeoutSeconds = 800;
  }
};

}  // namespace

TEST_F(RaceReplayTest, TheWinnerDancesThenLeavesTheCircuitForTheRoads) {
  WorldRun run;
  Prepare(run, "win");
  const int ready = script::FirstRaceStart(run, 500);
  script::FlyingStart(run, ready, ready + 90000);
  script::TwoFastLaps(run, ready);
  // The podium: the door, "Non", then the cockpit's door and "Oui" to end the session.
  const int door = ready + 100000;
  script::Click(run, door, script::kPodiumDoor);
  script::Click(run, door + 2000, script::kNo);
  script::Quit(run, door + 5000);
  script::Sort(run);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  ASSERT_TRUE(run.Says("session 1 ended")) << run.m_Output;

  // The question, the flight (the whole screen is the world), the cockpit, the start lights.
  size_t asked = run.FirstFrame(0, IsQuestion);
  ASSERT_LT(asked, run.FrameCount()) << "the circuit's question";
  size_t flight = run.FirstFrame(asked, [](const WorldFrame &f) {
    return !IsQuestion(f) && !IsCockpit(f) && f.Colours(0, 380, 639, 479) > 8;
  });
  ASSERT_LT(flight, run.FrameCount()) << "the camera flies over the grid";
  size_t seat = run.FirstFrame(flight, IsCockpit);
  ASSERT_LT(seat, run.FrameCount()) << "the driver's seat";
  size_t lights = run.FirstFrame(seat, StartLights);
  ASSERT_LT(lights, run.FrameCount()) << "the countdown";
  Podium podium = ReadPodium(run, lights);
  ASSERT_LT(podium.shown, run.FrameCount()) << "the race ends on the podium";
  // Places 4 to 1 fill one after the other, the child's photo frame at the first place.
  EXPECT_LT(podium.filled[4], podium.filled[3]);
  EXPECT_LT(podium.filled[3], podium.filled[2]);
  EXPECT_LT(podium.filled[2], podium.filled[1]);
  ASSERT_LT(podium.filled[1], run.FrameCount()) << "the first place fills";
  EXPECT_EQ(podium.racers[1], 0) << "the player wins";
  ExpectWholePodium(run.Frame(podium.filled[1]));
  std::vector<int> opponents = {podium.racers[2], podium.racers[3], podium.racers[4]};
  std::sort(opponents.begin(), opponents.end());
  EXPECT_EQ(opponents, (std::vector<int>{1, 2, 3})) << "each opponent once, below the player";
  for (int place = 2; place <= 4; ++place) {
    if (podium.racers[place] > 0) {
      EXPECT_FALSE(BigPortrait(run.Frame(podium.filled[1]), place, podium.racers[place]));
    }
  }
  // The dance, then the question, then the cockpit again at the circuit's gate.
  size_t dance = run.FirstFrame(podium.filled[1], Dancing);
  EXPECT_LT(dance, run.FrameCount()) << "the winner's dance";
  size_t again = run.FirstFrame(dance, [](const WorldFrame &f) { return IsPodium(f) && IsQuestion(f); });
  ASSERT_LT(again, run.FrameCount()) << "race again?";
  size_t roads = run.FirstFrame(again, IsCockpit);
  ASSERT_LT(roads, run.FrameCount()) << "no: the driver's seat";
  // The cockpit's door now asks the quit question, whose "Oui" ends the session as quit by the
  // player (on the circuit the same click would answer "Retour Voiture" and driving would go
  // on), at the circuit's place.
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Lieu"), "7") << "at the circuit";
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Niveau"), "1");

  // The lines in their order: the flight's, the cockpit's, the countdown's, the skid of the
  // flying start, then the podium's places and names as the portraits stand, the two
  // congratulations, the dance's music and the question.
  Voices voices;
  ASSERT_TRUE(voices.Load(run));
  std::vector<long> heard = RaceStartLines(voices, true);
  ASSERT_GE(heard.back(), 0);
  long skid = voices.Find("Sounds\\Derape1.S8B", heard.back(), 0.5, 2 * Voices::kRate, true);
  EXPECT_GE(skid, 0) << "the wheels spin at the flying start";
  std::vector<long> announced = PodiumLines(voices, podium, heard.back());
  ASSERT_GE(announced.back(), 0);
  long first = FirstOf(voices, {"60", "61", "62"}, announced.back());
  EXPECT_GE(first, 0) << "the first congratulations";
  long second = FirstOf(voices, {"65", "66"}, std::max(first, announced.back()));
  EXPECT_GT(second, first) << "the second congratulations";
  long music = voices.Find("Sounds\\Danse15.S8B", std::max(second, first));
  EXPECT_GT(music, second) << "the dance's music";
  long question = voices.Find("Sounds\\KTRNX81.S8B", std::max(music, announced.back()));
  EXPECT_GT(question, music) << "race again?";
}

TEST_F(RaceReplayTest, ALateStartLosesWithoutADanceAndRacesAgain) {
  WorldRun run;
  Prepare(run, "lose");
  const int ready = script::FirstRaceStart(run, 500);
  // The accelerator only half a minute after the start, and no steering: the car slides round
  // the turns along the outer barrier, and the opponents have their two laps long before.
  script::Hold(run, "UP", ready + 36000, ready + 130000);
  // The podium's door, "Oui": the race again, with the cockpit lines and the countdown only;
  // then the cockpit's door asks the circuit's question, answered "Retour Carte".
  const int door = ready + 140000;
  script::Click(run, door, script::kPodiumDoor);
  script::Click(run, door + 2000, script::kYes);
  const int again = script::ReadyClick(run, door + 2000, false);
  script::Click(run, again + 9000, script::kQuitIcon);
  script::Click(run, again + 10500, script::kBackToTheMap);
  script::Sort(run);
  ASSERT_EQ(run.Run(), 0) << run.m_Output;
  ASSERT_TRUE(run.Says("session 1 ended")) << run.m_Output;

  size_t asked = run.FirstFrame(0, IsQuestion);
  ASSERT_LT(asked, run.FrameCount()) << "the circuit's question";
  Podium podium = ReadPodium(run, asked);
  ASSERT_LT(podium.filled[1], run.FrameCount()) << "the race ends on the podium";
  EXPECT_EQ(podium.racers[4], 0) << "the player comes last";
  ASSERT_GT(podium.racers[1], 0);
  const WorldFrame all = run.Frame(podium.filled[1]);
  ExpectWholePodium(all);
  EXPECT_TRUE(BigPortrait(all, 1, podium.racers[1])) << "the winner's big portrait";
  for (int place = 2; place <= 3; ++place) {
    ASSERT_GT(podium.racers[place], 0);
    EXPECT_FALSE(BigPortrait(all, place, podium.racers[place]));
  }
  size_t question = run.FirstFrame(podium.filled[1], [](const WorldFrame &f) {
    return IsPodium(f) && IsQuestion(f);
  });
  ASSERT_LT(question, run.FrameCount()) << "race again?";
  EXPECT_GE(run.FirstFrame(podium.filled[1], [](const WorldFrame &f) {
              return IsPodium(f) && Dancing(f);
            }),
            question)
      << "no dance";
  // "Oui": from the podium straight into the driver's seat, no flight, until the start lights.
  size_t lights = run.FirstFrame(question, StartLights);
  ASSERT_LT(lights, run.FrameCount()) << "the countdown of the second race";
  for (size_t i = question; i < lights; ++i) {
    WorldFrame f = run.Frame(i);
    ASSERT_TRUE(IsPodium(f) || IsCockpit(f)) << "frame " << run.FramePath(i);
  }
  // "Retour Carte": the session ends as left by the player, for the map.
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "QuitteVolontaire"), "1");
  EXPECT_EQ(run.Read("shared/VELMOR.PHO", "Dozurive", "Lieu"), "8");

  Voices voices;
  ASSERT_TRUE(voices.Load(run));
  std::vector<long> heard = RaceStartLines(voices, true);
  ASSERT_GE(heard.back(), 0);
  EXPECT_EQ(voices.Find("Sounds\\Derape1.S8B", heard.back(), 0.5, 2 * Voices::kRate, true), -1)
      << "no flying start";
  std::vector<long> announced = PodiumLines(voices, podium, heard.back());
  ASSERT_GE(announced.back(), 0);
  long asking = voices.Find("Sounds\\KTRNX81.S8B", announced.back() + 4);
  ASSERT_GT(asking, announced.back()) << "race again?";
  for (const char *line : {"Sounds\\KTRNX60.S8B", "Sounds\\KTRNX61.S8B", "Sounds\\KTRNX62.S8B",
                           "Sounds\\KTRNX65.S8B", "Sounds\\KTRNX66.S8B", "Sounds\\Danse15.S8B"})
    EXPECT_EQ(voices.Find(line, announced.back() + 4, 0.95, asking - announced.back()), -1) << line;
  // The second race: the cockpit's lines and the countdown, none of the flight's.
  std::vector<long> second = RaceStartLines(voices, false, asking + 4);
  ASSERT_GE(second.front(), 0);
  for (const char *line : {"Sounds\\KTRNX13.S8B", "Sounds\\KTRNY23.S8B"})
    EXPECT_EQ(voices.Find(line, asking + 4, 0.95, second.front() - asking), -1) << line;
}
