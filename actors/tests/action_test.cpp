// The action base: counter sequences of every mode, stopping, the frame-time factor and the
// counter report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actor_probes.h"
#include "rkContainer.h"

namespace {

// Drives rkAction directly, without an actor, and checks its counter, its active flag, its
// frame-time factor and the report made for a reversed range. The counter modes are table rows:
// each lists what successive Step calls return and whether the action is still active after each
// one. The timing tests replace the process-wide action clock with TestClock and the report test
// replaces the report hook, so each puts the previous one back before it ends.
struct CounterCase {
  const char *what;
  int32_t init, end, step, mode;
  std::vector<int32_t> returned;  // results of successive Step calls
  std::vector<int32_t> active;    // m_Active after each call
};

class ActionCounter : public ::testing::TestWithParam<CounterCase> {};

// Step returns the counter as it stood before advancing. In the first row the calls give 0 and 1,
// the second one stops the action and rewinds it, and the third, now inactive, returns the start
// value 0.
TEST_P(ActionCounter, StepsThroughTheModeSequence) {
  const CounterCase &c = GetParam();
  rkAction action(nullptr, "probe", c.init, c.end, c.step, c.mode);
  action.SetActive(1);
  for (size_t i = 0; i < c.returned.size(); ++i) {
    EXPECT_EQ(action.Step(), c.returned[i]) << c.what << " call " << i;
    EXPECT_EQ(action.m_Active, c.active[i]) << c.what << " call " << i;
  }
}

// The PingPong row shows the turn: after 2 the counter would reach the end 3, so it goes back to
// 2, which is why 2 comes twice. With step 2 the counter would pass from 2 to 4, so it is set to
// the end 3 and stays active there.
INSTANTIATE_TEST_SUITE_P(
    Modes, ActionCounter,
    ::testing::Values(
        CounterCase{"default JumpNextReset runs twice then stops at its start", 0, 1, 1, 18,
                    {0, 1, 0}, {1, 0, 0}},
        CounterCase{"end equal to start stops at the first step", 0, 0, 1, 18, {0, 0}, {0, 0}},
        CounterCase{"Loop alone never stops", 0, 1, 1, 4, {0, 1, 0, 1, 0}, {1, 1, 1, 1, 1}},
        CounterCase{"PingPong turns back without holding the ends", 0, 3, 1, 8,
                    {0, 1, 2, 2, 1, 1, 2, 2, 1}, {1, 1, 1, 1, 1, 1, 1, 1, 1}},
        CounterCase{"Normal holds the end value and stops", 0, 2, 1, 1, {0, 1, 2, 2},
                    {1, 1, 0, 0}},
        CounterCase{"Reset alone stops with the counter at its start", 0, 1, 1, 2, {0, 1, 0},
                    {1, 0, 0}},
        CounterCase{"Loop with Normal wraps and stops", 0, 1, 1, 5, {0, 1, 0}, {1, 0, 0}},
        CounterCase{"PingPong past the end by a big step takes the end rule", 0, 3, 2, 8,
                    {0, 2, 3, 3}, {1, 1, 1, 1}}),
    [](const ::testing::TestParamInfo<CounterCase> &info) {
      // Test names may hold only letters, digits and underscores, so the index is used and the
      // readable text goes into the failure messages.
      return "case" + std::to_string(info.index);
    });

// The constructor leaves the action inactive, so Step returns the start value 3 and does not add
// the step of 2.
TEST(Action, InactiveStepChangesNothing) {
  rkAction action(nullptr, "probe", 3, 9, 2, 18);
  EXPECT_EQ(action.Step(), 3);
  EXPECT_EQ(action.m_Counter, 3);
  EXPECT_EQ(action.m_Active, 0);
}

TEST(Action, ConstructorJoinsTheSequenceAsBeforeCollisions) {
  rkActionSequence *sequence = new rkActionSequence(nullptr, "seq", 0, 0, 0);
  // The test's own reference keeps the sequence alive until the Release at the end.
  sequence->Hold();
  EXPECT_EQ(sequence->m_Group, RKSEQ_GROUP_NONE);
  rkAction *action = new rkAction(sequence, "probe", 0, 1, 1, 18);
  EXPECT_EQ(sequence->m_Group, RKSEQ_GROUP_BEFORE);
  EXPECT_EQ(sequence->m_Count, 1);
  EXPECT_EQ(sequence->GetAction(0), action);
  EXPECT_EQ(action->m_RefCount, 1u);  // the sequence's array holds it
  EXPECT_EQ(action->m_Active, 0);
  sequence->Release();
}

struct FactorCase {
  uint32_t elapsed;
  float factor;
};

TEST(Action, TimeFactorIsElapsedOver66CappedAtOneAndAHalf) {
  rkActionClock previous = rkSetActionClock(TestClock::Read);
  rkAction action(nullptr, "probe", 0, 1, 1, 18);
  TestClock::now = 1000;
  EXPECT_FLOAT_EQ(action.GetTimeFactor(), 1.0f);  // no timing
  action.m_TimingState = RKACTION_TIMING_STARTED;
  EXPECT_FLOAT_EQ(action.GetTimeFactor(), 1.0f);  // first frame after a start
  EXPECT_EQ(action.m_TimingState, RKACTION_TIMING_RUNNING);
  // The clock adds up: the start call recorded 1000, so the first row reads 1033 and gives 33 / 66
  // = 0.5. The 200 ms row would give about 3.03 and is capped, while 99 ms reaches 1.5 exactly.
  const FactorCase cases[] = {{33, 0.5f}, {66, 1.0f}, {200, 1.5f}, {0, 0.0f}, {99, 1.5f}};
  for (const FactorCase &c : cases) {
    TestClock::now += c.elapsed;
    EXPECT_FLOAT_EQ(action.GetTimeFactor(), c.factor) << c.elapsed << " ms";
  }
  rkSetActionClock(previous);
}

TEST(Action, TimeFactorUsesUnsignedDifferencesAcrossTheClockWrap) {
  rkActionClock previous = rkSetActionClock(TestClock::Read);
  rkAction action(nullptr, "probe", 0, 1, 1, 18);
  action.m_TimingState = RKACTION_TIMING_STARTED;
  TestClock::now = 0xFFFFFFF0u;
  // This call only records the start time; the next one measures from it.
  action.GetTimeFactor();
  // In 32-bit unsigned arithmetic 0x11 - 0xFFFFFFF0 is 0x21, which is 33, and 33 / 66 gives 0.5.
  TestClock::now = 0x11u;  // 33 ms later, past the wrap
  EXPECT_FLOAT_EQ(action.GetTimeFactor(), 0.5f);
  rkSetActionClock(previous);
}

// Back at started, the next GetTimeFactor gives 1.0 instead of counting the pause as elapsed time.
// Stop keeps the counter at 6, StopAndReset returns it to the start value 4, and an action without
// timing stays without it.
TEST(Action, StopPutsARunningTimingBackToStarted) {
  rkAction action(nullptr, "probe", 4, 9, 1, 18);
  action.m_TimingState = RKACTION_TIMING_RUNNING;
  action.m_Active = 1;
  action.m_Counter = 6;
  action.Stop();
  EXPECT_EQ(action.m_TimingState, RKACTION_TIMING_STARTED);
  EXPECT_EQ(action.m_Counter, 6);
  action.m_TimingState = RKACTION_TIMING_RUNNING;
  action.StopAndReset();
  EXPECT_EQ(action.m_Counter, 4);
  EXPECT_EQ(action.m_Active, 0);
  action.m_TimingState = RKACTION_TIMING_NONE;
  action.Stop();
  EXPECT_EQ(action.m_TimingState, RKACTION_TIMING_NONE);
}

// The hook is a plain function and cannot capture a local, so the reports are gathered in a global
// that the test clears first.
std::vector<std::string> g_Reports;
void Capture(const char *text, const char *, uint32_t) { g_Reports.push_back(text); }

TEST(Action, EndBelowStartIsReportedOnceWithTheCounterDump) {
  g_Reports.clear();
  // The report comes from the constructor, so the hook has to be in place before the action is
  // built.
  rkReportHook previous = rkSetReportHook(Capture);
  rkAction action(nullptr, "WAIT", 5, 2, 1, 18);
  rkSetReportHook(previous);
  ASSERT_EQ(g_Reports.size(), 1u);
  // Step and mode read 0 although 1 and 18 were passed: the range is checked before those two are
  // stored.
  EXPECT_EQ(g_Reports[0],
            "Nom du Container : WAIT\nType de Container : rkAction\n"
            "m_CounterInit, m_CounterEnd : 5, 2\nm_Counter : 5\nm_Step : 0\nm_Mode : 0x0\n"
            "m_CounterEnd est inférieur à m_CounterInit");
  EXPECT_EQ(action.m_CounterInit, 5);
  EXPECT_EQ(action.m_CounterEnd, 2);
  // The values stay: the first step already passes the end.
  action.SetActive(1);
  action.Step();
  EXPECT_EQ(action.m_Active, 0);
}

TEST(Action, SettersReturnThePreviousValue) {
  rkAction action(nullptr, "probe", 0, 4, 1, 18);
  EXPECT_EQ(action.SetCounterEnd(7), 4);
  EXPECT_EQ(action.GetCounterEnd(), 7);
  EXPECT_EQ(action.SetCounterValue(3), 0);
  EXPECT_EQ(action.SetActive(1), 0);
  EXPECT_EQ(action.SetActive(0), 1);
  action.ResetCounter();
  EXPECT_EQ(action.m_Counter, 0);
}

}  // namespace
