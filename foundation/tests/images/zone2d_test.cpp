// Click zones driven by scripted mouse input: the exact order of the callbacks, the results the
// manager keeps, cursor states, timed callbacks on an injected clock, and zones or managers
// that go away while the other still points at them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rkBitmap.h"
#include "rkCursor.h"
#include "rkList.h"
#include "rkZone2D.h"

namespace {

uint32_t g_Now = 0;
uint32_t TestClock() { return g_Now; }

// Installs the test clock for the life of the object.
struct ClockAt {
  explicit ClockAt(uint32_t now) {
    g_Now = now;
    m_Previous = rkSetClock(TestClock);
  }
  ~ClockAt() { rkSetClock(m_Previous); }
  rkClockFunc m_Previous;
};

typedef std::vector<std::string> Log;

// Appends "label:zone" (or "label:-" without a zone) and answers its own result.
class Recorder : public rkZone2DFunc {
 public:
  Recorder(Log *log, const char *label, int32_t result)
      : rkZone2DFunc(label), m_Log(log), m_Label(label), m_Result(result) {}
  int32_t Execute(rkZone2D *zone, void *data) override {
    m_Log->push_back(m_Label + ":" + (zone ? zone->m_Name : "-") + (data ? "+data" : ""));
    return m_Result;
  }
  Log *m_Log;
  std::string m_Label;
  int32_t m_Result;
};

class LoggedTimeout : public rkZone2DTimeoutFunc {
 public:
  LoggedTimeout(Log *log, uint32_t timeOut) : rkZone2DTimeoutFunc("ONCE", timeOut), m_Log(log) {}
  int32_t Execute(rkZone2D *zone, void *data) override {
    m_Log->push_back("once");
    return rkZone2DTimeoutFunc::Execute(zone, data);  // done from now on
  }
  Log *m_Log;
};

class RepeatingTimeout : public rkZone2DTimeoutFunc {
 public:
  RepeatingTimeout(Log *log, uint32_t timeOut) : rkZone2DTimeoutFunc(nullptr, timeOut), m_Log(log) {}
  int32_t Execute(rkZone2D *zone, void *) override {
    m_Log->push_back(std::string("timeout:") + (zone ? zone->m_Name : "-"));
    return 99;
  }
  Log *m_Log;
};

std::string Joined(const Log &log) {
  std::string text;
  for (const std::string &entry : log) text += (text.empty() ? "" : " ") + entry;
  return text;
}

class Zones : public ::testing::Test {
 protected:
  Zones() {
    m_Frame = new rkBitmap16(4, 4);
    m_Cursor = new rkCursor(nullptr, m_Frame);
    m_Manager = new rkZone2DManager(nullptr, m_Cursor, 2, 2);
  }
  ~Zones() override { delete m_Manager; }

  rkZone2D *AddZone(const char *name, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    rkZone2D *zone = new rkZone2D(name, m_Manager, x0, y0, x1, y1, 0, nullptr);
    m_Manager->m_Zones->AddRear(zone);
    return zone;
  }
  Recorder *Func(const char *label, int32_t result) { return new Recorder(&m_Log, label, result); }

  Log m_Log;
  rkBitmap16 *m_Frame;
  rkCursor *m_Cursor;
  rkZone2DManager *m_Manager;
};

struct Step {
  int32_t x, y, button;
  const char *calls;     // callbacks in order, as the recorders write them
  int32_t result;        // what Update returns
  int32_t cursorState;
  int32_t done;
};

TEST_F(Zones, ScriptedMouseRunsCallbacksInOrder) {
  rkZone2D *a = AddZone("A", 10, 10, 20, 20);
  rkZone2D *b = AddZone("B", 40, 40, 15, 15);  // corners in any order; overlaps A, which wins
  a->SetEnterFunc(Func("enter", 11));
  a->SetLeaveFunc(Func("leave", 12));
  a->SetHoverFunc(Func("hover", 13));
  a->SetClickFunc(1, Func("click1", 17));
  b->SetEnterFunc(Func("enter", 21));
  b->SetLeaveFunc(Func("leave", 22));
  b->SetExitOnClick(1, 1);
  b->m_Result = 7;
  m_Manager->SetFunction(2, Func("global2", 31));

  const Step script[] = {
      {0, 0, 0, "", 0, -1, 0},                                  // over nothing
      {12, 12, 1, "enter:A", 11, 1, 0},                         // entered with the button down: no press yet
      {12, 12, 1, "hover:A", 13, 1, 0},                         // the press is seen, the click waits
      {90, 90, 0, "leave:A click1:A enter:A", 17, 1, 0},        // the click, wherever the mouse is
      {90, 90, 0, "leave:A", 12, -1, 0},                        // now the mouse has left
      {30, 30, 0, "enter:B", 21, 0, 0},
      {30, 30, 1, "", 0, 1, 0},                                 // exits on 1 without a click callback
      {30, 30, 0, "leave:B enter:B", 0, 1, 1},                  // finishes the manager, returns 0
      {17, 17, 2, "global2:- leave:B enter:A", 11, 0, 1},       // A wins the overlap; 2 is not A's
      {17, 17, 2, "global2:- hover:A", 13, 0, 1},               // no press: A does not react to 2
      {20, 20, 0, "hover:A", 13, 0, 1},                         // corners are inclusive
      {21, 5, 0, "leave:A", 12, -1, 1},
  };
  for (size_t i = 0; i < sizeof script / sizeof script[0]; ++i) {
    const Step &s = script[i];
    m_Log.clear();
    int32_t result = m_Manager->Update(s.x, s.y, s.button, 0, nullptr);
    SCOPED_TRACE("step " + std::to_string(i));
    EXPECT_EQ(Joined(m_Log), s.calls);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(m_Manager->m_CursorState, s.cursorState);
    EXPECT_EQ(m_Manager->m_Done, s.done);
  }
  EXPECT_EQ(m_Manager->m_Result, 7);
  EXPECT_EQ(m_Manager->m_MouseX, 21);
  EXPECT_EQ(m_Manager->m_CurrentZone, nullptr);
}

TEST_F(Zones, ScaledRectanglesAndButtonNumbers) {
  rkZone2D *a = AddZone("A", 10, 10, 20, 20);
  a->SetClickFunc(1, Func("click1", 5));
  struct Probe {
    float scale;
    int32_t x, y;
    bool hit;
  };
  const Probe probes[] = {{1.0f, 10, 10, true},  {1.0f, 20, 20, true},  {1.0f, 21, 15, false},
                          {1.0f, 9, 15, false},  {1.5f, 15, 15, true},  {1.5f, 30, 30, true},
                          {1.5f, 14, 15, false}, {1.5f, 31, 15, false}, {1e30f, 0, 0, false}};
  for (const Probe &p : probes) {
    m_Manager->m_ScaleX = m_Manager->m_ScaleY = p.scale;
    m_Manager->m_CurrentZone = nullptr;
    m_Manager->m_MouseX = p.x;
    m_Manager->m_MouseY = p.y;
    EXPECT_EQ(m_Manager->HitTest(), p.hit ? 1 : 0) << p.scale << " at " << p.x << ", " << p.y;
    EXPECT_EQ(m_Manager->m_CurrentZone, p.hit ? a : nullptr);
  }
  m_Manager->m_ScaleX = m_Manager->m_ScaleY = 1.0f;

  // Buttons outside 1..n have no exit flag, click callback or manager-wide callback.
  Recorder *never = Func("never", 1);
  never->Hold();
  for (int32_t button : {0, 3, -1, 0x7FFFFFFF}) {
    a->SetExitOnClick(button, 1);
    EXPECT_EQ(a->GetExitOnClick(button), 0) << button;
    a->SetClickFunc(button, never);
    EXPECT_EQ(a->GetClickFunc(button), nullptr);
    m_Manager->SetFunction(button, never);
  }
  EXPECT_EQ(never->m_RefCount, 1u) << "nothing took the callback";
  never->Release();
  m_Log.clear();
  for (int32_t button : {3, -1, 0x7FFFFFFF, 3}) {
    m_Manager->Update(15, 15, button, 0, nullptr);
    EXPECT_EQ(m_Manager->m_CursorState, 0) << button;
    EXPECT_EQ(m_Manager->m_ClickPending, 0);
  }
  EXPECT_TRUE(m_Log.empty()) << Joined(m_Log);
  m_Manager->Update(15, 15, 1, 0, nullptr);
  m_Manager->Update(15, 15, 0, 0, nullptr);
  EXPECT_EQ(Joined(m_Log), "click1:A");
}

TEST_F(Zones, DisabledManagerForgetsAPendingClick) {
  rkZone2D *a = AddZone("A", 0, 0, 100, 100);
  a->SetEnterFunc(Func("enter", 1));
  a->SetClickFunc(1, Func("click1", 2));
  m_Manager->Update(5, 5, 0, 0, nullptr);
  m_Manager->Update(5, 5, 1, 0, nullptr);
  ASSERT_EQ(m_Manager->m_ClickPending, 1);
  m_Manager->m_Disabled = 1;
  m_Log.clear();
  EXPECT_EQ(m_Manager->Update(5, 5, 1, 0, nullptr), 0);
  EXPECT_EQ(m_Manager->m_CurrentZone, nullptr);
  EXPECT_EQ(m_Manager->m_PreviousZone, nullptr);
  EXPECT_EQ(m_Manager->m_CursorState, -1);
  m_Manager->m_Disabled = 0;
  EXPECT_EQ(m_Manager->Update(5, 5, 0, 0, nullptr), 1) << "entered afresh, no click";
  EXPECT_EQ(Joined(m_Log), "enter:A");
}

TEST_F(Zones, RemovedOrDeletedZonesLeaveNoPointerBehind) {
  rkZone2D *a = AddZone("A", 0, 0, 10, 10);
  rkZone2D *b = AddZone("B", 20, 0, 30, 10);
  a->SetClickFunc(1, Func("click1", 2));
  m_Manager->Update(5, 5, 0, 0, nullptr);
  m_Manager->Update(5, 5, 1, 0, nullptr);
  ASSERT_EQ(m_Manager->m_CurrentZone, a);
  EXPECT_EQ(m_Manager->RemoveZone(a), 1);  // the list held the only reference: a is gone
  EXPECT_EQ(m_Manager->m_CurrentZone, nullptr);
  EXPECT_EQ(m_Manager->m_PreviousZone, nullptr);
  EXPECT_EQ(m_Manager->m_ClickPending, 0);
  EXPECT_EQ(m_Manager->RemoveZone(a), 0);
  m_Log.clear();
  EXPECT_EQ(m_Manager->Update(5, 5, 0, 0, nullptr), 0);
  EXPECT_TRUE(m_Log.empty());

  // A zone taken out of the list by the game directly tells the manager as it goes.
  m_Manager->Update(25, 5, 0, 0, nullptr);
  ASSERT_EQ(m_Manager->m_PreviousZone, b);
  m_Manager->m_Zones->RemoveByID(b->m_ID);
  EXPECT_EQ(m_Manager->m_CurrentZone, nullptr);
  EXPECT_EQ(m_Manager->m_PreviousZone, nullptr);

  // A zone held elsewhere outlives its manager and keeps its own button count.
  rkZone2D *kept = AddZone("K", 0, 0, 1, 1);
  kept->SetClickFunc(2, Func("click2", 0));
  kept->Hold();
  rkZone2D *loose = new rkZone2D("L", m_Manager, 0, 0, 1, 1, 0, nullptr);  // never listed
  delete m_Manager;
  m_Manager = nullptr;
  EXPECT_EQ(kept->m_Manager, nullptr);
  EXPECT_EQ(loose->m_Manager, nullptr);
  delete loose;
  EXPECT_EQ(kept->m_ButtonCount, 2u);
  EXPECT_NE(kept->GetClickFunc(2), nullptr);
  kept->Release();
}

TEST_F(Zones, ReferencesOfCallbacksAndCursors) {
  rkZone2D *a = AddZone("A", 0, 0, 10, 10);
  Recorder *shared = Func("shared", 0);
  shared->Hold();  // the test's own reference
  a->SetEnterFunc(shared);
  a->SetLeaveFunc(shared);
  a->SetExtraFunc(1, shared);
  EXPECT_EQ(shared->m_RefCount, 4u);
  a->SetEnterFunc(nullptr);
  EXPECT_EQ(shared->m_RefCount, 3u);
  a->SetCursor(1, m_Cursor);
  a->SetCursor(2, m_Cursor);  // states 0..m-1 only
  EXPECT_EQ(a->GetCursor(1), m_Cursor);
  EXPECT_EQ(a->GetCursor(2), nullptr);
  EXPECT_EQ(m_Cursor->m_RefCount, 2u);  // the manager's and the zone's
  m_Manager->m_Zones->RemoveAll();
  EXPECT_EQ(shared->m_RefCount, 1u);
  EXPECT_EQ(m_Cursor->m_RefCount, 1u);
  shared->Release();

  // User blocks: handed in (not owned) or made zeroed by the zone.
  char block[8] = {1};
  rkZone2D given("G", m_Manager, 0, 0, 1, 1, sizeof block, block);
  rkZone2D made("M", m_Manager, 0, 0, 1, 1, 16, nullptr);
  rkZone2D none("N", m_Manager, 0, 0, 1, 1, 0, block);
  EXPECT_EQ(given.m_UserData, block);
  EXPECT_EQ(given.m_UserDataOwned, 0);
  EXPECT_EQ(given.m_UserDataSize, sizeof block);
  ASSERT_NE(made.m_UserData, nullptr);
  EXPECT_EQ(made.m_UserDataOwned, 1);
  EXPECT_EQ(made.m_UserDataSize, 0u);
  EXPECT_EQ(static_cast<char *>(made.m_UserData)[15], 0);
  EXPECT_EQ(none.m_UserData, nullptr);
  EXPECT_EQ(sizeof none.m_UserWords[0], sizeof(void *)) << "user words can hold pointers";
  EXPECT_STREQ(rkZone2D(nullptr, m_Manager, 0, 0, 0, 0, 0, nullptr).m_Name, "ZONE2D");
  EXPECT_STREQ(m_Manager->m_Name, "ZONE2DMANAGER");
  EXPECT_STREQ(RepeatingTimeout(&m_Log, 1).m_Name, "ZONE2DTIMEOUTFUNC");
}

TEST_F(Zones, IdleCallbacksRunEveryUpdateAndKeepTheListCursor) {
  rkZone2D *a = AddZone("A", 0, 0, 10, 10);
  rkZone2D *b = AddZone("B", 20, 0, 30, 10);
  a->SetIdleFunc(Func("idle", 50));
  b->SetIdleFunc(Func("idle", 60));
  b->SetEnterFunc(Func("enter", 3));
  m_Log.clear();
  EXPECT_EQ(m_Manager->Update(25, 5, 0, 0, &m_Log), 3) << "idle results are not kept";
  EXPECT_EQ(Joined(m_Log), "idle:A idle:B enter:B+data");
  m_Manager->m_Zones->m_Current = m_Manager->m_Zones->m_Head->m_Next;
  m_Manager->RunIdleFunctions();
  EXPECT_EQ(m_Manager->m_Zones->m_Current->m_Object, b);
  m_Manager->m_Zones->m_Current = nullptr;
  m_Manager->RunIdleFunctions();
  EXPECT_EQ(m_Manager->m_Zones->m_Current, nullptr);
}

TEST_F(Zones, TimedCallbacksFollowTheClockAndClicks) {
  ClockAt clock(0xFFFFF000u);  // the clock wraps during the test
  RepeatingTimeout *repeating = new RepeatingTimeout(&m_Log, 45000);
  LoggedTimeout *once = new LoggedTimeout(&m_Log, 1000);
  m_Manager->m_TimeOuts->AddRear(repeating);
  m_Manager->m_TimeOuts->AddRear(once);
  rkZone2D *a = AddZone("A", 0, 0, 10, 10);
  a->SetClickFunc(1, Func("click1", 0));

  struct Tick {
    uint32_t after;  // ms after the start
    int32_t button;
    const char *calls;
  };
  const Tick ticks[] = {
      {999, 0, ""},
      {1000, 0, "once"},        // and is done from now on
      {44999, 0, ""},
      {45000, 0, "timeout:-"},  // 45 s after the start
      {89999, 0, ""},
      {90000, 0, "timeout:-"},  // and 45 s after it ran
      {100000, 1, ""},          // the press is seen
      {130000, 0, "click1:A"},  // the click restarts every period
      {174999, 0, ""},
      {175000, 0, "timeout:-"},
  };
  for (const Tick &t : ticks) {
    g_Now = 0xFFFFF000u + t.after;
    m_Log.clear();
    m_Manager->Update(5, 5, t.button, 0, nullptr);
    EXPECT_EQ(Joined(m_Log), t.calls) << "at " << t.after;
  }
  EXPECT_EQ(once->m_Done, 1);
  EXPECT_EQ(once->IsDone(), 1);
  g_Now = 12345;
  m_Manager->ResetTimeOuts();
  EXPECT_EQ(repeating->m_StartTime, 12345u);
}

// ---------------------------------------------------------------------------------------------
// Cursors

TEST(Cursor, AnimatesOneFrameEveryPeriodOfDrawing) {
  ClockAt clock(0);
  rkList frames;
  for (uint32_t colour : {0x1111u, 0x2222u, 0x3333u}) {
    rkBitmap16 *frame = new rkBitmap16(2, 2, 0, nullptr, 0);
    frame->Clear(colour);
    frames.AddRear(frame);
  }
  rkCursor cursor("ARROW", &frames);
  EXPECT_EQ(cursor.m_FrameCount, 3u);
  EXPECT_EQ(cursor.m_Animated, 1);
  rkBitmap16 screen(8, 8, 0, nullptr, 0);
  // Frame shown at the draws every 30 ms: 0 up to 120 (which advances after drawing), 1 from
  // 150, 2 from 270, 0 again from 390.
  for (uint32_t t = 0; t <= 420; t += 30) {
    g_Now = t;
    cursor.Draw(3, 4, &screen);
    uint32_t expected = t < 150 ? 0x1111 : t < 270 ? 0x2222 : t < 390 ? 0x3333 : 0x1111;
    EXPECT_EQ(screen.GetPixel16(4, 5), expected) << "at " << t;
  }
  EXPECT_EQ(screen.GetPixel16(2, 4), 0u) << "nothing left of the frame";
}

TEST(Cursor, SingleFramesEmptyCursorsAndDepths) {
  ClockAt clock(0);
  rkBitmap08 *frame = new rkBitmap08(2, 1, 0, nullptr, nullptr, 0);
  frame->SetPixel08(1, 0, 7);  // pixel 0 keeps the transparent index 0
  rkCursor single(nullptr, frame);
  EXPECT_STREQ(single.m_Name, "CURSOR");
  EXPECT_EQ(single.m_Animated, 0);
  rkBitmap16 screen16(4, 4, 0, nullptr, 0);
  screen16.Clear(0xFFFF);
  for (uint32_t t = 0; t < 1000; t += 250) {
    g_Now = t;
    single.Draw(1, 1, &screen16);
  }
  EXPECT_EQ(single.m_FrameIndex, 0u);
  EXPECT_EQ(screen16.GetPixel16(1, 1), 0u) << "the transparent colour is drawn too";
  EXPECT_EQ(screen16.GetPixel16(2, 1), frame->palette->m_Pixel16[7]);
  EXPECT_EQ(screen16.GetPixel16(0, 1), 0xFFFFu);

  rkBitmap32 screen32(4, 4, 0, nullptr, 0);
  single.Draw(0, 0, &screen32);
  EXPECT_EQ(screen32.GetPixel32(1, 0), frame->palette->GetRGB(7));

  rkList none;
  rkCursor empty("EMPTY", &none);
  rkCursor nothing("NOTHING", static_cast<rkBitmap *>(nullptr));
  screen16.Clear(0x1234);
  empty.Draw(0, 0, &screen16);
  nothing.Draw(0, 0, &screen16);
  single.Draw(0, 0, nullptr);
  EXPECT_EQ(screen16.GetPixel16(0, 0), 0x1234u);
  EXPECT_EQ(frame->m_RefCount, 1u);
}

}  // namespace
