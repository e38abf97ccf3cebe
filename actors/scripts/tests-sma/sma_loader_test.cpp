// The SMA loader: header, lines, comments, blocks, actors, sequences, the end rules of the
// counters, resources shared between scripts, and damaged scripts.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "rkActionFlagWait.h"
#include "rkActionSound.h"
#include "rkFile.h"
#include "rkList.h"
#include "rkStimulus.h"
#include "sma_world.h"

namespace {

using fixtures::SmaAction;
using fixtures::SmaKey;
using fixtures::SmaScript;

// Loads small scripts and checks what the loader leaves in the manager: actors, their sequences
// and actions, the active and passive lists, and the reports made on the way. A test first creates
// the moveables its script names, since an actor cannot be built on a missing one, then loads the
// text and looks the results up with Find, FirstSequence and FirstAction. The manager lives
// through the loads of one test, so tests that loop over cases empty it with RemoveAllActors; an
// actor left behind would otherwise be found by the next case.
struct SmaLoader : SmaWorld {};

// A plain action that needs neither mixer nor texture. Scripts that test something else use it
// because a sequence that ends up with no action is discarded.
const SmaAction kWait = {"Pause", {}, "Wait", {"Delay : 100"}};

// Copies the stimulus types in list order, so a comparison also checks the order of the numbers in
// the script. The cast is unchecked: the list must not be null and must hold rkStimulus objects
// only.
std::vector<int32_t> Types(const rkList *list) {
  std::vector<int32_t> types;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
    types.push_back(static_cast<rkStimulus *>(node->m_Object)->m_Type);
  return types;
}

TEST_F(SmaLoader, TheExampleScriptDeclaresItsActorWithItsSequenceAndPlace) {
  Moveable("Moveable1");
  ReportCapture reports;
  const std::vector<std::string> body = {
      "// one actor",   "Actor Actor1",   "{",
      "  Moveable : Moveable1",           "  InitPosition : 10.0, 0.0, -4.5",
      "  ActionSequence Sequence1",       "  {",
      "    LaunchStims : 400",            "    Action Action1",
      "    {",          "      Mode : Normal",   "      ActionType Wait",
      "      {",        "        Delay : 250",   "      }",
      "    }",          "  }",            "}",
      "ActiveActors",   "{",              "  Actor1",
      "}"};
  EXPECT_EQ(0, Load(body));
  EXPECT_EQ(0u, reports.Total());
  rkActor *actor = Find("Actor1");
  ASSERT_NE(nullptr, actor);
  EXPECT_EQ(1u, manager->ActiveActorsList->m_Count);
  float x, y, z;
  actor->GetPosition(x, y, z);
  EXPECT_FLOAT_EQ(10.0f, x);
  EXPECT_FLOAT_EQ(0.0f, y);
  EXPECT_FLOAT_EQ(-4.5f, z);
  rkActionSequence *sequence = FirstSequence(actor);
  ASSERT_NE(nullptr, sequence);
  EXPECT_STREQ("Sequence1", sequence->m_Name);
  // LaunchStims only fills the launch list; without an ImmediateStart key the sequence stays
  // stopped after the load.
  EXPECT_EQ(RKSEQ_STOPPED, sequence->m_Active);
  EXPECT_EQ(std::vector<int32_t>{400}, Types(sequence->LaunchList));
  // The dynamic cast is part of the test: it gives null if the ActionType line built anything
  // other than a Wait, and the assertion stops the test before m_Name is read.
  rkActionWait *wait = dynamic_cast<rkActionWait *>(sequence->GetAction(0));
  ASSERT_NE(nullptr, wait);
  EXPECT_STREQ("Action1", wait->m_Name);
  EXPECT_EQ(250u, wait->m_Delay);
}

// Only the start of the first word and the word after it decide. A refused header must give -1000,
// one report and no actor, while an accepted one must give 0 and the actor.
TEST_F(SmaLoader, HeadersAreTestedByTheirFirstTwoWords) {
  struct Case {
    std::string header;
    int32_t result;
    bool loads;
    const char *message;
  };
  const Case cases[] = {
      {"SMA txt 1.00", 0, true, nullptr},
      {"SMAFILE txt 1.00", 0, true, nullptr},  // a longer first word beginning with SMA
      {"SMA txt 9.99", 0, true, nullptr},      // the version is not tested
      {"SMB txt 1.00", -1000, false, "Fichier SMA on reconnu"},
      {"SM", -1000, false, "Fichier SMA on reconnu"},
      {"", -1000, false, "Fichier SMA on reconnu"},
      {"SMA bin 1.00", -1000, false, "binaire"},  // no binary reader: refused, not read as text
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.header);
    Moveable("Lutin");
    ReportCapture reports;
    SmaScript script = OneAction(kWait);
    EXPECT_EQ(c.result, Load(fixtures::SmaLines(script), c.header));
    // The actor is looked up as well as the result, so a loader that returned the error but still
    // parsed the body would fail here.
    EXPECT_EQ(c.loads, Find("Lutin") != nullptr);
    if (c.message != nullptr) {
      EXPECT_EQ(1, reports.Count(c.message));
    }
    // Without this the Lutin loaded under the header with version 9.99 would still be found in the
    // SMB case, which expects no actor.
    manager->RemoveAllActors();
  }
}

TEST_F(SmaLoader, AFileOfTheSameNameIsNotReadAgain) {
  Moveable("Lutin");
  Moveable("Ogre");
  auto text = [](const char *actor) {
    SmaScript script;
    script.actors.push_back({actor, actor, {}, {}});
    script.active = {actor};
    return fixtures::SmaText(fixtures::SmaLines(script));
  };
  // One loader serves the three loads, since what is tested is what it remembers from one call to
  // the next.
  rkSMALoader loader;
  const std::string lutin = text("Lutin"), ogre = text("Ogre");
  ASSERT_EQ(0, loader.LoadText("a.sma", lutin.data(), uint32_t(lutin.size()), manager, 1,
                               &manager->m_SceneManager, &device, nullptr));
  // Lutin is taken out first, so finding him after the second load can only mean that the text of
  // the first load was parsed again, although Ogre's text was passed.
  manager->RemoveAllActors();
  ASSERT_EQ(0, loader.LoadText("a.sma", ogre.data(), uint32_t(ogre.size()), manager, 1,
                               &manager->m_SceneManager, &device, nullptr));
  EXPECT_NE(nullptr, Find("Lutin")) << "the text already read is parsed again";
  EXPECT_EQ(nullptr, Find("Ogre"));
  // The same bytes under a new name are read, which shows that the name decides and not the
  // content.
  ASSERT_EQ(0, loader.LoadText("b.sma", ogre.data(), uint32_t(ogre.size()), manager, 1,
                               &manager->m_SceneManager, &device, nullptr));
  EXPECT_NE(nullptr, Find("Ogre"));
}

TEST_F(SmaLoader, AFileOfTheHeaderAloneLoadsNothing) {
  ReportCapture reports;
  // The header is exactly 12 bytes long, the offset where reading of the body starts, so no byte
  // is left to parse. With the line end added, only an empty line remains.
  EXPECT_EQ(0, LoadText("SMA txt 1.00"));
  EXPECT_EQ(0, LoadText("SMA txt 1.00\r\n"));
  EXPECT_EQ(0u, reports.Total());
  EXPECT_EQ(0u, manager->ActiveActorsList->m_Count);
}

TEST_F(SmaLoader, ReadingStartsAtByteTwelveWhateverTheHeaderLength) {
  Moveable("Lutin");
  // A header of 9 bytes: byte 12 falls inside "Actor Lutin", whose first word is then "ctor".
  std::string script = fixtures::SmaText(fixtures::SmaLines(OneAction(kWait)), "SMA txt 1");
  EXPECT_EQ(0, LoadText(script));
  // The header takes 9 bytes and the line end 2, so the A of Actor is byte 11 and reading begins
  // at the c. The line opens no Actor block, the lines of the block are ignored, and the
  // ActiveActors list names an actor that does not exist.
  EXPECT_EQ(nullptr, Find("Lutin"));
  // A longer header line: its tail is read as a line of its own and ignored.
  script = fixtures::SmaText(fixtures::SmaLines(OneAction(kWait)), "SMA txt 1.00 suite");
  EXPECT_EQ(0, LoadText(script));
  EXPECT_NE(nullptr, Find("Lutin"));
}

TEST_F(SmaLoader, CommentsSkipWholeLinesAndBlockCommentsEndAtTheirClose) {
  Moveable("Lutin");
  Moveable("Lutin2");
  Moveable("Lutin3");
  const std::vector<std::string> body = {
      "Actor Lutin", "{", "  Moveable : Lutin // the body", "}",
      "/* the next actor is left out //", "Actor Lutin2", "{", "  Moveable : Lutin2", "}",
      "*/ Actor Lutin3",  // the rest of the closing line counts as a line
      "{", "  Moveable : Lutin3", "}",
      "/* not a comment", "ActiveActors", "{", "  Lutin", "  Lutin2", "  Lutin3", "}"};
  EXPECT_EQ(0, Load(body));
  EXPECT_EQ(nullptr, Find("Lutin")) << "the Moveable line is skipped whole";
  EXPECT_EQ(nullptr, Find("Lutin2"));
  EXPECT_NE(nullptr, Find("Lutin3"));
}

TEST_F(SmaLoader, FlagsAreWrittenWholeAtTheEndOfTheActorBlock) {
  QnMoveable *body = Moveable("Lutin");
  rkActor *existing = new rkActor(manager, body, "Lutin");
  manager->AddPassiveActor(existing);
  // The flags start at 5 so that the end result tells a whole write from a partial one: flags the
  // script does not name must come out 0, not 5.
  for (int i = 0; i < 8; ++i) existing->m_Flags[i] = 5;
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {"Flag : 2, 9", "Flag : 8, 1", "Flag : -1, 1"}, {}});
  script.active = {"Lutin"};
  EXPECT_EQ(0, Load(script));
  EXPECT_EQ(existing, Find("Lutin")) << "the manager's actor of that name is used";
  // Of the three Flag lines only index 2 lies within 0 to 7; indexes 8 and -1 are dropped without
  // touching a neighbour.
  const int32_t expected[8] = {0, 0, 9, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], existing->m_Flags[i]) << i;
  EXPECT_EQ(1u, manager->ActiveActorsList->m_Count) << "the passive actor became active";
  EXPECT_EQ(0u, manager->PassiveActorsList->m_Count);
}

TEST_F(SmaLoader, InitRotationTurnsOnlyAboutTheAxesOfAnglesNotZero) {
  Moveable("Lutin", 1.0f, 2.0f, 3.0f);
  QnMoveable *reference = Moveable("Reference", 1.0f, 2.0f, 3.0f);
  // The script gives 90 degrees and Rotate takes radians, so the reference is turned by pi/2 about
  // the Y axis. Both bodies start at the same place, which lets the whole world matrices be
  // compared.
  reference->Rotate(0.0f, 1.0f, 0.0f, 1.5707964f);
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {"InitRotation : 0, 90, 0"}, {}});
  script.active = {"Lutin"};
  EXPECT_EQ(0, Load(script));
  QnMatrix got, want;
  Find("Lutin")->m_Moveable->GetWorldMatrix(got);
  reference->GetWorldMatrix(want);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(want.m[r][c], got.m[r][c], 1e-6f) << r << c;
}

TEST_F(SmaLoader, AnActorInNeitherListIsDestroyedAndItsBodyPutBack) {
  QnMoveable *body = Moveable("Lutin", 1.0f, 0.0f, 0.0f);
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {"InitPosition : 7, 0, 0"}, {}});
  // The script has no ActiveActors or PassiveActors name, so the actor is built, moves its body to
  // x = 7, and is then destroyed.
  EXPECT_EQ(0, Load(script));
  EXPECT_EQ(nullptr, Find("Lutin"));
  QnVector p;
  body->GetPosition(p);
  // The body belongs to the scene and outlives the actor; it must be back at x = 1, not left at 7.
  EXPECT_FLOAT_EQ(1.0f, p.x);
}

TEST_F(SmaLoader, PassiveActorsJoinThePassiveListAndUnknownNamesAreIgnored) {
  Moveable("Lutin");
  Moveable("Farfadet");
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {}, {}});
  script.actors.push_back({"Farfadet", "Farfadet", {}, {}});
  // Inconnu matches no actor and Farfadet is named twice: the load must still succeed, and the
  // active list must hold Farfadet once.
  script.active = {"Farfadet", "Inconnu", "Farfadet"};
  script.passive = {"Lutin"};
  EXPECT_EQ(0, Load(script));
  ASSERT_EQ(1u, manager->ActiveActorsList->m_Count);
  EXPECT_STREQ("Farfadet", manager->ActiveActorsList->m_Head->m_Object->m_Name);
  ASSERT_EQ(1u, manager->PassiveActorsList->m_Count);
  EXPECT_STREQ("Lutin", manager->PassiveActorsList->m_Head->m_Object->m_Name);
}

TEST_F(SmaLoader, SequenceKeysFillTheFiltersAndTheModeAndMayStartIt) {
  Moveable("Lutin");
  // The three stimulus keys cover a list of two, a single number and a key with nothing after the
  // colon, which must give an empty list rather than an error.
  const SmaScript script = OneAction(
      kWait, {"LaunchStims : 400, 401", "InterruptStims : 9", "ResetStims :", "Mode : Loop",
              "ImmediateStart : 1"});
  EXPECT_EQ(0, Load(script));
  rkActionSequence *sequence = FirstSequence(Find("Lutin"));
  ASSERT_NE(nullptr, sequence);
  EXPECT_EQ((std::vector<int32_t>{400, 401}), Types(sequence->LaunchList));
  EXPECT_EQ(std::vector<int32_t>{9}, Types(sequence->InterruptList));
  EXPECT_TRUE(Types(sequence->ResetList).empty());
  EXPECT_EQ(RKSEQ_LOOP, sequence->m_Mode);
  EXPECT_NE(RKSEQ_STOPPED, sequence->m_Active);

  // The manager is emptied so that FirstSequence below looks at the second script's sequence and
  // not at the one already checked.
  manager->RemoveAllActors();
  EXPECT_EQ(0, Load(OneAction(kWait, {"Mode : Boucle"})));
  sequence = FirstSequence(Find("Lutin"));
  ASSERT_NE(nullptr, sequence);
  EXPECT_EQ(RKSEQ_NORMAL, sequence->m_Mode) << "another word keeps Normal";
  EXPECT_EQ(RKSEQ_STOPPED, sequence->m_Active);
}

TEST_F(SmaLoader, ActionBlockKeysGiveTheCountersAndTheLastEndRuleWins) {
  // PlayVMD builds no action when its texture is missing, so the texture must exist before the
  // loads. The video file itself may be absent.
  QnTexture *screen = QuonCreateTexture(scene, "ecran");
  ASSERT_NE(nullptr, screen);
  Moveable("Lutin");
  struct Case {
    std::vector<std::string> keys;
    int32_t start, end, step, mode;
  };
  // Worked ends: Timing 500, 30 gives 500 * 30 / 1000 = 15 steps past the start, so 2 + 15 = 17;
  // NbSteps 5 gives 2 + 5 - 1 = 6. Between these two keys the later one counts, and both beat
  // EndCounter even when it comes last: start 0 with NbSteps 5 ends at 4, not 40. An unknown Mode
  // word leaves the earlier Loop in place.
  const Case cases[] = {
      {{}, 0, 1, 1, RKACTION_JUMPNEXTRESET},
      {{"StartCounter : 2", "EndCounter : 9", "Step : 3", "Mode : PingPong"}, 2, 9, 3, 8},
      {{"StartCounter : 2", "Timing : 500, 30"}, 2, 17, 1, 18},
      {{"StartCounter : 2", "NbSteps : 5"}, 2, 6, 1, 18},
      {{"StartCounter : 2", "NbSteps : 5", "Timing : 500, 30"}, 2, 17, 1, 18},
      {{"Timing : 500, 30", "NbSteps : 5", "EndCounter : 40"}, 0, 4, 1, 18},
      {{"Mode : Loop", "Mode : Bof"}, 0, 1, 1, RKACTION_LOOP},
      {{"Mode : Reset"}, 0, 1, 1, RKACTION_RESET},
      {{"Mode : JumpNext"}, 0, 1, 1, RKACTION_JUMPNEXT},
      {{"Mode : Normal"}, 0, 1, 1, RKACTION_NORMAL},
      {{"Mode:Loop"}, 0, 1, 1, RKACTION_JUMPNEXTRESET},  // the colon stuck to the key
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keys.empty() ? std::string("defaults") : c.keys.back());
    // PlayVMD is the type used because it keeps the counters of its Action block; a Wait would
    // replace them with its own and hide the keys.
    const SmaAction video = {"", c.keys, "PlayVMD", {"TEXName : ecran", "VMDName : absent.vmd"}};
    ASSERT_EQ(0, Load(OneAction(video)));
    rkAction *action = FirstAction(Find("Lutin"));
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(c.start, action->m_CounterInit);
    EXPECT_EQ(c.end, action->m_CounterEnd);
    EXPECT_EQ(c.step, action->m_Step);
    EXPECT_EQ(c.mode, action->GetMode());
    manager->RemoveAllActors();
  }
}

TEST_F(SmaLoader, ASequenceWithoutActionsIsDiscardedAndTheRestOfItsBlockIgnored) {
  Moveable("Lutin");
  // Without a mixer no sound action is built: the sequence goes, and its following lines up to
  // the next closing line (the Wait's parameter block) are ignored; the Wait's own closing line
  // then ends the Actor block, so the second sequence is never read.
  SmaScript script;
  script.actors.push_back(
      {"Lutin",
       "Lutin",
       {},
       {{"Son", {}, {{"", {}, "PlaySound", {"Sound : Sounds\\Lutin.S8B"}}, kWait}},
        {"Reste", {}, {kWait}}}});
  script.active = {"Lutin"};
  EXPECT_EQ(0, Load(script));
  rkActor *actor = Find("Lutin");
  ASSERT_NE(nullptr, actor);
  // Zero covers both sequences: Son was discarded, and Reste was never read as a sequence of this
  // actor.
  EXPECT_EQ(0u, actor->SequencesList->m_Count);
}

TEST_F(SmaLoader, AMissingActionCloseEndsTheEnclosingBlocksOneLineEarly) {
  Moveable("Lutin");
  const std::vector<std::string> body = {
      "Actor Lutin", "{", "  Moveable : Lutin",
      "  ActionSequence S1", "  {",
      "    Action A", "    {", "      ActionType Wait", "      {", "        Delay : 5", "      }",
      // the Action block's own closing line is missing
      "  }",
      "  ActionSequence S2", "  {", "    LaunchStims : 401",
      "    Action B", "    {", "      ActionType Wait", "      {", "        Delay : 6", "      }",
      "    }", "  }", "}",
      "ActiveActors", "{", "  Lutin", "}"};
  // The closing line meant for S1 ends Action A, so S1 is still open when the S2 line arrives, and
  // that line is ignored there. The later closing lines then end Action B, S1 and the Actor block
  // in turn, which is why ActiveActors is read normally.
  EXPECT_EQ(0, Load(body));
  rkActor *actor = Find("Lutin");
  ASSERT_NE(nullptr, actor);
  ASSERT_EQ(1u, actor->SequencesList->m_Count);
  rkActionSequence *s1 = FirstSequence(actor);
  EXPECT_STREQ("S1", s1->m_Name);
  EXPECT_EQ(2, s1->m_Count) << "S2's action was read into S1";
  EXPECT_EQ(std::vector<int32_t>{401}, Types(s1->LaunchList));
}

TEST_F(SmaLoader, StrafeReadsNoLineSoItsBlockCloseEndsTheAction) {
  Moveable("Lutin");
  const std::vector<std::string> body = {
      "Actor Lutin", "{", "  Moveable : Lutin",
      "  ActionSequence S1", "  {",
      "    Action A", "    {", "      ActionType Wait", "      {", "      }", "    }",
      "    Action B", "    {", "      ActionType Strafe", "      {", "        Delay : 5",
      "      }",   // ends Action B
      "    }",     // ends S1
      "    LaunchStims : 402",  // an Actor line: ignored
      "  }",       // ends the Actor block
      "  ActionSequence S2", "  {", "  }", "}",
      "ActiveActors", "{", "  Lutin", "}"};
  ReportCapture reports;
  EXPECT_EQ(0, Load(body));
  EXPECT_EQ(0u, reports.Total());
  rkActor *actor = Find("Lutin");
  ASSERT_NE(nullptr, actor);
  ASSERT_EQ(1u, actor->SequencesList->m_Count);
  rkActionSequence *s1 = FirstSequence(actor);
  // The Wait of Action A is what remains. Without it S1 would hold no action and be discarded, and
  // there would be nothing left to check.
  EXPECT_EQ(1, s1->m_Count);
  EXPECT_TRUE(Types(s1->LaunchList).empty());
}

TEST_F(SmaLoader, VideoFilesAreSharedInTheLoadAndWithTheManager) {
  QuonCreateTexture(scene, "ecran");
  Moveable("Lutin");
  Moveable("Farfadet");
  const SmaAction video = {"", {}, "PlayVMD", {"TEXName : ecran", "VMDName : Vmd\\clip.vmd"}};
  const SmaAction other = {"", {}, "PlayVMD", {"TEXName : ecran", "VMDName : Vmd\\autre.vmd"}};
  // A file handed over by the manager before the load.
  rkSharedFile *handed = new rkSharedFile("Vmd\\autre.vmd");
  // Put in place before the load, the file must be found by its name when the script asks for
  // autre.vmd. The pointer is kept in order to compare identity afterwards.
  manager->SharedBeforeLoad[1]->AddRear(handed);
  manager->SharedBeforeLoad[1]->m_Current = manager->SharedBeforeLoad[1]->m_Head;
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {}, {{"A", {}, {video, other}}}});
  script.actors.push_back({"Farfadet", "Farfadet", {}, {{"B", {}, {video}}}});
  script.active = {"Lutin", "Farfadet"};
  EXPECT_EQ(0, Load(script));
  rkList *after = manager->SharedAfterLoad[1];
  // Three actions use two paths, so two entries are expected: clip.vmd, met first, at the head,
  // and the handed file at the tail.
  ASSERT_EQ(2u, after->m_Count);
  EXPECT_STREQ("Vmd\\clip.vmd", after->m_Head->m_Object->m_Name);
  EXPECT_EQ(handed, after->m_Tail->m_Object) << "the handed file is used, not opened again";
  EXPECT_EQ(1u, manager->SharedBeforeLoad[1]->m_Count) << "the manager's own list is kept";
  EXPECT_EQ(0u, manager->SharedAfterLoad[0]->m_Count);
  EXPECT_EQ(0u, manager->SharedAfterLoad[2]->m_Count);
}

TEST_F(SmaLoader, TheManagerLoadsScriptsByItsFileNameRule) {
  Moveable("Lutin");
  // The file is written with the extension while LoadSMA below is given only vie, so the load
  // works only if the manager adds .SMA to the name.
  ASSERT_TRUE(fixtures::WriteSmaFile("vie.SMA", OneAction(kWait)));
  ReportCapture reports;
  EXPECT_EQ(0, manager->LoadSMA("vie", &device, nullptr));
  EXPECT_NE(nullptr, Find("Lutin"));
  EXPECT_EQ(0, manager->LoadSMA("absent", &device, nullptr)) << "the result is not handed on";
  EXPECT_EQ(0u, reports.Total()) << "a file that cannot be opened is not reported";
  rkSMALoader loader;
  // The loader does return -1000 for a file it cannot open; the manager's LoadSMA gives 0 for the
  // same name.
  EXPECT_EQ(-1000, loader.Load("absent.SMA", manager, 1, &manager->m_SceneManager, &device,
                               nullptr));
}

// --- damaged scripts: each is reported with the file and the line, and the rest loads

TEST_F(SmaLoader, DamagedScriptsAreReportedByLineAndTheRestLoads) {
  Moveable("Lutin");
  Moveable("Suite");
  const std::string longWord(300, 'x');
  // The line is made long with spaces while its words stay short, so it meets the limit on lines
  // and not the one on words.
  const std::string longLine = "Moveable : Suite" + std::string(3000, ' ') + "fin";
  struct Case {
    const char *what;
    std::vector<std::string> lines;  // inserted as the first lines of the body
    const char *message;             // "" for none
    uint32_t line;                   // of the message
  };
  const Case cases[] = {
      {"unknown type",
       {"Actor Lutin", "{", "  Moveable : Lutin", "  ActionSequence S", "  {", "    Action A",
        "    {", "      ActionType Sauter", "      {", "      }", "    }", "  }", "}"},
       "ActionType not Found : Sauter",
       9},
      {"missing moveable",
       {"Actor Lutin", "{", "  Moveable : Fantome", "  ActionSequence S", "  {", "    Action A",
        "    {", "      ActionType Wait", "      {", "      }", "    }", "  }", "}"},
       "FindMoveable : Can't find Moveable <Fantome>",
       4},
      {"stimulus out of range",
       {"Actor Lutin", "{", "  Moveable : Lutin", "  ActionSequence S", "  {",
        "    LaunchStims : 99999999999, 7", "  }", "}"},
       "Stimulus hors limites",
       7},
      {"long word", {"Actor Lutin", "{", "  Moveable : " + longWord, "}"}, "Mot trop long", 4},
      {"long name", {"Actor " + longWord, "{", "}"}, "Nom trop long", 2},
      {"long line", {"Actor Lutin", "{", "  " + longLine, "}"}, "Ligne trop longue", 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> body = c.lines;
    // A sound actor and the list blocks follow the damage. Lutin is listed even in the cases where
    // he was never built, which is harmless since unknown names are ignored.
    const std::vector<std::string> rest = {"Actor Suite", "{", "  Moveable : Suite", "}",
                                           "ActiveActors", "{", "  Lutin", "  Suite", "}"};
    body.insert(body.end(), rest.begin(), rest.end());
    ReportCapture reports;
    EXPECT_EQ(0, Load(body));
    char where[64];
    std::snprintf(where, sizeof where, "(fichier essai.sma, ligne %u)", c.line);
    // A count of exactly 1 also checks that one fault is not reported again by the lines that
    // follow it.
    EXPECT_EQ(1, reports.Count(c.message));
    EXPECT_EQ(1, reports.Count(where));
    EXPECT_NE(nullptr, Find("Suite")) << "the rest of the file loads";
    manager->RemoveAllActors();
  }
}

TEST_F(SmaLoader, NulBytesEndLinesAndTheLastLineNeedsNoLineEnd) {
  Moveable("Lutin");
  Moveable("Suite");
  std::string text = fixtures::SmaText({"Actor Lutin", "{", "  Moveable : Lutin", "}"},
                                       "SMA txt 1.00", fixtures::LineEnd::Lf);
  static const char kNuls[] = "Actor Suite\0{\0  Moveable : Suite\0}\n";
  // The length is passed because a string built from the bare pointer would stop at the first NUL.
  // sizeof also counts the terminator the compiler adds, hence the - 1.
  text += std::string(kNuls, sizeof kNuls - 1);
  text += "ActiveActors\n{\n  Lutin\n  Suite";  // no closing line, no final line end
  ReportCapture reports;
  EXPECT_EQ(0, LoadText(text));
  EXPECT_EQ(0u, reports.Total());
  EXPECT_NE(nullptr, Find("Lutin"));
  EXPECT_NE(nullptr, Find("Suite"));
}

TEST_F(SmaLoader, AnUnclosedBlockCommentEndsTheFile) {
  Moveable("Lutin");
  const std::vector<std::string> body = {"/* open //", "Actor Lutin", "{", "  Moveable : Lutin",
                                         "}", "ActiveActors", "{", "  Lutin", "}"};
  EXPECT_EQ(0, Load(body));
  EXPECT_EQ(nullptr, Find("Lutin"));
}

TEST_F(SmaLoader, NumbersAreReadTheSameWhateverTheLocale) {
  Moveable("Lutin");
  SmaScript script;
  script.actors.push_back({"Lutin", "Lutin", {"InitPosition : 1.5, -2.25, 1e1"}, {}});
  script.active = {"Lutin"};
  const char *previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied because a later setlocale call may overwrite the storage the returned
  // pointer refers to.
  const std::string saved = previous != nullptr ? previous : "C";
  std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");  // may be missing: then the test reads in "C"
  EXPECT_EQ(0, Load(script));
  // The locale is shared by the whole process, so it is put back before the checks. The load above
  // uses EXPECT and not ASSERT, which would leave the test before this line.
  std::setlocale(LC_NUMERIC, saved.c_str());
  float x, y, z;
  Find("Lutin")->GetPosition(x, y, z);
  EXPECT_FLOAT_EQ(1.5f, x);
  EXPECT_FLOAT_EQ(-2.25f, y);
  // The exponent form is accepted: 1e1 reads as 10.
  EXPECT_FLOAT_EQ(10.0f, z);
}

}  // namespace
