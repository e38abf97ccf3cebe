// Stimulus-sending actions: the horn's range, queued duplicates, receivers named before they
// exist, and the solo forms.
#include <gtest/gtest.h>

#include "rkActionSendStim.h"
#include "rkList.h"
#include "rkStimulus.h"
#include "rkString.h"
#include "world_probes.h"

namespace {

using SendStim = World;

// Each name becomes an rkString at the rear, so the list keeps the order given; the actions take
// receivers in this form when the actors may not exist yet.
rkList *Names(std::vector<const char *> names) {
  rkList *list = new rkList(nullptr);
  for (const char *name : names) list->AddRear(new rkString(name));
  return list;
}

uint32_t Queued(rkActor *actor) { return actor->StimuliiToComputeList->m_Count; }

// The actions switch themselves off after a run, and an inactive one posts nothing, so every run
// has to activate first.
void Fire(rkAction *action) {
  action->SetActive(1);
  action->Execute();
}

// The car stands at (1, 0, 1), which puts the cow at 16 - 1 = 15.0 and the sheep at 16.01 - 1 =
// 15.01. The limit itself counts as within range.
TEST_F(SendStim, TheHornReachesCreaturesWithinFifteen) {
  rkActor *car = Actor("Car", 1.0f, 0.0f, 1.0f);
  rkActor *cow = Actor("Vache", 16.0f, 0.0f, 1.0f);
  rkActor *sheep = Actor("Mouton", 1.0f, 0.0f, 16.01f);
  rkActionSequence *horn = Sequence(car, "ASeqKlaxon");
  rkList *actors = new rkList(nullptr);
  rkList *names = Names({"Vache", "Mouton"});
  rkActionSendStimDistance *klaxon = new rkActionSendStimDistance(
      horn, actors, names, 15.0, STIM_HORN, 0, 0, "ActionKlaxon");
  Fire(klaxon);
  EXPECT_EQ(klaxon->m_Active, 0);
  // Both names were turned into actors and left the name list; range decides only who gets the
  // stimulus, not who is resolved.
  EXPECT_EQ(klaxon->m_Actors->m_Count, 2u);
  EXPECT_EQ(klaxon->m_ActorNames->m_Count, 0u);
  ASSERT_EQ(Queued(cow), 1u) << "exactly 15.0 away";
  EXPECT_EQ(Queued(sheep), 0u) << "15.01 away";
  const rkStimulus *posted =
      static_cast<rkStimulus *>(cow->StimuliiToComputeList->m_Head->m_Object);
  EXPECT_EQ(posted->m_Type, STIM_HORN);
  Fire(klaxon);
  EXPECT_EQ(Queued(cow), 1u) << "posted twice before a step: queued once";
}

TEST_F(SendStim, ReceiversNamedBeforeTheyExistAreFoundAtALaterRun) {
  rkActor *sender = Actor("Sender");
  rkActionSequence *sequence = Sequence(sender, "Send");
  rkActionSendStim *send =
      new rkActionSendStim(sequence, nullptr, Names({"Early", "Late"}), 77, 1, 2);
  Fire(send);
  EXPECT_EQ(send->m_Active, 0);
  // Neither actor exists yet, so both names stay for a later run, though the action still ends.
  EXPECT_EQ(send->m_ActorNames->m_Count, 2u);
  rkActor *late = Actor("Late", 0.0f, 0.0f, 0.0f, false);
  send->Execute();
  EXPECT_EQ(Queued(late), 0u) << "not active: nothing is posted";
  Fire(send);
  EXPECT_EQ(Queued(late), 1u);
  // Only "Early" is left to look for.
  EXPECT_EQ(send->m_ActorNames->m_Count, 1u);
  // Once found the receiver stays, even removed from the manager.
  late->SwapQueues();
  // The extra reference keeps the actor alive after the manager lets go of it, so its queue can
  // still be read below.
  late->Hold();
  manager->RemoveActor(late);
  Fire(send);
  EXPECT_EQ(Queued(late), 1u);
  late->Release();
}

TEST_F(SendStim, SoloFormsPostToOneReceiverWithinTheirRange) {
  rkActor *sender = Actor("Sender");
  // (3, 4, 0) is exactly 5 from the sender at the origin, the limit of the ranged action below.
  rkActor *near = Actor("Near", 3.0f, 4.0f, 0.0f);
  rkActionSequence *sequence = Sequence(sender, "Send");
  rkActionSendStimSolo *byName =
      new rkActionSendStimSolo(sequence, nullptr, "Far", 5, 0, 0);
  Fire(byName);
  EXPECT_EQ(byName->m_Active, 0) << "no receiver yet: deactivates all the same";
  rkActor *far = Actor("Far", 0.0f, 0.0f, 500.0f);
  Fire(byName);
  EXPECT_EQ(byName->m_Receptor, far);
  // The plain solo form has no range: 500 away still receives.
  EXPECT_EQ(Queued(far), 1u);

  rkActionSendStimSoloDistance *inRange =
      new rkActionSendStimSoloDistance(sequence, near, nullptr, 5.0, 6, 0, 0);
  rkActionSendStimSoloDistance *outOfRange =
      new rkActionSendStimSoloDistance(sequence, far, nullptr, 5.0, 6, 0, 0);
  Fire(inRange);
  Fire(outOfRange);
  EXPECT_EQ(Queued(near), 1u);
  // Still the one stimulus from byName, as 500 is beyond the range of 5.
  EXPECT_EQ(Queued(far), 1u);
  // The receiver known from the start outlives its removal from the manager.
  manager->RemoveActor(near);
  Fire(inRange);
  EXPECT_EQ(inRange->m_Active, 0);
  // Sending to itself holds no reference on the sender (which would then never be deleted).
  rkActionSendStimSolo *self = new rkActionSendStimSolo(sequence, nullptr, "Sender", 8, 0, 0);
  Fire(self);
  EXPECT_EQ(self->m_Receptor, sender);
  EXPECT_FALSE(self->m_ReceptorHeld);
  EXPECT_EQ(Queued(sender), 1u);
}

}  // namespace
