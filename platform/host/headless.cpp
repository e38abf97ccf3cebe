// The headless host: frames into memory (and PNG files), audio pulled by the clock, input from
// the test or a script.
#include "host/headless.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/bootstrap.h"
#include "host/clock.h"
#include "host/pixels.h"
#include "host/png.h"

namespace vhost {
namespace {

// Runs the host interface without a desktop: windows are records in a map, and Present converts
// each valid frame into its window's record, optionally writes it as a PNG, then advances the
// frame count and the clock. Input comes from two queues that PollEvent drains, pushed events
// first and then script events that ParseInputLine produced, once the clock reaches their time.
// Polls and presents therefore drive each other through the stepped clock. Audio calls go straight
// to a ClockAudio, which produces samples only when pumped.
struct KeyName {
  const char *name;
  int vk;
};
const KeyName kKeyNames[] = {
    {"SPACE", 0x20},   {"RETURN", 0x0D}, {"ENTER", 0x0D}, {"ESCAPE", 0x1B}, {"LEFT", 0x25},
    {"UP", 0x26},      {"RIGHT", 0x27},  {"DOWN", 0x28},  {"CONTROL", 0x11}, {"SHIFT", 0x10},
    {"TAB", 0x09},     {"BACK", 0x08},
};

// Returns 0 for a word that names no key. The order of the tests decides what a word means: "7" is
// the digit key 0x37, because single characters are taken before numbers, while "0x07" reaches
// strtol and gives 7.
int ParseKey(const std::string &word) {
  if (word.empty()) return 0;
  if (word.size() == 1) {
    char c = word[0];
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return c;
  }
  for (const KeyName &k : kKeyNames)
    if (strcasecmp(word.c_str(), k.name) == 0) return k.vk;
  if ((word[0] == 'F' || word[0] == 'f') && word.size() <= 3) {
    int n = atoi(word.c_str() + 1);
    // F1 is 0x70 and the numbers run on, so F5 gives 0x74. F13 fails the range, and then strtol
    // too, since it does not start with a digit.
    if (n >= 1 && n <= 12) return 0x70 + n - 1;
  }
  char *end = nullptr;
  long v = strtol(word.c_str(), &end, 0);
  if (end && *end == 0 && v > 0 && v < 256) return (int)v;
  return 0;
}

// An absent button means left. An unknown word gives 0, which makes ParseInputLine reject the
// whole line.
int ParseButton(const std::string &word) {
  if (word.empty() || word == "left") return 1;
  if (word == "right") return 2;
  if (word == "middle") return 3;
  return 0;
}

Host *CreateHeadless() { return new HeadlessHost(); }
bool HeadlessAvailable() { return true; }

}  // namespace

const HostBootstrap kHeadlessHostBootstrap = {
    "headless", "no display: frames in memory, silent audio, scripted input", HeadlessAvailable,
    CreateHeadless};

// The outputs are already overwritten when a bad event word or argument makes it return false, so
// callers must use them only after true. Words after the expected arguments are ignored.
bool ParseInputLine(const std::string &line, uint32_t *time, Event *event, bool *alsoKeyUp) {
  std::istringstream in(line);
  std::string timeWord, kind;
  // A blank line or a lone word fails here, as both a time and an event are required.
  if (!(in >> timeWord >> kind) || timeWord[0] == '#') return false;
  char *end = nullptr;
  unsigned long t = strtoul(timeWord.c_str(), &end, 10);
  // The whole word must be a number: "12x" leaves end on the x and the line is dropped.
  if (!end || *end) return false;
  *time = (uint32_t)t;
  *event = Event();
  *alsoKeyUp = false;
  if (kind == "move" || kind == "down" || kind == "up") {
    int x, y;
    if (!(in >> x >> y)) return false;
    std::string button;
    in >> button;
    event->x = x;
    event->y = y;
    if (kind == "move") {
      event->type = EventType::MouseMove;
    } else {
      event->type = kind == "down" ? EventType::MouseDown : EventType::MouseUp;
      event->button = ParseButton(button);
      if (!event->button) return false;
    }
    return true;
  }
  if (kind == "keydown" || kind == "keyup" || kind == "key") {
    std::string key;
    in >> key;
    event->vk = ParseKey(key);
    if (!event->vk) return false;
    // One call yields one event, so "key" gives the press here and asks the caller, through
    // alsoKeyUp, to add the release.
    event->type = kind == "keyup" ? EventType::KeyUp : EventType::KeyDown;
    *alsoKeyUp = kind == "key";
    return true;
  }
  if (kind == "focus") event->type = EventType::FocusGained;
  else if (kind == "unfocus") event->type = EventType::FocusLost;
  else if (kind == "close") event->type = EventType::Close;
  else return false;
  return true;
}

HeadlessHost::HeadlessHost() {
  if (const char *frames = getenv("VELMOR_FRAMES")) {
    std::string value(frames);
    // The last colon is the one that counts, and only with nothing but digits after it: "out:10"
    // writes every tenth frame into out, while "a:b" stays a directory name.
    size_t colon = value.rfind(':');
    if (colon != std::string::npos && colon + 1 < value.size() &&
        value.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
      m_FramesEvery = atol(value.c_str() + colon + 1);
      // Present takes a remainder by this value, so it must not be 0.
      if (m_FramesEvery < 1) m_FramesEvery = 1;
      value.erase(colon);
    }
    m_FramesDir = value;
    mkdir(m_FramesDir.c_str(), 0777);  // a missing last directory is made
  }
  if (const char *desktop = getenv("VELMOR_DESKTOP")) {
    int w, h, b;
    if (sscanf(desktop, "%dx%dx%d", &w, &h, &b) == 3) SetDesktop(w, h, b);
  }
  if (const char *input = getenv("VELMOR_INPUT")) {
    FILE *f = fopen(input, "rb");
    if (f) {
      std::string text;
      char buffer[4096];
      size_t n;
      // The size test bounds the script held in memory to about 64 MiB; what follows is not read.
      while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0 && text.size() < (64u << 20))
        text.append(buffer, n);
      fclose(f);
      SetInputScript(text);
    } else {
      fprintf(stderr, "platform: cannot read VELMOR_INPUT file %s\n", input);
    }
  }
}

HeadlessHost::~HeadlessHost() { CloseAudio(); }

// Starts the new script from its first event, but leaves pushed events queued. Times are not
// sorted, so events stay in line order.
void HeadlessHost::SetInputScript(const std::string &text) {
  m_Script.clear();
  m_ScriptPos = 0;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    TimedEvent timed;
    bool alsoUp = false;
    if (!ParseInputLine(line, &timed.time, &timed.event, &alsoUp)) continue;
    m_Script.push_back(timed);
    if (alsoUp) {
      // The release has the same time as the press and follows it directly, so two successive
      // polls can deliver them.
      timed.event.type = EventType::KeyUp;
      m_Script.push_back(timed);
    }
  }
}

int HeadlessHost::CreateWindow(const WindowDesc &desc) {
  // Identifiers only grow and are not reused after DestroyWindow. The map's key order is thus
  // creation order, which EventTarget and LastCreatedWindow rely on.
  int id = m_NextWindow++;
  HeadlessWindow &w = m_Windows[id];
  w.title = desc.title ? desc.title : "";
  w.width = desc.width;
  w.height = desc.height;
  w.visible = desc.visible;
  w.order = id;
  return id;
}

void HeadlessHost::DestroyWindow(int window) { m_Windows.erase(window); }

void HeadlessHost::ShowWindow(int window, bool visible) {
  auto it = m_Windows.find(window);
  if (it != m_Windows.end()) it->second.visible = visible;
}

void HeadlessHost::SetWindowTitle(int window, const char *title) {
  auto it = m_Windows.find(window);
  if (it != m_Windows.end()) it->second.title = title ? title : "";
}

void HeadlessHost::MoveWindow(int window, int x, int y, int width, int height) {
  auto it = m_Windows.find(window);
  if (it == m_Windows.end()) return;
  it->second.x = x;
  it->second.y = y;
  it->second.width = width;
  it->second.height = height;
}

// Only records the mode for GetWindow to report; the window's own width and height stay unchanged.
// An unknown window or an empty size is refused.
bool HeadlessHost::SetDisplayMode(int window, bool fullscreen, int width, int height) {
  auto it = m_Windows.find(window);
  if (it == m_Windows.end() || width <= 0 || height <= 0) return false;
  it->second.fullscreen = fullscreen;
  it->second.modeWidth = width;
  it->second.modeHeight = height;
  return true;
}

void HeadlessHost::Present(int window, const Frame &frame) {
  // One period is 16666 microseconds. Wait does not sleep when the clock is stepped, so such runs
  // go as fast as they can.
  m_Pace.Wait(std::chrono::microseconds(1000000 / 60));
  auto it = m_Windows.find(window);
  if (it != m_Windows.end() && frame.pixels && frame.width > 0 && frame.height > 0) {
    HeadlessWindow &w = it->second;
    w.frame.resize((size_t)frame.width * frame.height);
    FrameToXrgb(frame, w.frame.data());
    w.frameWidth = frame.width;
    w.frameHeight = frame.height;
    // Numbering uses the count before this present, over all windows. With EVERY at 10, presents
    // 0, 10 and 20 are written, the second as frame-000010.png.
    if (!m_FramesDir.empty() && m_Presents % m_FramesEvery == 0) {
      char name[64];
      snprintf(name, sizeof(name), "/frame-%06ld.png", m_Presents);
      std::string path = m_FramesDir + name;
      if (!WritePng(path.c_str(), w.frame.data(), frame.width, frame.height, frame.width) &&
          !m_FrameErrorShown) {
        fprintf(stderr, "platform: cannot write %s (VELMOR_FRAMES)\n", path.c_str());
        m_FrameErrorShown = true;
      }
    }
  }
  // Outside the window test on purpose: a present to an unknown window still counts and still
  // moves the stepped clock, so a loop waiting on time goes on.
  ++m_Presents;
  m_LiveHeap.FramePresented();
  ClockFramePresented();
}

// Walks the windows in creation order, so the last assignment wins. Gives 0 when there are no
// windows.
int HeadlessHost::EventTarget() const {
  int best = 0, bestVisible = 0;
  for (const auto &entry : m_Windows) {
    best = entry.first;
    if (entry.second.visible) bestVisible = entry.first;
  }
  return bestVisible ? bestVisible : best;
}

bool HeadlessHost::PollEvent(Event *event) {
  // Pushed events ignore the clock and keep the window their sender set; script events get theirs
  // at delivery.
  if (!m_Pushed.empty()) {
    *event = m_Pushed.front();
    m_Pushed.pop_front();
    return true;
  }
  if (m_ScriptPos < m_Script.size()) {
    uint32_t now = ClockNow();
    const TimedEvent &next = m_Script[m_ScriptPos];
    // The signed difference keeps the test right across the clock's wrap: now 5 and time
    // 0xFFFFFFFB differ by 10, so the event is due. Only the next event is looked at, so a late
    // one holds back those after it.
    if ((int32_t)(now - next.time) >= 0) {
      *event = next.event;
      event->window = EventTarget();
      ++m_ScriptPos;
      return true;
    }
  }
  // Reached only when nothing was delivered. This lets a loop that polls without presenting move
  // the stepped clock on to the next script event.
  ClockInputIdle();
  return false;
}

void HeadlessHost::DesktopSize(int *width, int *height, int *bitsPerPixel) const {
  if (width) *width = m_DesktopWidth;
  if (height) *height = m_DesktopHeight;
  if (bitsPerPixel) *bitsPerPixel = m_DesktopBits;
}

bool HeadlessHost::OpenAudio(const AudioSpec &want, AudioSpec *got, AudioCallback callback,
                             void *user) {
  return m_Audio.Open(want, got, callback, user);
}

void HeadlessHost::CloseAudio() { m_Audio.Close(); }
void HeadlessHost::LockAudio() { m_Audio.Lock(); }
void HeadlessHost::UnlockAudio() { m_Audio.Unlock(); }
void HeadlessHost::PumpAudio() { m_Audio.Pump(); }

void HeadlessHost::PushEvent(const Event &event) { m_Pushed.push_back(event); }

// Copies the whole record, pixels included, so the result is unaffected by later presents or by
// destroying the window.
bool HeadlessHost::GetWindow(int window, HeadlessWindow *out) const {
  auto it = m_Windows.find(window);
  if (it == m_Windows.end()) return false;
  if (out) *out = it->second;
  return true;
}

int HeadlessHost::LastCreatedWindow() const {
  return m_Windows.empty() ? 0 : m_Windows.rbegin()->first;
}

// Each value is checked on its own: 800x0x32 changes the width and the depth but keeps the old
// height.
void HeadlessHost::SetDesktop(int width, int height, int bitsPerPixel) {
  if (width > 0) m_DesktopWidth = width;
  if (height > 0) m_DesktopHeight = height;
  if (bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32)
    m_DesktopBits = bitsPerPixel;
}

HeadlessHost *CurrentHeadless() {
  Host &host = Current();
  // The cast relies on the name alone, so no other host class may answer "headless". Calling this
  // creates the process's host if there is none yet.
  return strcmp(host.Name(), "headless") == 0 ? static_cast<HeadlessHost *>(&host) : nullptr;
}

}  // namespace vhost
