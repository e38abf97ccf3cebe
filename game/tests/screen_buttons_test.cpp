// What a child sees where it can click, on the generated world in the test's process: every
// screen (the cockpit, the yes/no and circuit questions, the help, the map, the level choice and
// the podium with its question) is opened by the game's own functions at 640 x 480 on the 3D
// card's driver, and its frames are taken while the mouse rests outside every zone and while it
// stands over each zone. Each zone's button fills most of its rectangle and stays inside it,
// nothing that could look like a button stands on the screens' plain parts, and the cockpit's
// event clips and the help's keyboard clips are seen whole through the cockpit's roof.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "game_process_test.h"
#include "host/headless.h"
#include "rkActionRaceMan.h"
#include "rkGameMain.h"
#include "rkGameManager.h"
#include "rkGameRaceScreens.h"
#include "rkList.h"
#include "tone_line.h"
#include "world_game.h"

namespace {

struct Rect {
  int x0, y0, x1, y1;  // inclusive, in the 640 x 480 frame
  bool Holds(int x, int y, int margin = 0) const {
    return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
  }
};

// The cursor a zone shows while the mouse stands over it.
enum class Over { Finger, HelpActive, Hand };

struct Zone {
  const char *name;
  Rect rect;
  Over over;
};

struct Frame {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  uint32_t At(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

bool Near(uint32_t a, uint32_t b, int tolerance = 14) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// The game's window on the headless host; its title and last presented picture.
bool GameWindow(vhost::HeadlessWindow *w) {
  vhost::HeadlessHost *host = vhost::CurrentHeadless();
  return host != nullptr && host->GetWindow(host->LastCreatedWindow(), w);
}
Frame LastPresented() {
  vhost::HeadlessWindow w;
  if (!GameWindow(&w)) return Frame{};
  return Frame{w.frameWidth, w.frameHeight, w.frame};
}

// The frames the test takes: the last picture presented when F12 reaches the main window, in
// the middle of a screen's own loop.
std::vector<Frame> g_Taken;
WNDPROC g_GameProc = nullptr;

LRESULT TakingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && wParam == VK_F12) {
    g_Taken.push_back(LastPresented());
    return 0;
  }
  return CallWindowProcA(g_GameProc, window, message, wParam, lParam);
}

// A screen's background: the colours (to 16 levels a channel) that cover at least 2 % of its
// plain parts, the pixels of its own pictures outside every zone.
class Background {
 public:
  Background(const Frame &f, const std::vector<Rect> &regions, const std::vector<Zone> &zones) {
    std::map<uint32_t, int> counts;
    int total = 0;
    for (const Rect &r : regions)
      for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x) {
          if (InZone(zones, x, y, 0)) continue;
          ++counts[Bin(f.At(x, y))];
          ++total;
        }
    for (const auto &c : counts)
      if (c.second * 50 >= total) m_Bins.push_back(c.first);
  }
  bool Is(uint32_t colour) const {
    return std::find(m_Bins.begin(), m_Bins.end(), Bin(colour)) != m_Bins.end();
  }
  static bool InZone(const std::vector<Zone> &zones, int x, int y, int margin) {
    for (const Zone &z : zones)
      if (z.rect.Holds(x, y, margin)) return true;
    return false;
  }

 private:
  static uint32_t Bin(uint32_t c) { return c >> 4 & 0x0F0F0F; }
  std::vector<uint32_t> m_Bins;
};

struct ScreenCase {
  const char *name;
  std::vector<Zone> zones;
  std::vector<Rect> regions;  // where the screen's own pictures are
  std::vector<Rect> plain;    // parts of them outside the zones with nothing to click
};

// The checks of one screen on the frame taken at rest and those taken over each zone.
void CheckScreen(const ScreenCase &screen, const Frame &rest, const std::vector<Frame> &overs) {
  SCOPED_TRACE(screen.name);
  ASSERT_EQ(rest.width, 640);
  ASSERT_EQ(overs.size(), screen.zones.size());
  Background background(rest, screen.regions, screen.zones);
  for (size_t i = 0; i < screen.zones.size(); ++i) {
    const Zone &zone = screen.zones[i];
    SCOPED_TRACE(zone.name);
    const Rect &r = zone.rect;
    // The game's zone is there: over its middle the mouse shows the zone's cursor (its picture
    // drawn at the mouse: the finger's skin, the lit help cursor's disc).
    const int mx = ((r.x0 + r.x1) / 2) & ~1, my = (r.y0 + r.y1) / 2;
    if (zone.over == Over::Finger) {
      EXPECT_TRUE(Near(overs[i].At(mx + 12, my + 5), 0xF0C8A0)) << "the finger over the zone";
    } else if (zone.over == Over::HelpActive) {
      EXPECT_TRUE(Near(overs[i].At(mx + 15, my + 10), 0xF0D020)) << "the lit help cursor";
    }
    // Most of the zone shows its button.
    int drawn = 0, all = 0;
    for (int y = r.y0; y <= std::min(r.y1, 479); ++y)
      for (int x = r.x0; x <= std::min(r.x1, 639); ++x, ++all)
        if (!background.Is(rest.At(x, y))) ++drawn;
    EXPECT_GT(drawn * 2, all) << drawn << " of " << all << " pixels differ from the background";
    // Whatever is drawn in the zone stays in it: everything joined to it lies in a zone (its own
    // or a neighbour's, which it may touch), within two pixels.
    const int margin = 16;
    const int bx0 = std::max(0, r.x0 - margin), by0 = std::max(0, r.y0 - margin);
    const int bx1 = std::min(639, r.x1 + margin), by1 = std::min(479, r.y1 + margin);
    std::vector<char> seen(size_t(bx1 - bx0 + 1) * size_t(by1 - by0 + 1), 0);
    auto index = [&](int x, int y) {
      return size_t(y - by0) * size_t(bx1 - bx0 + 1) + size_t(x - bx0);
    };
    std::vector<std::pair<int, int>> todo;
    for (int y = std::max(r.y0, 0); y <= std::min(r.y1, 479); ++y)
      for (int x = std::max(r.x0, 0); x <= std::min(r.x1, 639); ++x)
        if (!background.Is(rest.At(x, y))) {
          seen[index(x, y)] = 1;
          todo.push_back({x, y});
        }
    int outside = 0, ox = 0, oy = 0;
    while (!todo.empty()) {
      auto [x, y] = todo.back();
      todo.pop_back();
      if (!Background::InZone(screen.zones, x, y, 2)) {
        if (outside++ == 0) ox = x, oy = y;
        continue;
      }
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto &s : steps) {
        int nx = x + s[0], ny = y + s[1];
        if (nx < bx0 || nx > bx1 || ny < by0 || ny > by1 || seen[index(nx, ny)]) continue;
        seen[index(nx, ny)] = 1;
        if (!background.Is(rest.At(nx, ny))) todo.push_back({nx, ny});
      }
    }
    EXPECT_EQ(outside, 0) << "the button reaches out of the zones at (" << ox << ", " << oy << ")";
  }
  // The plain parts show the background: nothing there looks like something to click.
  for (const Rect &r : screen.plain) {
    int other = 0, all = 0;
    for (int y = r.y0; y <= r.y1; ++y)
      for (int x = r.x0; x <= r.x1; ++x) {
        if (Background::InZone(screen.zones, x, y, 0)) continue;
        ++all;
        if (!background.Is(rest.At(x, y))) ++other;
      }
    EXPECT_LT(other * 20, all) << "(" << r.x0 << ", " << r.y0 << ") - (" << r.x1 << ", " << r.y1
                               << "): " << other << " of " << all << " pixels are not plain";
  }
}

const Rect kScreen{0, 0, 639, 479};
const Rect kBar{0, 400, 639, 479};
// The cockpit's panels around the event window (which shows the world when no clip plays).
const std::vector<Rect> kCockpit = {{0, 0, 75, 89}, {260, 0, 639, 89}, {0, 284, 639, 479}};
// The event window in the frame: the roof is open over it.
const Rect kEventWindow{80, 0, 255, 143};

const std::vector<Zone> kCockpitZones = {
    {"Cockpit Carte", {18, 420, 170, 479}, Over::Finger},
    {"Cockpit Radio", {35, 355, 156, 412}, Over::Finger},
    {"Cockpit Klaxon", {280, 390, 360, 460}, Over::Finger},
    {"Cockpit Yeux", {490, 315, 590, 390}, Over::Hand},
    {"Cockpit Aide", {450, 405, 520, 479}, Over::Finger},
    {"Cockpit Quitter", {532, 408, 600, 479}, Over::Finger},
    {"Cockpit CamOut", {0, 0, 72, 60}, Over::Finger},
};

std::vector<Rect> With(std::vector<Rect> regions, const Rect &more) {
  regions.push_back(more);
  return regions;
}

class ScreenButtonsTest : public GameProcessTest {
 protected:
  void SetUp() override {
    GameProcessTest::SetUp();
    WriteWorld();
    // Every line 100 ms long, so that the screens' lines pass quickly.
    for (const char *folder : {"Sounds", "Synchro"}) {
      DIR *dir = opendir(folder);
      ASSERT_NE(dir, nullptr) << folder;
      while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 4 && (name.substr(name.size() - 4) == ".S8B" ||
                                name.substr(name.size() - 4) == ".s8b")) {
          ASSERT_TRUE(WriteTone(std::string(folder) + "/" + name, 100)) << name;
        }
      }
      closedir(dir);
    }
    g_Taken.clear();
  }
  void TearDown() override {
    if (g_hMainWnd != nullptr && g_GameProc != nullptr)
      SetWindowLongPtrA(g_hMainWnd, GWLP_WNDPROC, (LONG_PTR)g_GameProc);
    g_GameProc = nullptr;
    GameProcessTest::TearDown();
  }

  // The game full screen at 640 x 480 on the 3D card (the world's display configuration), the
  // world loaded and a session started, the car at the garage's entry.
  rkGameManager &LoadGame() {
    rkGameManager &game = StartWorldGame(false);
    game.m_bWorldChanged = 0;
    g_GameProc = (WNDPROC)SetWindowLongPtrA(g_hMainWnd, GWLP_WNDPROC, (LONG_PTR)TakingProc);
    return game;
  }

  // Input for one screen, startMs after Run: the mouse at rest outside every zone and a frame
  // taken, then over each zone's middle with a frame taken there, then the events of `then`
  // (the click that closes the screen), timed from the last frame taken; m_PlanEnd is when
  // that was. Run sends all the planned input.
  void Plan(int startMs, const std::vector<Zone> &zones,
            const std::vector<std::pair<int, std::string>> &then = {}) {
    std::vector<std::pair<int, std::string>> events = {{startMs, "move 636 100"},
                                                       {startMs + 300, "key F12"}};
    int t = startMs + 400;
    for (const Zone &z : zones) {
      std::string at = std::to_string(((z.rect.x0 + z.rect.x1) / 2) & ~1) + " " +
                       std::to_string((z.rect.y0 + z.rect.y1) / 2);
      events.push_back({t, "move " + at});
      events.push_back({t + 150, "key F12"});
      t += 200;
    }
    for (const auto &e : then) events.push_back({t + e.first, e.second});
    m_Events.insert(m_Events.end(), events.begin(), events.end());
    m_PlanEnd = t;
  }
  static std::vector<std::pair<int, std::string>> Click(int at, int x, int y) {
    std::string where = std::to_string(x) + " " + std::to_string(y);
    return {{at, "move " + where}, {at + 10, "down " + where}, {at + 20, "up " + where}};
  }
  void Run() {
    std::sort(m_Events.begin(), m_Events.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    std::string text;
    uint32_t now = timeGetTime();
    for (const auto &e : m_Events)
      text += std::to_string(now + (uint32_t)e.first) + " " + e.second + "\n";
    vhost::CurrentHeadless()->SetInputScript(text);
    m_Events.clear();
  }
  // The checks of a screen on the frames taken from the index on: the one at rest, then one
  // over each zone.
  void Check(const ScreenCase &screen, size_t from) {
    ASSERT_GE(g_Taken.size(), from + 1 + screen.zones.size()) << screen.name;
    std::vector<Frame> overs(g_Taken.begin() + (long)from + 1,
                             g_Taken.begin() + (long)(from + 1 + screen.zones.size()));
    CheckScreen(screen, g_Taken[from], overs);
  }

  std::vector<std::pair<int, std::string>> m_Events;
  int m_PlanEnd = 0;
};

// The cockpit: frames of the game's own loop.
void RunFrames(rkGameManager &game, int frames) {
  for (int i = 0; i < frames; ++i) {
    PumpMessages(0);
    ASSERT_EQ(game.Tick(), 1);
  }
}

TEST_F(ScreenButtonsTest, CockpitQuestionsAndHelpShowTheirButtonsInTheirZones) {
  rkGameManager &game = LoadGame();
  // The window is titled with the product's name.
  vhost::HeadlessWindow window;
  ASSERT_TRUE(GameWindow(&window));
  EXPECT_EQ(window.title, "Velmor");
  // The cockpit while driving.
  Plan(0, kCockpitZones);
  Run();
  RunFrames(game, (m_PlanEnd + 100) / (int)kStep);
  ASSERT_EQ(g_Taken.size(), 1 + kCockpitZones.size());
  CheckScreen({"cockpit", kCockpitZones, kCockpit, {}}, g_Taken[0],
              std::vector<Frame>(g_Taken.begin() + 1, g_Taken.end()));

  // The door's question, answered "Non".
  const std::vector<Zone> yesNo = {{"Oui", {202, 215, 288, 299}, Over::Finger},
                                   {"Non", {336, 215, 418, 301}, Over::Finger},
                                   {"Cockpit Aide ON", {450, 405, 520, 479}, Over::Finger}};
  const Rect board{140, 87, 439, 326};
  size_t from = g_Taken.size();
  Plan(0, yesNo, Click(100, 380, 250));
  Run();
  game.m_pQuitFunc->Execute(game.m_pQuitZone, nullptr);
  EXPECT_EQ(game.m_pQuitZone->m_Result, 0);
  Check({"quit question", yesNo, With(kCockpit, board), {board}}, from);

  // The circuit's question, answered by its door ("stay").
  const std::vector<Zone> circuit = {{"Retour Carte", {235, 69, 395, 189}, Over::Finger},
                                     {"Retour Voiture", {235, 210, 395, 330}, Over::Finger},
                                     {"Circuit Quitter", {532, 408, 600, 479}, Over::Finger}};
  const Rect circuitBoard{120, 16, 519, 345};
  from = g_Taken.size();
  Plan(0, circuit, Click(100, 566, 440));
  Run();
  game.m_pCircuitFunc->Execute(game.m_pQuitZone, nullptr);
  Check({"circuit question", circuit, With(kCockpit, circuitBoard), {circuitBoard}}, from);

  // The help, closed by its door.
  const std::vector<Zone> help = {
      {"Cockpit Aide Carte", {18, 420, 170, 479}, Over::HelpActive},
      {"Cockpit Aide Radio", {35, 355, 156, 412}, Over::HelpActive},
      {"Cockpit Aide Klaxon", {280, 390, 360, 460}, Over::HelpActive},
      {"Cockpit Aide Volant", {215, 340, 425, 479}, Over::HelpActive},
      {"Cockpit Aide Ordi", {490, 315, 590, 390}, Over::HelpActive},
      {"Cockpit Aide Essence", {180, 370, 210, 470}, Over::HelpActive},
      {"Cockpit Aide ChangeVue", {0, 0, 72, 60}, Over::HelpActive},
      {"Cockpit Aide Aide", {450, 405, 520, 479}, Over::HelpActive},
      {"Cockpit Aide Quitter", {532, 408, 600, 479}, Over::HelpActive}};
  from = g_Taken.size();
  Plan(0, help, Click(100, 566, 440));
  Run();
  rkZone2D *helpZone = game.m_pHelpZone;
  ASSERT_NE(helpZone, nullptr);
  helpZone->GetClickFunc(1)->Execute(helpZone, nullptr);
  Check({"help", help, kCockpit, {}}, from);
}

TEST_F(ScreenButtonsTest, MapLevelChoiceAndPodiumShowTheirButtonsInTheirZones) {
  rkGameManager &game = LoadGame();
  // The car marker's zone: the marker (16 x 16) centred on the car's place on the map.
  const int px = 200 - (int)(game.m_CarPosition[0] * -0.93984962f);
  const int pz = 200 - (int)(game.m_CarPosition[2] * 0.93984962f);
  const Rect marker{px - 8 + 120, pz - 8, px - 8 + 120 + 15, pz - 8 + 15};
  const std::vector<Zone> map = {{"Map Voiture", marker, Over::Finger},
                                 {"Map Garage", {290, 220, 354, 280}, Over::Finger},
                                 {"Map Circuit", {286, 100, 366, 150}, Over::Finger},
                                 {"Map Ferme", {56, 186, 176, 276}, Over::Finger},
                                 {"Map Chateau", {484, 110, 564, 170}, Over::Finger},
                                 {"Map Espace", {435, 174, 487, 244}, Over::Finger},
                                 {"Map Labo", {456, 300, 531, 370}, Over::Finger},
                                 {"Map Ville", {390, 5, 512, 65}, Over::Finger},
                                 {"Map Envi", {190, 10, 300, 66}, Over::Finger},
                                 {"Barico Niveau", {270, 400, 358, 479}, Over::Finger},
                                 {"Barico Aide", {450, 400, 549, 479}, Over::Finger},
                                 {"Barico Quitter", {540, 400, 639, 479}, Over::Finger}};
  const std::vector<Zone> level = {{"Choix Niv1", {173, 240, 255, 340}, Over::Finger},
                                   {"Choix Niv2", {265, 170, 347, 268}, Over::Finger},
                                   {"Choix Niv3", {370, 250, 450, 350}, Over::Finger},
                                   {"Choix Aide", {450, 400, 549, 479}, Over::Finger},
                                   {"Choix Quitter", {540, 400, 639, 479}, Over::Finger}};
  // The map, then its level icon opens the level choice, closed by its door, then the map's
  // door. The first map of the session begins with its introduction line.
  Plan(200, map, Click(100, 300, 440));
  const int levelStart = m_PlanEnd + 400;
  Plan(levelStart, level, Click(100, 600, 440));
  for (const auto &e : Click(m_PlanEnd + 600, 600, 440)) m_Events.push_back(e);
  Run();
  rkZone2D *mapZone = (rkZone2D *)game.m_pCockpitManager->m_Zones->m_Head->m_Object;
  ASSERT_STREQ(mapZone->m_Name, "Cockpit Carte");
  mapZone->GetClickFunc(1)->Execute(mapZone, nullptr);
  Check({"map", map, {kScreen}, {kBar}}, 0);
  Check({"level choice", level, {{95, 0, 544, 399}, kBar}, {{95, 0, 544, 399}, kBar}},
        1 + map.size());

  // The podium of a race the player came second in, then its question, answered "Non".
  const std::vector<Zone> podium = {{"Barico Aide", {450, 400, 549, 479}, Over::Finger},
                                    {"Barico Quitter", {540, 400, 639, 479}, Over::Finger},
                                    {"ZoneConcurrent 1", {14, 9, 214, 189}, Over::Finger},
                                    {"ZoneConcurrent 2", {150, 54, 350, 234}, Over::Finger},
                                    {"ZoneConcurrent 3", {288, 118, 488, 298}, Over::Finger},
                                    {"ZoneConcurrent 4", {428, 175, 628, 355}, Over::Finger}};
  const std::vector<Zone> again = {{"Oui", {202, 215, 288, 299}, Over::Finger},
                                   {"Non", {336, 215, 418, 301}, Over::Finger}};
  game.EnterCircuit();
  rkRaceList *list = game.m_pRaceMan->m_RaceList;
  list->ClearRanking();
  for (uint32_t racer : {2u, 0u, 1u, 3u}) list->AppendRank(racer);
  game.m_pRaceMan->m_State = RKRACE_RACING;
  game.m_pRaceMan->m_Finished = 1;
  game.m_bRacing = 1;
  // The presentation of the four places has passed by then.
  size_t from = g_Taken.size();
  Plan(6000, podium, Click(100, 600, 440));
  Plan(m_PlanEnd + 1000, again, Click(100, 380, 250));
  Run();
  game.UpdateRace();
  EXPECT_EQ(game.m_bRacing, 0);
  Check({"podium", podium, {kScreen}, {kBar}}, from);
  Check({"race again?", again, {{140, 87, 439, 326}}, {{140, 87, 439, 326}}},
        from + 1 + podium.size());
}

// The share of the rectangle's pixels near the colour.
double Share(const Frame &f, const Rect &r, uint32_t colour) {
  int near = 0, all = 0;
  for (int y = r.y0; y <= r.y1; ++y)
    for (int x = r.x0; x <= r.x1; ++x, ++all)
      if (Near(f.At(x, y), colour)) ++near;
  return all ? (double)near / all : 0.0;
}

TEST_F(ScreenButtonsTest, EventAndKeyboardClipsAreSeenWholeThroughTheRoof) {
  rkGameManager &game = LoadGame();
  const uint32_t roof = 0xE0C030;  // the yellow cockpit's, under which the clips were hidden
  // A cockpit event clip of the ordinary world, started at once: its sky fills the window's
  // rows under the roof's place, its border the window's left edge, its road the rows below.
  game.StopEventVideo();
  game.m_EventWaiting = 1;
  game.m_EventPlaying = 0;
  game.m_EventDelay = 0;
  game.m_EventWaitStart = timeGetTime();
  RunFrames(game, 20);
  ASSERT_EQ(game.m_EventPlaying, 1);
  Frame f = LastPresented();
  ASSERT_EQ(f.width, 640);
  const Rect underRoof{kEventWindow.x0 + 6, 6, kEventWindow.x1 - 6, 85};
  EXPECT_GT(Share(f, underRoof, 0x6090D0), 0.7) << "the clip's sky where the roof was";
  EXPECT_EQ(Share(f, kEventWindow, roof), 0.0);
  EXPECT_GT(Share(f, {kEventWindow.x0, 6, kEventWindow.x0 + 3, 137}, 0x606870), 0.9)
      << "the clip's left edge";
  EXPECT_GT(Share(f, {kEventWindow.x0 + 6, 110, kEventWindow.x1 - 6, 116}, 0x505050), 0.9)
      << "the clip's road";
  game.StopEventVideo();

  // The help's first keyboard clip, the up arrow lit, while its line (here a second long) is
  // said: the key at the top of the clip is seen.
  ASSERT_TRUE(WriteTone("Sounds/KTRIC05.S8B", 1000));
  m_Events = {{600, "key F12"}};
  Run();
  game.PlayKeyboardClip("Vmd\\Clavier2.vmd", "Sounds\\KTRIC05.S8B");
  ASSERT_EQ(g_Taken.size(), 1u);
  const Frame &k = g_Taken[0];
  const int x = kEventWindow.x0, y = kEventWindow.y0;
  EXPECT_GT(Share(k, {x + 70, y + 12, x + 106, y + 24}, 0xF0D040), 0.8) << "the lit up arrow";
  EXPECT_GT(Share(k, {x + 22, y + 60, x + 58, y + 66}, 0xC8C8C8), 0.8) << "the left arrow";
  EXPECT_GT(Share(k, {x + 22, y + 102, x + 154, y + 108}, 0xC8C8C8), 0.8) << "the space bar";
  EXPECT_EQ(Share(k, kEventWindow, roof), 0.0);
}

TEST_F(ScreenButtonsTest, TheRaceStartWaitsForTheClickWithAMouseThatClicks) {
  rkGameManager &game = LoadGame();
  // A race after the first of the visit: no flight; the level's line and the instructions,
  // then the start waits for a click anywhere, the cursor a mouse whose button flashes (its
  // blue body below the buttons, 16 to 26 pixels under the mouse's point), then the countdown.
  game.EnterCircuit();
  game.m_bRaceIntro = 0;
  m_Events = {{0, "move 300 300"}, {700, "key F12"}};
  for (const auto &e : Click(1000, 300, 300)) m_Events.push_back(e);
  Run();
  ASSERT_EQ(game.Tick(), 1);
  EXPECT_EQ(game.m_pRaceMan->m_State, RKRACE_RACING);
  ASSERT_EQ(g_Taken.size(), 1u);
  for (int dy : {16, 26})
    EXPECT_TRUE(Near(g_Taken[0].At(300 + 16, 300 + dy), 0x4060C0)) << "the mouse that clicks";
}

}  // namespace
