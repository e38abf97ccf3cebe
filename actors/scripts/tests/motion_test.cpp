// Motion and visibility actions: stepped, timed and ping-pong moves, hops, and moving actors
// between the active and passive lists.
#include <gtest/gtest.h>

#include "rkActionMotion.h"
#include "world_probes.h"

namespace {

using Motion = World;

TEST_F(Motion, ASteppedRelativeMoveTakesTheStartThenStepsToTheTarget) {
  rkActor *actor = Actor("Mover");
  rkActionSequence *sequence = Sequence(actor, "Move");
  rkActionGoto *move =
      new rkActionGoto(sequence, RKGOTO_RELATIVE | RKGOTO_STEPPED, RKACTION_JUMPNEXTRESET);
  // Ten units in steps of 0.05 make 200 steps. Adding up 0.05 in floats can shift the arrival by a
  // run, hence the tolerance of 2 on the count further down.
  move->m_Step3D = 0.05f;
  move->m_End[0] = 10.0f;
  EXPECT_STREQ(move->m_Name, "GOTOREL");
  move->SetActive(1);
  float p[3];
  move->Execute();  // takes the start where the actor stands
  // The actor is moved away between the two runs. The second run must bring it back to 0, which
  // proves that the start was recorded in the first.
  actor->SetPosition(3.0f, 3.0f, 3.0f);
  move->Execute();  // puts the actor on the start and starts
  Position(actor, p);
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(move->m_TotalDistance, 10.0f);
  move->Execute();
  Position(actor, p);
  EXPECT_NEAR(p[0], 0.05f, 1e-6f);
  int runs = 1;
  // The limit of 1000 runs turns a move that never arrives into a failed check instead of an
  // endless loop.
  while (move->m_Active && runs < 1000) {
    move->Execute();
    ++runs;
  }
  Position(actor, p);
  // The match is exact although the steps are rounded: the last step puts the actor on the target
  // and not just near it or past it.
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[1], 0.0f);
  EXPECT_NEAR(runs, 200, 2);
  // After arriving the move is back in its first state, so a new activation would take the start
  // again.
  EXPECT_EQ(move->m_StartPending, 1);
  EXPECT_EQ(move->m_Counter, 0) << "JumpNext: stopped and reset";
}

TEST_F(Motion, ATimedMoveKeepsTheDistanceLeftWhateverMovedTheActor) {
  rkActor *actor = Actor("Mover");
  rkActionSequence *sequence = Sequence(actor, "Move");
  rkActionGoto *move =
      new rkActionGoto(sequence, RKGOTO_ABSOLUTE | RKGOTO_TIMED, RKACTION_JUMPNEXTRESET);
  move->m_Delay = 2000;
  move->m_End[0] = 10.0f;
  move->SetActive(1);
  move->Execute();
  move->Execute();  // starts at 1000
  // Half of the 2000 ms has passed, so 5 of the 10 units must be left. The actor now stands 7 from
  // the target along z and is drawn in to 5, giving (10, 0, 5); blending start and end would give
  // (5, 0, 0).
  ActionClock::now = 2000;
  actor->SetPosition(10.0f, 0.0f, 7.0f);  // pushed aside meanwhile
  move->Execute();
  float p[3];
  Position(actor, p);
  EXPECT_FLOAT_EQ(p[0], 10.0f);
  EXPECT_FLOAT_EQ(p[2], 5.0f) << "5 short of the target, on the line from where it stood";
  // With the whole delay gone the distance left is 0, which puts the actor on the target wherever
  // it was pushed.
  ActionClock::now = 3000;
  move->Execute();
  Position(actor, p);
  EXPECT_FLOAT_EQ(p[2], 0.0f);
  EXPECT_EQ(move->m_Active, 0);
}

TEST_F(Motion, AMoveTurnsTheActorTowardsItsTarget) {
  for (int32_t form : {RKGOTO_STEPPED, RKGOTO_TIMED}) {
    SCOPED_TRACE(form);
    rkActor *actor = Actor("Mover");
    rkActionSequence *sequence = Sequence(actor, "Move");
    rkActionGoto *move = new rkActionGoto(sequence, RKGOTO_ABSOLUTE | form, RKACTION_NORMAL);
    // The step serves the stepped form and the delay the timed one; both are set so that one body
    // covers the two.
    move->m_Step3D = 0.5f;
    move->m_Delay = 1000;
    // The target lies at (-6, 0, 8), 10 units from the origin, so the unit direction is (-0.6, 0,
    // 0.8).
    move->m_End[0] = -6.0f;
    move->m_End[2] = 8.0f;
    move->SetActive(1);
    move->Execute();
    move->Execute();
    // The timed form needs time to pass before it moves: 100 of 1000 ms is a tenth of the way. The
    // stepped form does not depend on this.
    ActionClock::now += 100;
    move->Execute();
    float d[3];
    actor->GetDirection(d[0], d[1], d[2]);
    EXPECT_NEAR(d[0], -0.6f, 1e-5f);
    EXPECT_NEAR(d[1], 0.0f, 1e-5f);
    EXPECT_NEAR(d[2], 0.8f, 1e-5f);
  }
}

TEST_F(Motion, AMoveOfNoStepEndsAtOnceAndOneOntoItsOwnPlaceKeepsTheHeading) {
  for (float step : {0.0f, -1.0f}) {
    SCOPED_TRACE(step);
    rkActor *actor = Actor("Mover");
    rkActionSequence *sequence = Sequence(actor, "Move");
    rkActionGoto *move =
        new rkActionGoto(sequence, RKGOTO_RELATIVE | RKGOTO_STEPPED, RKACTION_JUMPNEXTRESET);
    // A step of 0 or less would never bring the actor nearer. The move treats it as arriving, so
    // the third run puts the actor on the target and ends.
    move->m_Step3D = step;
    move->m_End[0] = 4.0f;
    move->SetActive(1);
    move->Execute();
    move->Execute();
    move->Execute();
    float p[3];
    Position(actor, p);
    EXPECT_FLOAT_EQ(p[0], 4.0f) << "put on the target at its first step";
    EXPECT_EQ(move->m_Active, 0);
  }
  rkActor *actor = Actor("Sitter", 3.0f, 0.0f, 3.0f);
  // The actor is turned first, so that a heading put back to its initial value would be noticed as
  // well.
  actor->Rotate(0.0f, 1.0f, 0.0f, 1.0f);
  float before[3];
  actor->GetDirection(before[0], before[1], before[2]);
  rkActionSequence *sequence = Sequence(actor, "Stay");
  rkActionGoto *stay =
      new rkActionGoto(sequence, RKGOTO_RELATIVE | RKGOTO_TIMED, RKACTION_JUMPNEXTRESET);
  stay->m_Delay = 1000;
  // Start and end are the same point, so there is no direction to turn to, and the old heading
  // must survive a run in the middle of the delay.
  stay->m_End[0] = 3.0f;
  stay->m_End[2] = 3.0f;
  stay->SetActive(1);
  stay->Execute();
  stay->Execute();
  ActionClock::now += 500;
  stay->Execute();
  float after[3];
  actor->GetDirection(after[0], after[1], after[2]);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(before[i], after[i]) << i;
}

TEST_F(Motion, APingPongMoveGoesBackAndForth) {
  rkActor *actor = Actor("Mover");
  rkActionSequence *sequence = Sequence(actor, "Move");
  rkActionGoto *move =
      new rkActionGoto(sequence, RKGOTO_ABSOLUTE | RKGOTO_TIMED, RKACTION_PINGPONG);
  move->m_Delay = 100;
  move->m_Start[2] = 1.0f;
  move->m_End[2] = 4.0f;
  move->SetActive(1);
  // This run only takes the start; each leg in the loop then needs two runs, one to start and one
  // to arrive.
  move->Execute();
  const float ends[] = {4.0f, 1.0f, 4.0f, 1.0f};
  for (float end : ends) {
    move->Execute();  // starts from the present start
    ActionClock::now += 100;
    move->Execute();  // arrives
    float p[3];
    Position(actor, p);
    // On arrival start and end change places, so z goes 4, 1, 4, 1, and the move stays active
    // after each leg.
    EXPECT_FLOAT_EQ(p[2], end);
    EXPECT_EQ(move->m_Active, 1);
  }
}

TEST_F(Motion, DeactivatingAMoveSendsItBackToTakingTheStart) {
  rkActor *actor = Actor("Mover", 2.0f, 0.0f, 0.0f);
  rkActionSequence *sequence = Sequence(actor, "Move");
  rkActionGoto *move =
      new rkActionGoto(sequence, RKGOTO_RELATIVE | RKGOTO_STEPPED, RKACTION_JUMPNEXTRESET);
  move->m_Step3D = 1.0f;
  move->m_End[0] = 10.0f;
  move->SetActive(1);
  move->Execute();
  move->Execute();
  move->Execute();
  // Stopped after one step of 1.0 from x = 2, the actor stands at 3. Deactivating clears the start
  // time and asks for a new start, which is why the next activation records 3 and not 2.
  move->SetActive(0);
  EXPECT_EQ(move->m_StartPending, 1);
  EXPECT_EQ(move->m_StartTime, 0u);
  move->SetActive(1);
  move->Execute();
  EXPECT_FLOAT_EQ(move->m_Start[0], 3.0f) << "the relative start is taken again";
}

TEST_F(Motion, HopsClimbWithBudgetsFallingByTheHopNumber) {
  struct Case {
    const char *what;
    int32_t param1, scriptCounter;
    // The budget of hop n is the base height divided by n: a base of 3 gives 3, 1.5 and 1, and the
    // base of 1 gives 1 and 0.5.
    std::vector<float> budgets;
  };
  const Case cases[] = {{"param1 3 with grade 1", 3, 1, {3.0f, 1.5f, 1.0f}},
                        {"param1 0 keeps the script's counter", 0, 2, {1.0f, 0.5f}}};
  for (const Case &c : cases) {
    rkActor *actor = Actor("Hopper");
    rkActionSequence *sequence = Sequence(actor, "Hop");
    // A launch parameter of 3 sets both the number of hops and the base height, overriding the
    // script's counter of 1; a parameter of 0 leaves the counter of 2 in force.
    sequence->m_LaunchParam1 = c.param1;
    rkActionBounce *bounce = new rkActionBounce(sequence);
    bounce->m_MaxBounces = c.scriptCounter;
    bounce->m_BounceCount = c.scriptCounter;
    bounce->SetActive(1);
    std::vector<float> budgets;
    std::vector<int> climbs;
    int runs = 0;
    float before[3];
    while (bounce->m_Active && runs < 500) {
      Position(actor, before);
      bounce->Execute();
      ++runs;
      // The first run reads the launch parameters; a new hop starts on a run without a climb.
      if (runs == 1) {
        // For the first hop the budget is taken from m_BaseHeight, for later ones from m_Height,
        // which holds the divided value once the hop has begun.
        budgets.push_back(bounce->m_BaseHeight);
        climbs.push_back(0);
      } else if (static_cast<size_t>(bounce->m_BounceCount) > budgets.size() &&
                 bounce->m_BounceCount <= bounce->m_MaxBounces) {
        // The counter has passed the hops recorded so far. It also passes the maximum when the
        // last hop ends, and the second condition keeps that from being recorded as another hop.
        budgets.push_back(bounce->m_Height);
        climbs.push_back(0);
      }
      float after[3];
      Position(actor, after);
      // A climb raises the actor by 0.3; the slightly lower limit of 0.29 allows for float
      // rounding.
      if (after[1] > before[1] + 0.29f) ++climbs.back();
    }
    EXPECT_EQ(bounce->m_Active, 0) << c.what;
    ASSERT_EQ(budgets.size(), c.budgets.size()) << c.what;
    for (size_t i = 0; i < budgets.size(); ++i) {
      EXPECT_FLOAT_EQ(budgets[i], c.budgets[i]) << c.what << " hop " << i;
      // Each climb uses up 0.15 of the budget: 3.0 gives 20 climbs and 1.5 gives 10. A budget of
      // 1.0 gives 6.67, which is not a whole number, hence the tolerance of one.
      EXPECT_NEAR(climbs[i], c.budgets[i] / 0.15f, 1.0f) << c.what << " hop " << i;
    }
  }
}

TEST_F(Motion, AHopWaitsForTheGroundBeforeTheNext) {
  rkActor *actor = Actor("Hopper");
  rkActionSequence *sequence = Sequence(actor, "Hop");
  rkActionBounce *bounce = new rkActionBounce(sequence);
  bounce->SetActive(1);
  // All seven runs climb, the first included, and together they use up the budget of this hop.
  for (int i = 0; i < 7; ++i) bounce->Execute();
  float p[3];
  Position(actor, p);
  EXPECT_NEAR(p[1], 2.1f, 1e-5f) << "a budget of 1.0: seven climbs of 0.3";
  actor->m_OnGround = 0;
  // The budget is spent, so these runs can only wait; the hop ends when the actor is on the
  // ground, not when its climbs are over.
  for (int i = 0; i < 5; ++i) bounce->Execute();
  EXPECT_EQ(bounce->m_Active, 1) << "in the air: the hop is not over";
  actor->m_OnGround = 1;
  for (int i = 0; i < 3; ++i) bounce->Execute();
  EXPECT_EQ(bounce->m_Active, 0);
}

TEST_F(Motion, ActivateAndPassivateMoveTheActorAndShowOrHideIt) {
  rkActor *actor = Actor("Creature", 0.0f, 0.0f, 0.0f, false);
  // Hidden beforehand, so that the later check proves that the activation itself shows the actor.
  actor->m_Moveable->Hide();
  rkActionSequence *sequence = Sequence(actor, "Standing");
  rkActionActivate *activate = new rkActionActivate(sequence);
  // The second argument decides visibility only: 0 hides the actor and 1 shows it, and both put it
  // on the passive list.
  rkActionPassivate *hide = new rkActionPassivate(sequence, 0);
  rkActionPassivate *show = new rkActionPassivate(sequence, 1);
  activate->SetActive(1);
  activate->Execute();
  EXPECT_EQ(manager->ActiveActorsList->m_Count, 1u);
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 0u);
  EXPECT_TRUE(actor->m_Moveable->IsVisible());
  EXPECT_EQ(activate->m_Counter, 1) << "the base counter step";
  hide->SetActive(1);
  hide->Execute();
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
  EXPECT_FALSE(actor->m_Moveable->IsVisible());
  // The actor is already passive here. The count must stay at 1, so a second passivation changes
  // the visibility without listing the actor twice.
  show->SetActive(1);
  show->Execute();
  EXPECT_EQ(manager->PassiveActorsList->m_Count, 1u);
  EXPECT_TRUE(actor->m_Moveable->IsVisible());
}

}  // namespace
