// The SMA action types: for each type, the keys given, the values found in the action built,
// and the defaults when the keys are absent; the sound types on a real mixer.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "rkActionAccelWheel.h"
#include "rkActionAground.h"
#include "rkActionBump.h"
#include "rkActionFlagWait.h"
#include "rkActionMotion.h"
#include "rkActionSendStim.h"
#include "rkActionSeqControl.h"
#include "rkActionSound.h"
#include "rkList.h"
#include "rkStimulus.h"
#include "rkString.h"
#include "sma_world.h"

namespace {

using fixtures::SmaAction;
using fixtures::SmaScript;

// Checks how the action types of a script turn their keys into action objects. A table drives the
// main test: the action of a row is put alone into sequence Seq of actor Lutin, the script is
// loaded, and the row's check looks at the action built, or, if the row has no check, nothing may
// have been built. The loop loads a second actor, Ami, beforehand and stores it in friendActor,
// which some checks read. Further tests cover the order of the type table, exact matching of type
// names, and the sound types, which need the mixer of SmaMediaWorld.
struct SmaTypes : SmaWorld {};

// One row: the type with its parameter lines and Action block keys, then the checks of the
// action built (null when nothing is to be built).
struct TypeCase {
  // Shown by SCOPED_TRACE when a check fails; since the rows share one loop, it is what tells them
  // apart.
  const char *what;
  SmaAction action;
  // A nullptr in the table makes an empty function, which the loop compares with nullptr instead
  // of calling.
  std::function<void(rkAction *)> check;
};

// Notes a failure and returns null when the action is of another type; it cannot stop the caller,
// so the checks test the pointer before reading fields. A class derived from T passes too, which
// is why the stimulus rows rule out the distance classes separately.
template <typename T>
T *As(rkAction *action) {
  T *typed = dynamic_cast<T *>(action);
  EXPECT_NE(nullptr, typed);
  return typed;
}

// Compares the counter start, end, step and mode. The mode 18 in many rows is what an action has
// when no Mode key applies.
void Counters(rkAction *a, int32_t init, int32_t end, int32_t step, int32_t mode) {
  EXPECT_EQ(init, a->m_CounterInit);
  EXPECT_EQ(end, a->m_CounterEnd);
  EXPECT_EQ(step, a->m_Step);
  EXPECT_EQ(mode, a->GetMode());
}

// A null name list becomes an empty string, because building a std::string from a null pointer is
// undefined; the comparison then fails instead of crashing.
std::string Names(rkActionSeqList *a) { return a->m_SeqNames != nullptr ? a->m_SeqNames : ""; }

TEST_F(SmaTypes, EveryTypeTakesItsKeysAndItsDefaults) {
  Moveable("Lutin");
  Moveable("Ami");
  // The material and the texture are made once, before the loop. The end of a row removes only the
  // actors, so both remain for the rows that name them.
  QnMaterial *lamp = QuonCreateMaterial(scene, "Phare");
  ASSERT_NE(nullptr, lamp);
  QnTexture *screen = QuonCreateTexture(scene, "ecran");
  ASSERT_NE(nullptr, screen);
  // Declared before the table because the checks capture it by reference. It is still null when
  // the table is built and gets its value in the loop; a capture by value would keep the null.
  rkActor *friendActor = nullptr;
  // These keys differ from the defaults on purpose. A row that gives them and still expects start
  // 0 and mode 18 shows that its type ignores the counters and the Mode of the Action block.
  const std::vector<std::string> loop = {"Mode : Loop", "StartCounter : 4", "EndCounter : 9"};
  const TypeCase cases[] = {
      {"AccelWheel defaults", {"", loop, "AccelWheel", {}},
       [](rkAction *a) {
         auto *w = As<rkActionAccelWheel>(a);
         if (w == nullptr) return;
         EXPECT_STREQ("ACCEL&WHEEL", a->m_Name);
         Counters(a, 0, 1, 1, 18);
         EXPECT_FLOAT_EQ(0.05f, w->m_MaxWheel);
         EXPECT_FLOAT_EQ(0.0035f, w->m_IncWheel);
         EXPECT_FLOAT_EQ(0.5f, w->m_MaxSpeed);
         EXPECT_FLOAT_EQ(0.025f, w->m_IncSpeed);
         EXPECT_FLOAT_EQ(0.005f, w->m_DecMotor);
         EXPECT_FLOAT_EQ(0.04f, w->m_DecBrake);
       }},
      {"AccelWheel keys",
       {"Volant", {}, "AccelWheel",
        {"MaxWheel : 0.1", "IncWheel : 0.01", "MaxSpeed : 0.7", "IncSpeed : 0.03",
         "DecMotor : 0.002", "DecBrake : 0.4"}},
       [](rkAction *a) {
         auto *w = As<rkActionAccelWheel>(a);
         if (w == nullptr) return;
         // A name given in the script is kept; the previous row shows the type's own name,
         // ACCEL&WHEEL.
         EXPECT_STREQ("Volant", a->m_Name);
         EXPECT_FLOAT_EQ(0.1f, w->m_MaxWheel);
         EXPECT_FLOAT_EQ(0.01f, w->m_IncWheel);
         // No key of this row names the wheel snap, yet it must have this value.
         EXPECT_FLOAT_EQ(0.0025f, w->m_WheelSnap);
         EXPECT_FLOAT_EQ(0.7f, w->m_MaxSpeed);
         EXPECT_FLOAT_EQ(0.03f, w->m_IncSpeed);
         EXPECT_FLOAT_EQ(0.002f, w->m_DecMotor);
         EXPECT_FLOAT_EQ(0.4f, w->m_DecBrake);
       }},
      {"Activate", {"", loop, "Activate", {}},
       [](rkAction *a) {
         As<rkActionActivate>(a);
         EXPECT_STREQ("ACTIVATE", a->m_Name);
         Counters(a, 0, 1, 1, 18);
       }},
      {"ActorSetFlag defaults", {"", {}, "ActorSetFlag", {}},
       [](rkAction *a) {
         auto *f = As<rkActionActorSetFlag>(a);
         if (f == nullptr) return;
         EXPECT_STREQ("ACTORSETFLAG", a->m_Name);
         // Without an ActorName key the target is the actor that holds the action. The conditional
         // turns a missing target into a failed comparison rather than a null access.
         EXPECT_STREQ("Lutin", f->m_TargetActor != nullptr ? f->m_TargetActor->m_Name : "");
         EXPECT_EQ(0u, f->m_FlagIndex);
         EXPECT_EQ(0, f->m_Value);
       }},
      {"ActorTestFlag keys",
       {"", {}, "ActorTestFlag", {"ActorName : Ami", "NumFlag : 3", "Value : 7"}},
       [&](rkAction *a) {
         auto *f = As<rkActionActorTestFlag>(a);
         if (f == nullptr) return;
         EXPECT_STREQ("ACTORTESTFLAG", a->m_Name);
         // Ami was loaded by an earlier script, so the name must lead to that very actor, not to a
         // copy.
         EXPECT_EQ(friendActor, f->m_TargetActor);
         EXPECT_EQ(3u, f->m_FlagIndex);
         EXPECT_EQ(7, f->m_Value);
       }},
      {"Aground keys, no model",
       {"", {}, "Aground",
        {"Over : 0.5", "Delta : 2", "SpinMax : 0.3", "SpinMin : 0.1", "WalkScale : 0.9",
         "Smooth : 0"}},
       [](rkAction *a) {
         auto *g = As<rkActionAground>(a);
         if (g == nullptr) return;
         EXPECT_STREQ("AGROUND", a->m_Name);
         // The ground object must exist even though the row names no model.
         EXPECT_NE(nullptr, g->m_Ground);
         EXPECT_FLOAT_EQ(0.5f, g->m_Over);
         EXPECT_FLOAT_EQ(2.0f, g->m_Delta);
         EXPECT_FLOAT_EQ(0.3f, g->m_SpinMax);
         EXPECT_FLOAT_EQ(0.1f, g->m_SpinMin);
         EXPECT_FLOAT_EQ(0.9f, g->m_WalkScale);
         EXPECT_EQ(0, g->m_Smooth);
       }},
      {"Aground defaults", {"", {}, "Aground", {}},
       [](rkAction *a) {
         auto *g = As<rkActionAground>(a);
         if (g == nullptr) return;
         EXPECT_FLOAT_EQ(0.0f, g->m_Over);
         EXPECT_EQ(1, g->m_Smooth);
       }},
      {"Bounce", {"", loop, "Bounce", {"Counter : 3", "Grade : 0.5"}},
       [](rkAction *a) {
         auto *b = As<rkActionBounce>(a);
         if (b == nullptr) return;
         // The end comes from the Counter key: 3 bounces run from 0 to 2, that is 3 - 1.
         // EndCounter 9 and Mode Loop of the block have no effect.
         Counters(a, 0, 2, 1, 18);
         // The running count and the maximum both start at the value of Counter.
         EXPECT_EQ(3, b->m_BounceCount);
         EXPECT_EQ(3, b->m_MaxBounces);
         EXPECT_FLOAT_EQ(0.5f, b->m_Grade);
         EXPECT_FLOAT_EQ(1.0f, b->m_Height);
         EXPECT_FLOAT_EQ(1.0f, b->m_BaseHeight);
       }},
      {"Bounce defaults", {"", {}, "Bounce", {}},
       [](rkAction *a) {
         auto *b = As<rkActionBounce>(a);
         if (b == nullptr) return;
         EXPECT_EQ(1, b->m_MaxBounces);
         EXPECT_FLOAT_EQ(1.0f, b->m_Grade);
       }},
      {"Bump defaults", {"", loop, "Bump", {}},
       [](rkAction *a) {
         auto *b = As<rkActionBump>(a);
         if (b == nullptr) return;
         EXPECT_STREQ("BUMP", a->m_Name);
         Counters(a, 0, 0, 1, 18);
         // Building a Bump also changes the sequence around it, which is moved to the group that
         // runs after; this is a side effect outside the action itself.
         EXPECT_EQ(RKSEQ_GROUP_AFTER, a->GetSequence()->m_Group);
         EXPECT_FLOAT_EQ(0.3f, b->m_CrashSpeed);
         EXPECT_EQ(0, b->m_BumpBack);
         EXPECT_FLOAT_EQ(5.0f, b->m_AddedDistance);
         EXPECT_EQ(nullptr, b->m_RaceManager);
       }},
      {"Bump keys",
       {"Choc", {}, "Bump", {"CrashSpeed : 0.5", "BumpBack : Back", "AddedDistance : 0"}},
       [](rkAction *a) {
         auto *b = As<rkActionBump>(a);
         if (b == nullptr) return;
         EXPECT_STREQ("Choc", a->m_Name);
         EXPECT_FLOAT_EQ(0.5f, b->m_CrashSpeed);
         // The words Back, Yes and True, spread over three rows, give 1, while No gives 0.
         EXPECT_EQ(1, b->m_BumpBack);
         // A zero written in the script must win over the default of 5, so it may not be treated
         // as an absent key.
         EXPECT_FLOAT_EQ(0.0f, b->m_AddedDistance);
       }},
      {"Bump back Yes", {"", {}, "Bump", {"BumpBack : Yes"}},
       [](rkAction *a) {
         if (auto *b = As<rkActionBump>(a)) {
           EXPECT_EQ(1, b->m_BumpBack);
         }
       }},
      {"Bump back True", {"", {}, "Bump", {"BumpBack : True"}},
       [](rkAction *a) {
         if (auto *b = As<rkActionBump>(a)) {
           EXPECT_EQ(1, b->m_BumpBack);
         }
       }},
      {"Bump back No", {"", {}, "Bump", {"BumpBack : No"}},
       [](rkAction *a) {
         if (auto *b = As<rkActionBump>(a)) {
           EXPECT_EQ(0, b->m_BumpBack);
         }
       }},
      {"Goto relative stepped", {"", {"Mode : PingPong"}, "Goto", {"EndPosition : 1, 2.5, 3"}},
       [](rkAction *a) {
         auto *g = As<rkActionGoto>(a);
         if (g == nullptr) return;
         // With no StartPosition the move is relative; the rows that give one expect GOTOABS.
         EXPECT_STREQ("GOTOREL", a->m_Name);
         // Unlike AccelWheel or Wait, Goto keeps the Mode of its Action block, while its end is
         // fixed at 3.
         Counters(a, 0, 3, 1, RKACTION_PINGPONG);
         // The flags add up from two choices, as the three Goto rows show: 1 absolute or 2
         // relative, plus 4 timed or 8 stepped. Relative and stepped is 2 + 8 = 10, absolute and
         // timed 1 + 4 = 5, absolute and stepped 1 + 8 = 9.
         EXPECT_EQ(10, g->m_GotoFlags);
         EXPECT_FLOAT_EQ(0.05f, g->m_Step3D);
         EXPECT_FLOAT_EQ(2.5f, g->m_End[1]);
       }},
      {"Goto absolute timed",
       {"", {}, "Goto",
        {"StartPosition : 4, 5, 6", "EndPosition : 7, 8, 9", "Delay : 250", "Step3D : 0.2"}},
       [](rkAction *a) {
         auto *g = As<rkActionGoto>(a);
         if (g == nullptr) return;
         EXPECT_STREQ("GOTOABS", a->m_Name);
         Counters(a, 0, 3, 1, 18);
         // Both Delay and Step3D are given here, and the delay decides: 5 contains the timed 4 and
         // not the stepped 8.
         EXPECT_EQ(5, g->m_GotoFlags);
         EXPECT_EQ(250u, g->m_Delay);
         EXPECT_FLOAT_EQ(4.0f, g->m_Start[0]);
         EXPECT_FLOAT_EQ(6.0f, g->m_Start[2]);
         EXPECT_FLOAT_EQ(9.0f, g->m_End[2]);
       }},
      {"Goto absolute stepped", {"Saut", {}, "Goto", {"StartPosition : 1, 1, 1"}},
       [](rkAction *a) {
         auto *g = As<rkActionGoto>(a);
         if (g == nullptr) return;
         EXPECT_STREQ("Saut", a->m_Name);
         EXPECT_EQ(9, g->m_GotoFlags);
         // EndPosition is left out, so the end stays at zero and does not copy the start.
         EXPECT_FLOAT_EQ(0.0f, g->m_End[0]);
       }},
      {"ListeningSeq defaults", {"", {}, "ListeningSeq", {"SeqName : Autre"}},
       [](rkAction *a) {
         auto *l = As<rkActionListeningSeq>(a);
         if (l == nullptr) return;
         EXPECT_STREQ("LISTENINGSEQ", a->m_Name);
         // Lutin has only the sequence Seq, so Autre matches nothing; the name is kept as text and
         // the action is built all the same.
         EXPECT_EQ("Autre", Names(l));
         EXPECT_EQ(1, l->m_Listening);
         EXPECT_EQ(0, l->m_ResetSeq);
       }},
      {"ListeningSeq keys",
       {"", {}, "ListeningSeq", {"SeqName : Autre", "Listening : 0", "ResetSeq : 1"}},
       [](rkAction *a) {
         auto *l = As<rkActionListeningSeq>(a);
         if (l == nullptr) return;
         EXPECT_EQ(0, l->m_Listening);
         EXPECT_EQ(1, l->m_ResetSeq);
       }},
      {"Passivate Yes", {"", {}, "Passivate", {"Show : Yes"}},
       [](rkAction *a) {
         auto *p = As<rkActionPassivate>(a);
         if (p == nullptr) return;
         EXPECT_STREQ("PASSIVATE", a->m_Name);
         EXPECT_EQ(1, p->m_Show);
       }},
      {"Passivate True", {"", {}, "Passivate", {"Show : True"}},
       [](rkAction *a) {
         if (auto *p = As<rkActionPassivate>(a)) {
           EXPECT_EQ(1, p->m_Show);
         }
       }},
      {"Passivate Show", {"", {}, "Passivate", {"Show : Show"}},
       [](rkAction *a) {
         if (auto *p = As<rkActionPassivate>(a)) {
           EXPECT_EQ(1, p->m_Show);
         }
       }},
      {"Passivate other", {"", {}, "Passivate", {"Show : yes"}},
       [](rkAction *a) {
         if (auto *p = As<rkActionPassivate>(a)) {
           // The comparison is case sensitive: Yes, True and Show give 1, but yes in small letters
           // counts as no.
           EXPECT_EQ(0, p->m_Show);
         }
       }},
      {"Passivate none", {"", {}, "Passivate", {}},
       [](rkAction *a) {
         if (auto *p = As<rkActionPassivate>(a)) {
           EXPECT_EQ(0, p->m_Show);
         }
       }},
      {"PauseSeq", {"", {}, "PauseSeq", {"SeqName : Autre"}},
       [](rkAction *a) {
         if (auto *s = As<rkActionPauseSeq>(a)) {
           EXPECT_EQ("Autre", Names(s));
         }
         EXPECT_STREQ("PAUSESEQ", a->m_Name);
       }},
      {"PlaySeq", {"", {}, "PlaySeq", {"SeqName : Autre"}},
       [](rkAction *a) {
         if (auto *s = As<rkActionPlaySeq>(a)) {
           EXPECT_EQ("Autre", Names(s));
         }
         EXPECT_STREQ("PLAYSEQ", a->m_Name);
       }},
      {"ResetSeq", {"", {}, "ResetSeq", {"SeqName : Autre"}},
       [](rkAction *a) {
         if (auto *s = As<rkActionResetSeq>(a)) {
           EXPECT_EQ("Autre", Names(s));
         }
         EXPECT_STREQ("RESETSEQ", a->m_Name);
       }},
      {"StartSeq", {"", {}, "StartSeq", {"SeqName : Autre,Encore"}},
       [](rkAction *a) {
         if (auto *s = As<rkActionStartSeq>(a)) {
           // The list stays one string with its comma; it is not split while loading.
           EXPECT_EQ("Autre,Encore", Names(s));
         }
         EXPECT_STREQ("STARTSEQ", a->m_Name);
         Counters(a, 0, 1, 1, 18);
       }},
      {"RandomStartSeq", {"", {}, "RandomStartSeq", {"Sequences : A,B,C", "SeqName : X"}},
       [](rkAction *a) {
         if (auto *s = As<rkActionRandStartSeq>(a)) {
           // This type takes its names from Sequences. The SeqName key in the row must be ignored,
           // so X may not appear.
           EXPECT_EQ("A,B,C", Names(s));
         }
         EXPECT_STREQ("RANDSTARTSEQ", a->m_Name);
       }},
      {"RandomWait defaults", {"", {}, "RandomWait", {}},
       [](rkAction *a) {
         auto *w = As<rkActionRandomWait>(a);
         if (w == nullptr) return;
         // The random wait carries the same default name as the plain one, so the name alone does
         // not tell them apart.
         EXPECT_STREQ("WAIT", a->m_Name);
         EXPECT_EQ(0u, w->m_MinDelay);
         EXPECT_EQ(1000u, w->m_MaxDelay);
       }},
      {"RandomWait swapped", {"", {}, "RandomWait", {"MinDelay : 700", "MaxDelay : 300"}},
       [](rkAction *a) {
         auto *w = As<rkActionRandomWait>(a);
         if (w == nullptr) return;
         // The limits are given the wrong way round, 700 and 300, and must come out in order so
         // that the minimum never exceeds the maximum.
         EXPECT_EQ(300u, w->m_MinDelay);
         EXPECT_EQ(700u, w->m_MaxDelay);
       }},
      {"SendStimulus distance",
       {"", {}, "SendStimulus",
        {"StimulusValue : 400", "Param1 : 2", "Param2 : 3", "Distance : -15", "ActorsReceptor",
         "{", "Ami", "PasEncore", "}"}},
       [&](rkAction *a) {
         auto *s = As<rkActionSendStimDistance>(a);
         if (s == nullptr) return;
         EXPECT_STREQ("SENDSTIM", a->m_Name);
         // The distance is stored squared, -15 * -15 = 225, so the sign in the script makes no
         // difference.
         EXPECT_DOUBLE_EQ(225.0, s->m_Distance2);
         // The receptors are split in two: Ami, already known to the manager, is held as an actor,
         // while PasEncore is kept by name in the second list.
         ASSERT_EQ(1u, s->m_Actors->m_Count);
         EXPECT_EQ(friendActor, s->m_Actors->m_Head->m_Object);
         ASSERT_EQ(1u, s->m_ActorNames->m_Count);
         EXPECT_STREQ("PasEncore",
                      static_cast<rkString *>(s->m_ActorNames->m_Head->m_Object)->GetString());
         EXPECT_EQ(400, s->m_Stimulus->m_Type);
         EXPECT_EQ(2, s->m_Stimulus->m_Param1);
         EXPECT_EQ(3, s->m_Stimulus->m_Param2);
       }},
      {"SendStimulus plain",
       {"", {}, "SendStimulus", {"ActorsReceptor", "{", "Ami", "}", "StimulusValue : 9"}},
       [](rkAction *a) {
         // Without a Distance key the plain class is expected. As would also accept the distance
         // class, so that one is excluded first.
         EXPECT_EQ(nullptr, dynamic_cast<rkActionSendStimDistance *>(a));
         if (auto *s = As<rkActionSendStim>(a)) {
           // StimulusValue stands after the closing line of the receptor block, which shows that
           // keys are still read once that block has ended.
           EXPECT_EQ(9, s->m_Stimulus->m_Type);
         }
       }},
      {"SendStimulus without receptor", {"", {}, "SendStimulus", {"StimulusValue : 9"}},
       nullptr},
      {"SendStimulusSolo known",
       {"", {}, "SendStimulusSolo", {"ActorReceptor : Ami", "StimulusValue : 4"}},
       [&](rkAction *a) {
         EXPECT_EQ(nullptr, dynamic_cast<rkActionSendStimSoloDistance *>(a));
         auto *s = As<rkActionSendStimSolo>(a);
         if (s == nullptr) return;
         EXPECT_STREQ("SENDSTIMSOLO", a->m_Name);
         EXPECT_EQ(friendActor, s->m_Receptor);
         EXPECT_EQ(4, s->m_Stimulus->m_Type);
       }},
      {"SendStimulusSolo later, distance",
       {"", {}, "SendStimulusSolo", {"ActorReceptor : PasEncore", "Distance : 3"}},
       [](rkAction *a) {
         auto *s = As<rkActionSendStimSoloDistance>(a);
         if (s == nullptr) return;
         // An unknown receptor is no reason to drop the action: the pointer stays null and the
         // name is kept beside it.
         EXPECT_EQ(nullptr, s->m_Receptor);
         ASSERT_NE(nullptr, s->m_ReceptorName);
         EXPECT_STREQ("PasEncore", s->m_ReceptorName->GetString());
         // Squared like the distance of SendStimulus: 3 * 3 = 9.
         EXPECT_DOUBLE_EQ(9.0, s->m_Distance2);
       }},
      {"SetMaterialColors defaults", {"", {}, "SetMaterialColors", {"MaterialName : Phare"}},
       [&](rkAction *a) {
         auto *m = As<rkActionSetMaterialColors>(a);
         if (m == nullptr) return;
         EXPECT_STREQ("SETMATERIALCOLORS", a->m_Name);
         EXPECT_EQ(lamp, m->m_Material);
         // The action holds the address of the device pointer and not its value, so the variable
         // must outlive the action.
         EXPECT_EQ(&device, m->m_Device);
         const int32_t diffuse[4] = {255, 255, 255, 255};
         for (int i = 0; i < 4; ++i) EXPECT_EQ(diffuse[i], m->m_Diffuse[i]);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(230, m->m_Specular[i]);
         for (int i = 0; i < 3; ++i) EXPECT_EQ(0, m->m_Emissive[i]);
         EXPECT_FLOAT_EQ(20.0f, m->m_Power);
       }},
      {"SetMaterialColors keys",
       {"", {}, "SetMaterialColors",
        {"MaterialName : Absent", "Diffuse : 10,20,30,40", "Specular : 1, 2, 3",
         "Emissive : 4,5,6", "Power : 7.5"}},
       [](rkAction *a) {
         auto *m = As<rkActionSetMaterialColors>(a);
         if (m == nullptr) return;
         // A missing material still gives an action, with a null pointer in it. This differs from
         // PlayVMD, which is not built when its texture is missing.
         EXPECT_EQ(nullptr, m->m_Material);
         EXPECT_EQ(40, m->m_Diffuse[3]);
         EXPECT_EQ(3, m->m_Specular[2]);
         EXPECT_EQ(6, m->m_Emissive[2]);
         EXPECT_FLOAT_EQ(7.5f, m->m_Power);
       }},
      {"Wait", {"", {"StartCounter : 5", "EndCounter : 9", "Timing : 500, 30"}, "Wait",
                {"Delay : 1500"}},
       [](rkAction *a) {
         auto *w = As<rkActionWait>(a);
         if (w == nullptr) return;
         EXPECT_STREQ("WAIT", a->m_Name);
         // StartCounter 5, EndCounter 9 and Timing are all given, and none of them reaches the
         // Wait: it counts from 0 to 1.
         Counters(a, 0, 1, 1, 18);
         EXPECT_EQ(1500u, w->m_Delay);
       }},
      {"Wait default", {"", {}, "Wait", {}},
       [](rkAction *a) {
         if (auto *w = As<rkActionWait>(a)) {
           EXPECT_EQ(0u, w->m_Delay);
         }
       }},
      {"WaitSeq Play", {"", {}, "WaitSeq", {"SeqName : Seq", "WaitStatus : Play"}},
       [](rkAction *a) {
         auto *w = As<rkActionWaitSeq>(a);
         if (w == nullptr) return;
         EXPECT_STREQ("WAITSEQ", a->m_Name);
         EXPECT_EQ(RKWAITSEQ_PLAY, w->m_WaitStatus);
         EXPECT_EQ(a->GetSequence(), w->m_Target) << "its own sequence, found at once";
       }},
      {"WaitSeq default", {"", {}, "WaitSeq", {"SeqName : Seq"}},
       [](rkAction *a) {
         if (auto *w = As<rkActionWaitSeq>(a)) {
           // With no WaitStatus key the action waits for the sequence to stop.
           EXPECT_EQ(RKWAITSEQ_STOP, w->m_WaitStatus);
         }
       }},
      {"Warning", {"", {}, "Warning", {"Message : Attention", "Title : Titre"}},
       [](rkAction *a) {
         auto *w = As<rkActionWarning>(a);
         if (w == nullptr) return;
         EXPECT_STREQ("WARNING", a->m_Name);
         EXPECT_STREQ("Attention", w->m_Message);
       }},
      {"Strafe", {"", {}, "Strafe", {}, false}, nullptr},
      {"Towards", {"", {}, "Towards", {}, false}, nullptr},
      {"PlaySound without mixer", {"", {}, "PlaySound", {"Sound : a.s8b"}}, nullptr},
      {"StopSound without mixer", {"", {}, "StopSound", {}}, nullptr},
      {"PlayVMD without texture", {"", {}, "PlayVMD", {"TEXName : Absente"}}, nullptr},
      {"PlayVMD from the counter start",
       {"", {"StartCounter : 3", "EndCounter : 40", "Mode : Loop"}, "PlayVMD",
        {"TEXName : ecran", "VMDName : absent.vmd", "Cache : FullCache"}},
       [&](rkAction *a) {
         auto *v = As<rkActionPlayVMD>(a);
         if (v == nullptr) return;
         EXPECT_STREQ("PLAYVMD", a->m_Name);
         // PlayVMD is a type that does keep its block: start 3, end 40 and Loop come straight from
         // the keys.
         Counters(a, 3, 40, 1, RKACTION_LOOP);
         EXPECT_EQ(3, v->m_Counter) << "FirstPic defaults to the counter start";
         EXPECT_EQ(12u, v->m_Fps);
         // No Distance key is given, and the video then counts as playing at any distance, just as
         // with the word Always.
         EXPECT_EQ(1, v->m_Always);
         EXPECT_EQ(screen, v->m_Texture);
         EXPECT_EQ(&device, v->m_Device);
       }},
      {"PlayVMD keys",
       {"", {"StartCounter : 3"}, "PlayVMD",
        {"TEXName : ecran", "FirstPic : 7", "Fps : 25", "Distance : 30", "Cache : 0"}},
       [](rkAction *a) {
         auto *v = As<rkActionPlayVMD>(a);
         if (v == nullptr) return;
         // FirstPic, when present, wins over the counter start of 3.
         EXPECT_EQ(7, v->m_Counter);
         EXPECT_EQ(25u, v->m_Fps);
         EXPECT_EQ(0, v->m_Always);
         // A number as distance clears the always flag and is stored squared: 30 * 30 = 900.
         EXPECT_FLOAT_EQ(900.0f, v->m_Distance2);
       }},
      {"PlayVMD always", {"", {}, "PlayVMD", {"TEXName : ecran", "Distance : Always"}},
       [](rkAction *a) {
         if (auto *v = As<rkActionPlayVMD>(a)) {
           EXPECT_EQ(1, v->m_Always);
         }
       }},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.what);
    ReportCapture reports;
    SmaScript script;
    script.actors.push_back({"Ami", "Ami", {}, {}});
    script.actors.push_back({"Lutin", "Lutin", {}, {{"Seq", {}, {c.action}}}});
    script.active = {"Ami", "Lutin"};
    // The friend is known to the manager before the script is read.
    ASSERT_EQ(0, Load(SmaScript{{script.actors[0]}, {"Ami"}, {}}));
    // Read again for each row, because the actor of the previous row was removed at the end of the
    // loop body.
    friendActor = Find("Ami");
    // Ami has just been loaded from a script of her own, so she is taken out of the second one,
    // which declares Lutin alone.
    script.actors.erase(script.actors.begin());
    script.active = {"Lutin"};
    ASSERT_EQ(0, Load(script));
    rkActor *actor = Find("Lutin");
    ASSERT_NE(nullptr, actor);
    // May be null: rows without a check expect exactly that, and so it is not asserted before the
    // branch.
    rkAction *action = FirstAction(actor);
    if (c.check == nullptr) {
      EXPECT_EQ(nullptr, action) << "nothing built";
      EXPECT_EQ(0u, actor->SequencesList->m_Count) << "the empty sequence is discarded";
    } else {
      // The checks read fields of the action without testing it for null, so a missing action has
      // to stop the test here.
      ASSERT_NE(nullptr, action);
      EXPECT_EQ(1, FirstSequence(actor)->m_Count);
      c.check(action);
    }
    // The loader takes up an actor the manager already knows by that name, so a Lutin left here
    // would be carried into the next row.
    manager->RemoveAllActors();
  }
}

TEST_F(SmaTypes, TheTableListsItsTypesInOrder) {
  const char *expected[] = {"AccelWheel",   "Activate",          "ActorSetFlag",
                            "ActorTestFlag", "Aground",          "Bounce",
                            "Bump",          "Goto",          "ListeningSeq",     "Passivate",
                            "PauseSeq",      "PlaySeq",          "PlaySound",
                            "PitchSound",    "PlaySound3D",      "PlayVMD",
                            "RandomStartSeq", "RandomWait",      "ResetSeq",
                            "SendStimulus",  "SendStimulusSolo", "SetMaterialColors",
                            "StartSeq",      "StopSound",        "Strafe",
                            "Towards",       "Wait",             "WaitSeq",
                            "Warning"};
  size_t n = 0;
  while (g_SMAActionTypes[n].m_Name != nullptr) ++n;
  // The table ends at the entry with a null name. The assertion on the count must come before the
  // loop, which indexes both arrays with the same i.
  ASSERT_EQ(sizeof expected / sizeof expected[0], n);
  for (size_t i = 0; i < n; ++i) EXPECT_STREQ(expected[i], g_SMAActionTypes[i].m_Name);
  // The closing entry has no reader either.
  EXPECT_EQ(nullptr, g_SMAActionTypes[n].m_Reader);
}

TEST_F(SmaTypes, TypeNamesAreMatchedExactly) {
  Moveable("Lutin");
  // The words differ from Wait by case, by a missing letter and by an extra one, so neither a
  // comparison that ignores case nor one by prefix would pass.
  for (const char *type : {"wait", "WAIT", "Wai", "Waits"}) {
    SCOPED_TRACE(type);
    ReportCapture reports;
    ASSERT_EQ(0, Load(OneAction({"", {}, type, {"Delay : 5"}})));
    EXPECT_EQ(1, reports.Count(std::string("ActionType not Found : ") + type));
    // The actor itself is still loaded; only the action is absent.
    EXPECT_EQ(nullptr, FirstAction(Find("Lutin")));
    manager->RemoveAllActors();
  }
}

// --- the sound types, on a real mixer

using SmaSounds = SmaMediaWorld;

TEST_F(SmaSounds, SoundActionsShareTheActorsSoundAndTheirFiles) {
  const std::string first = SoundFile("premier.s8b", 300);
  const std::string second = SoundFile("second.s8b", 900);
  QuonCreateMoveable(scene, "Lutin");
  QuonCreateMoveable(scene, "Ogre");
  const SmaAction play = {"", {"Mode : Loop"}, "PlaySound", {"Sound : " + first}};
  const SmaAction other = {"", {}, "PlaySound", {"Sound : " + second, "Volume : 0.5"}};
  const SmaAction far = {"", {}, "PlaySound3D", {"Sound : " + first, "Distance : -25"}};
  const SmaAction pitch = {"", {}, "PitchSound",
                           {"Sound : " + first, "MinSpeed : 0.1", "MaxPitch : 3"}};
  const SmaAction stop = {"", {}, "StopSound", {"Sound : ignored.s8b"}};
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {}, {{"Sons", {}, {play, other, far, pitch, stop}}}});
  script.actors.push_back({"Ogre", "Ogre", {}, {{"Cri", {}, {other}}}});
  script.active = {"Lutin", "Ogre"};
  // The mixer is passed here. Without it the sound types build nothing, as the table rows above
  // expect.
  ASSERT_EQ(0, Load(script, mixer));
  rkActionSequence *sounds = static_cast<rkActionSequence *>(
      manager->FindActorByName("Lutin")->SequencesList->m_Head->m_Object);
  // Five actions must be present before they are fetched by index. Their order is that of the
  // script: play, other, far, pitch, stop.
  ASSERT_EQ(5, sounds->m_Count);
  auto *p = dynamic_cast<rkActionPlaySound *>(sounds->GetAction(0));
  auto *q = dynamic_cast<rkActionPlaySound *>(sounds->GetAction(1));
  auto *f = dynamic_cast<rkActionPlaySound3D *>(sounds->GetAction(2));
  auto *g = dynamic_cast<rkActionPitchSound *>(sounds->GetAction(3));
  auto *s = dynamic_cast<rkActionStopSound *>(sounds->GetAction(4));
  ASSERT_TRUE(p && q && f && g && s);
  // The sound is registered under the name of the actor, not of the file, which is how the four
  // playing actions come to share it.
  rkSound *lutin = Registered("Lutin");
  ASSERT_NE(nullptr, lutin);
  EXPECT_EQ(lutin, p->m_Sound);
  EXPECT_EQ(lutin, q->m_Sound) << "the first file loaded under the actor's name serves all";
  EXPECT_EQ(lutin, f->m_Sound);
  EXPECT_EQ(lutin, g->m_Sound);
  EXPECT_EQ(-1, lutin->m_Loop) << "Mode Loop alone makes it loop";
  EXPECT_EQ(RKACTION_LOOP, p->GetMode());
  EXPECT_FLOAT_EQ(1.0f, p->m_Volume);
  EXPECT_FLOAT_EQ(0.5f, q->m_Volume);
  // A maximum distance has its sign dropped, -25 becoming 25, but unlike the distance of a
  // stimulus it is not squared.
  EXPECT_FLOAT_EQ(25.0f, f->m_MaxDistance);
  EXPECT_FLOAT_EQ(1.0f, f->m_Volume);
  EXPECT_FLOAT_EQ(0.1f, g->m_MinSpeed);
  // Only MinSpeed and MaxPitch were given; the two limits left out must be 1.
  EXPECT_FLOAT_EQ(1.0f, g->m_MaxSpeed);
  EXPECT_FLOAT_EQ(1.0f, g->m_MinPitch);
  EXPECT_FLOAT_EQ(3.0f, g->m_MaxPitch);
  // StopSound works on the mixer. Its Sound key is ignored, and the file it names must not show up
  // among the shared files below.
  EXPECT_EQ(mixer, s->m_Mixer);
  EXPECT_STREQ("PLAYSOUND", p->m_Name);
  EXPECT_STREQ("PLAYSOUND3D", f->m_Name);
  EXPECT_STREQ("PITCHSOUND", g->m_Name);
  EXPECT_STREQ("STOPSOUND", s->m_Name);
  // Ogre gets a sound of his own although his file is also named by one of Lutin's actions.
  EXPECT_NE(nullptr, Registered("Ogre"));
  // One shared file per path, handed to the manager after the load.
  ASSERT_EQ(2u, manager->SharedAfterLoad[1]->m_Count);
  // The files stand in the order of first use: the first is named by three of Lutin's actions, the
  // second by one of his and by Ogre's.
  EXPECT_EQ(first, manager->SharedAfterLoad[1]->m_Head->m_Object->m_Name);
  EXPECT_EQ(second, manager->SharedAfterLoad[1]->m_Tail->m_Object->m_Name);
}

}  // namespace
