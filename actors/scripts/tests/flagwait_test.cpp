// Flag actions, fixed and random waits, material colours and warnings.
#include <gtest/gtest.h>

#include "QnMaterial.h"
#include "report_capture.h"
#include "rkActionFlagWait.h"
#include "world_probes.h"

namespace {

using FlagWait = World;

// Calls Execute by hand, so a test decides exactly how many runs an action gets and what the clock
// reads between two of them.
void Fire(rkAction *action) { action->Execute(); }

TEST_F(FlagWait, TestFlagWaitsUntilSetFlagWritesTheValue) {
  rkActor *owner = Actor("Owner");
  rkActor *other = Actor("Other");
  rkActionSequence *sequence = Sequence(owner, "Flags");
  rkActionActorTestFlag *test = new rkActionActorTestFlag(sequence, "Other", 2, 1);
  rkActionActorSetFlag *set = new rkActionActorSetFlag(sequence, "Other", 2, 1);
  test->SetActive(1);
  set->SetActive(1);
  // Two runs, not one: the action must poll the flag and stay active while it differs from the
  // wanted value, however often it runs.
  Fire(test);
  Fire(test);
  EXPECT_EQ(test->m_Active, 1) << "the flag is still 0";
  // The writer ends in the run that writes, but the waiting action notices only at its own next
  // run, so the order set, then test, matters here.
  Fire(set);
  EXPECT_EQ(other->m_Flags[2], 1);
  EXPECT_EQ(set->m_Active, 0);
  Fire(test);
  EXPECT_EQ(test->m_Active, 0);
}

TEST_F(FlagWait, FlagTargetsAreTheOwnerOrFoundByNameWhenTheyExist) {
  rkActor *owner = Actor("Owner");
  rkActionSequence *sequence = Sequence(owner, "Flags");
  // No actor here is called "OwnerActor"; the name stands for the owner of the sequence, which is
  // why the value lands in owner although that actor is named "Owner".
  rkActionActorSetFlag *own = new rkActionActorSetFlag(sequence, "OwnerActor", 7, -4);
  own->SetActive(1);
  Fire(own);
  EXPECT_EQ(owner->m_Flags[7], -4);

  rkActionActorSetFlag *later = new rkActionActorSetFlag(sequence, "Later", 0, 9);
  later->SetActive(1);
  Fire(later);
  EXPECT_EQ(later->m_Active, 1) << "no such actor yet: tried again at the next run";
  // The actor is made after the action that names it, so the lookup has to happen in Execute; a
  // lookup done once in the constructor would never find it.
  rkActor *built = Actor("Later", 0.0f, 0.0f, 0.0f, false);
  Fire(later);
  EXPECT_EQ(built->m_Flags[0], 9);
  EXPECT_EQ(later->m_Active, 0);
  // Once the write is done the name pointer is null, so code that reads m_ActorName must allow for
  // that.
  EXPECT_EQ(later->m_ActorName, nullptr);
}

TEST_F(FlagWait, BadSetUpsAreReported) {
  rkActor *owner = Actor("Owner");
  rkActionSequence *sequence = Sequence(owner, "Flags");
  ReportCapture reports;
  // The flags are numbered 0 to 7, so 8 is the first index out of range. The report comes from the
  // constructor, before any run.
  rkActionActorSetFlag *big = new rkActionActorSetFlag(sequence, "OwnerActor", 8, 5);
  EXPECT_EQ(reports.Count("rkActionActorSetFlag : numero de flag trop grand"), 1);
  big->SetActive(1);
  Fire(big);
  // Running the badly built action must still leave the array alone: the value 5 may not show up
  // in any of the eight flags.
  for (int32_t flag : owner->m_Flags) EXPECT_EQ(flag, 0);
  // The wanted value is 0 and flag 12 reads as 0, so this action ends at its first run; with any
  // other wanted value it would go on waiting.
  rkActionActorTestFlag *bigTest = new rkActionActorTestFlag(sequence, "OwnerActor", 12, 0);
  bigTest->SetActive(1);
  Fire(bigTest);
  EXPECT_EQ(bigTest->m_Active, 0) << "a flag beyond the eight reads as 0";

  new rkActionActorSetFlag(sequence, "", 1, 1);
  EXPECT_EQ(reports.Count("rkActionActorSetFlag : Nom d'actor vide"), 1);
  rkActor *loose = new rkActor(nullptr, nullptr, "Loose");
  // The test holds its own reference to this actor and gives it back at the end, after the last
  // run of the action that hangs from its sequence.
  loose->Hold();
  rkActionSequence *looseSequence = Sequence(loose, "Seq");
  rkActionActorTestFlag *orphan = new rkActionActorTestFlag(looseSequence, "OwnerActor", 1, 0);
  // The test action reports under the prefix of the set action, so the text searched for names
  // rkActionActorSetFlag here too.
  EXPECT_EQ(reports.Count("rkActionActorSetFlag : La sequence appelante n'a pas d'ActorManager"),
            1);
  orphan->SetActive(1);
  Fire(orphan);
  EXPECT_EQ(orphan->m_Active, 1) << "never finds a target";
  rkActionActorSetFlag *alone = new rkActionActorSetFlag(nullptr, "Owner", 1, 1);
  // With no sequence to belong to, the action is held and released by the test itself.
  alone->Hold();
  EXPECT_EQ(reports.Count("rkActionActorSetFlag : sequence appelante inexistante"), 1);
  alone->Release();
  loose->Release();
}

TEST_F(FlagWait, AWaitStartsAtItsFirstRunAndEndsOnceTheDelayHasPassed) {
  rkActionSequence *sequence = Sequence(Actor("Owner"), "Waits");
  rkActionWait *zero = new rkActionWait(sequence, 0);
  zero->SetActive(1);
  Fire(zero);
  EXPECT_EQ(zero->m_Active, 1);
  // The clock has not moved since the first run, so 0 ms have passed and 0 ms are enough. The
  // first run cannot end the wait because it only takes the start time.
  Fire(zero);
  EXPECT_EQ(zero->m_Active, 0) << "0 ms ends at the second run";

  rkActionWait *wait = new rkActionWait(sequence, 100);
  wait->SetActive(1);
  // Adding 99 to 0xFFFFFFF0 wraps to 83, and one more gives 84. The unsigned difference 84 -
  // 0xFFFFFFF0 is still 100, whereas comparing the clock with start + delay, also 84, would end
  // the wait at once.
  ActionClock::now = 0xFFFFFFF0u;  // the clock wraps during the wait
  Fire(wait);
  ActionClock::now += 99;
  Fire(wait);
  EXPECT_EQ(wait->m_Active, 1);
  ActionClock::now += 1;
  Fire(wait);
  EXPECT_EQ(wait->m_Active, 0);

  // Deactivated from outside halfway: the next run starts a full wait again.
  wait->SetActive(1);
  Fire(wait);
  ActionClock::now += 60;
  wait->SetActive(0);
  wait->SetActive(1);
  Fire(wait);
  // The clock is now 120 ms past the first start but only 60 ms past the second. If the start time
  // survived the deactivation, the next run would end the wait; 40 ms more complete the full 100.
  ActionClock::now += 60;
  Fire(wait);
  EXPECT_EQ(wait->m_Active, 1);
  ActionClock::now += 40;
  Fire(wait);
  EXPECT_EQ(wait->m_Active, 0);
}

TEST_F(FlagWait, RandomWaitsDrawTheirDelayInTheRange) {
  rkActionSequence *sequence = Sequence(Actor("Owner"), "Waits");
  // low and high are the bounds a drawn delay may reach, both included, and multiple is the
  // spacing of the delays counted from min. For 0 to 100000 the spacing is 3 and the highest delay
  // 3 * 32767 = 98301, short of max.
  struct Case {
    uint32_t min, max, low, high, multiple;
  };
  // The small ranges are drawn often enough to reach their upper bound, never above it.
  const Case cases[] = {{500, 1500, 500, 1499, 1}, {500, 500, 500, 500, 1},
                        {0, 100000, 0, 98301, 3}, {10, 12, 10, 11, 1}, {7, 8, 7, 7, 1}};
  for (const Case &c : cases) {
    rkActionRandomWait *wait = new rkActionRandomWait(sequence, c.min, c.max);
    bool highSeen = false;
    for (int draw = 0; draw < 200; ++draw) {
      // Each pass activates, runs once and deactivates, so that the next pass begins a new wait
      // and draws again.
      wait->SetActive(1);
      Fire(wait);
      EXPECT_GE(wait->m_Delay, c.low);
      EXPECT_LE(wait->m_Delay, c.high);
      EXPECT_EQ((wait->m_Delay - c.min) % c.multiple, 0u);
      highSeen = highSeen || wait->m_Delay == c.high;
      wait->SetActive(0);
    }
    // Only ranges with one or two possible delays must show their upper bound. In 500 to 1500, 200
    // draws may well miss 1499, so there only the limits are checked.
    if (c.high - c.low <= 1) {
      EXPECT_TRUE(highSeen) << c.min << ".." << c.max;
    }
  }
  // Bounds the wrong way round are swapped.
  rkActionRandomWait *swapped = new rkActionRandomWait(sequence, 1500, 500);
  // The swap is already done when the constructor returns, so both fields are in order before the
  // first run.
  EXPECT_EQ(swapped->m_MinDelay, 500u);
  EXPECT_EQ(swapped->m_MaxDelay, 1500u);
  for (int draw = 0; draw < 50; ++draw) {
    swapped->SetActive(1);
    Fire(swapped);
    EXPECT_GE(swapped->m_Delay, 500u);
    EXPECT_LT(swapped->m_Delay, 1500u);
    swapped->SetActive(0);
  }
}

TEST_F(FlagWait, MaterialColoursTakeTheirValuesAndWithoutMaterialNothingHappens) {
  rkActionSequence *sequence = Sequence(Actor("Owner"), "Colours");
  QnMaterial *material = new QnMaterial("Phare");
  // Colours are given as integers from 0 to 255 and read back from the material divided by 255:
  // 255 becomes 1.0 and 51 becomes 0.2.
  const int32_t diffuse[4] = {255, 255, 255, 255};
  const int32_t specular[3] = {230, 230, 230};
  const int32_t emissive[3] = {0, 51, 0};
  // The action is given the address of this pointer, which stays null throughout; the colours must
  // reach the material all the same.
  QnDevice *device = nullptr;
  rkActionSetMaterialColors *colours = new rkActionSetMaterialColors(
      sequence, material, diffuse, specular, emissive, 20.0f, &device);
  colours->SetActive(1);
  Fire(colours);
  EXPECT_EQ(colours->m_Active, 0);
  QnColor c;
  material->GetDiffuse(&c);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  EXPECT_FLOAT_EQ(c.a, 1.0f);
  material->GetSpecular(&c);
  EXPECT_FLOAT_EQ(c.g, 230.0f / 255.0f);
  material->GetEmissive(&c);
  EXPECT_FLOAT_EQ(c.g, 0.2f);
  EXPECT_FLOAT_EQ(material->GetPower(), 20.0f);
  material->Release();

  rkActionSetMaterialColors *none = new rkActionSetMaterialColors(
      sequence, nullptr, diffuse, specular, emissive, 20.0f, &device);
  none->SetActive(1);
  Fire(none);
  // Without a material the run leaves the action active: nothing was coloured, so it does not
  // count as done.
  EXPECT_EQ(none->m_Active, 1);
}

TEST_F(FlagWait, AWarningReportsItsMessageAndGoesOn) {
  rkActionSequence *sequence = Sequence(Actor("Owner"), "Warnings");
  rkActionWarning *warning = new rkActionWarning(sequence, "Attention au virage", "Titre");
  rkActionWarning *silent = new rkActionWarning(sequence, nullptr, nullptr);
  // The capture starts after both actions are built, so the total of 1 covers their runs. The
  // action without text adds no report, yet it ends like the other.
  ReportCapture reports;
  warning->SetActive(1);
  silent->SetActive(1);
  Fire(warning);
  Fire(silent);
  EXPECT_EQ(reports.Count("Attention au virage"), 1);
  EXPECT_EQ(reports.Total(), 1u);
  EXPECT_EQ(warning->m_Active, 0);
  EXPECT_EQ(silent->m_Active, 0);
}

}  // namespace
