// POF collision scripts: header and line rules, descriptors with their actors, factors and
// sequence lists, the manager's lists, and damaged files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QnMoveable.h"
#include "pof_writer.h"
#include "report_capture.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkCrashManager.h"
#include "rkPOFLoader.h"

namespace {

using fixtures::LineEnd;
using fixtures::PofDescriptor;
using fixtures::PofSequence;

// Loads small collision scripts through rkCrashManager::LoadPOF and checks which descriptors land
// in the manager's active and passive lists, and which messages are reported. The fixture gives
// the manager two active actors and a passive one, each with the same three sequences, for the
// scripts to name. Tests build a script as text, LoadText writes it to disk and loads it, and
// Desc, Count and Total read the lists back. Tests that run a table of scripts rebuild the whole
// fixture for each entry, because descriptors pile up in a manager. A last test calls
// rkPOFLoader's helpers without any manager.
struct Pof : ::testing::Test {
  rkCrashManager *manager = nullptr;
  std::vector<QnMoveable *> bodies;
  rkActor *a = nullptr;
  rkActor *b = nullptr;
  rkActor *c = nullptr;  // passive

  void SetUp() override {
    manager = new rkCrashManager(nullptr);
    a = Actor("CarA", true);
    b = Actor("CarB", true);
    c = Actor("Cow", false);
  }
  // The manager goes before the bodies, since its actors were built on them. The vector is not
  // emptied here, so a test that calls TearDown itself must clear it before SetUp; otherwise the
  // old bodies would be released a second time.
  void TearDown() override {
    delete manager;
    for (QnMoveable *body : bodies) body->Release();
  }
  // The flag decides the manager's list, and with it where a descriptor naming this actor ends up.
  rkActor *Actor(const char *name, bool active) {
    QnMoveable *body = new QnMoveable(name);
    bodies.push_back(body);
    rkActor *actor = new rkActor(manager, body, name);
    if (active)
      manager->AddActiveActor(actor);
    else
      manager->AddPassiveActor(actor);
    for (const char *seq : {"Bump", "Horn", "Moo"})
      new rkActionSequence(actor, seq, RKSEQ_STOPPED, 0, RKSEQ_NORMAL);
    return actor;
  }
  // The file is written in capitals and asked for in small letters, as the loader turns the name
  // into capitals. LoadPOF answers 0 even when loading fails, so the 0 checked here proves nothing
  // about the script; tests look at the lists and the reports instead.
  void LoadText(const std::string &text, const char *file = "TEST.POF",
                const char *asked = "test.pof") {
    ASSERT_TRUE(fixtures::WriteRawFile(file, text));
    EXPECT_EQ(manager->LoadPOF(asked), 0);
  }
  void LoadBody(const std::vector<std::string> &body) { LoadText(fixtures::PofText(body)); }
  // Gives null when the list is shorter than the index, so callers assert on the result before
  // using it.
  rkCollisionDesc *Desc(rkList *list, int index = 0) {
    rkListNode *node = list->m_Head;
    for (int i = 0; i < index && node != nullptr; ++i) node = node->m_Next;
    return node == nullptr ? nullptr : static_cast<rkCollisionDesc *>(node->m_Object);
  }
  // Side 0 is the descriptor's first actor and side 1 its second.
  static int Count(rkCollisionDesc *d, int type, int side, int activator) {
    return d->GetList(type, side, activator)->m_Count;
  }
  int Total() const { return manager->ActiveCollisionsList->m_Count + manager->PassiveCollisionsList->m_Count; }
};

// The two numbers after each actor are its collision and interaction factors. The first list of
// sequences belongs to the collision, the second to the interaction. CarA and CarB are both
// active, so this descriptor goes to the active list.
const std::vector<std::string> kPair =
    PofDescriptor("Pair", {{"CarA", 2.0f, 5.0f}, {"CarB", 3.0f, 7.5f}},
                  {{"CarA", "Bump", "Launch"}, {"CarB", "Horn", "Interrupt"}},
                  {{"CarB", "Bump", "Reset"}});

TEST_F(Pof, HeadersAcceptedAndRefused) {
  struct Case {
    const char *what;
    std::string text;
    int descriptors;
    const char *message;  // must be reported (null: nothing)
    int times;
  };
  // Cuts off the 13 characters of the header line, CR LF included, so each case can put its own
  // header in front of the same body.
  const std::string body = fixtures::PofText(kPair).substr(std::string("POF txt 1.0\r\n").size());
  // The version is compared as a number, so 1, 1.0 and 1.00 are equal. When both format words are
  // present, the first one decides. The header line must end with CR LF, although later lines may
  // end with LF alone. The word POF has to lie within the first 20 bytes, so 20 leading spaces
  // push it out of reach. The last column counts how often the message is reported, which is twice
  // when the version is refused.
  const Case cases[] = {
      {"POF txt 1.0", "POF txt 1.0\r\n" + body, 1, nullptr, 0},
      {"version written 1", "POF txt 1\r\n" + body, 1, nullptr, 0},
      {"version written 1.00", "POF txt 1.00\r\n" + body, 1, nullptr, 0},
      {"version 1.1", "POF txt 1.1\r\n" + body, 0, "rkPOFLoader::Load -> Impossible de charger le fichier", 2},
      {"bin 1.0", "POF bin 1.0\r\n" + body, 0, "rkPOFLoader::LoadBinary0100 -> Fonction non encore codee", 1},
      {"bin first of two format words", "POF bin 1.0 txt\r\n" + body, 0, "Fonction non encore codee", 1},
      {"txt first of two format words", "POF txt 1.0 bin\r\n" + body, 1, nullptr, 0},
      {"LF alone", fixtures::PofText(kPair, "POF txt 1.0", LineEnd::Lf), 0,
       "rkPOFLoader::CheckHeader -> Changement de ligne foire", 1},
      {"no POF", "PUF txt 1.0\r\n" + body, 0, "rkPOFLoader::CheckHeader -> Entete de fichier non reconnue", 1},
      {"no format word", "POF text 1.0\r\n" + body, 0, "rkPOFLoader::CheckHeader -> Entete de fichier non reconnue", 1},
      {"POF past the first 20 bytes", std::string(20, ' ') + "POF txt 1.0\r\n" + body, 0,
       "Entete de fichier non reconnue", 1},
      {"empty file", "", 0, "rkPOFLoader::CheckHeader -> Buffer temporaire de lecture non initialise", 1},
      {"header line only", "POF txt 1.0\r\n", 0,
       "rkPOFLoader::PrepareBuffer -> Le buffer n'existe pas ou est deja modifie", 1},
      {"no version", "POF txt\r\n" + body, 0, "Impossible de charger le fichier", 2},
  };
  // A new manager for each case keeps Total from counting the descriptors of earlier ones. The
  // fixture's own TearDown then cleans up after the last case.
  for (const Case &k : cases) {
    TearDown();
    bodies.clear();
    SetUp();
    // Declared inside the loop so that the counts belong to this case alone.
    ReportCapture reports;
    LoadText(k.text);
    EXPECT_EQ(Total(), k.descriptors) << k.what;
    if (k.message != nullptr) {
      EXPECT_EQ(reports.Count(k.message), k.times) << k.what;
    }
    // A script that loads must do so without a single message; a refused one may report more than
    // the message looked for.
    if (k.descriptors == 1) {
      EXPECT_EQ(reports.Total(), 0u) << k.what;
    }
  }
}

TEST_F(Pof, MissingFileIsReportedAndLoadPOFStillAnswersZero) {
  ReportCapture reports;
  EXPECT_EQ(manager->LoadPOF("absent.pof"), 0);
  EXPECT_EQ(reports.Count("rkPOFLoader::Load -> Fichier introuvable ou non ouvrable"), 1);
  EXPECT_EQ(manager->LoadPOF(nullptr), 0);
  // A name of 300 characters and a null name are both reported just like a missing file, hence the
  // running total of 3 below.
  EXPECT_EQ(manager->LoadPOF(std::string(300, 'x').c_str()), 0);
  EXPECT_EQ(reports.Count("Fichier introuvable ou non ouvrable"), 3);
}

TEST_F(Pof, ADescriptorOfTwoActiveActorsGoesToTheActiveListWithItsFactorsAndSequences) {
  ReportCapture reports;
  LoadBody(kPair);
  ASSERT_EQ(manager->ActiveCollisionsList->m_Count, 1);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 0);
  rkCollisionDesc *d = Desc(manager->ActiveCollisionsList);
  EXPECT_STREQ(d->m_Name, "Pair");
  EXPECT_EQ(d->m_Actor1, a);
  EXPECT_EQ(d->m_Actor2, b);
  EXPECT_FLOAT_EQ(d->m_CollisionFactor1, 2.0f);
  EXPECT_FLOAT_EQ(d->m_InteractionFactor1, 5.0f);
  EXPECT_FLOAT_EQ(d->m_CollisionFactor2, 3.0f);
  EXPECT_FLOAT_EQ(d->m_InteractionFactor2, 7.5f);
  EXPECT_EQ(Count(d, RKCOLL_COLL, 0, RKCOLL_LAUNCH), 1);
  EXPECT_EQ(Count(d, RKCOLL_COLL, 1, RKCOLL_INTERRUPT), 1);
  EXPECT_EQ(Count(d, RKCOLL_IACT, 1, RKCOLL_RESET), 1);
  EXPECT_EQ(reports.Total(), 0u);
}

TEST_F(Pof, LineRules) {
  const std::string actors2 = "  Actor CarB (1 - 2)";
  struct Case {
    const char *what;
    std::string text;
    int descriptors;
    int actor2Set;  // 1 when the first descriptor has a second actor
  };
  auto desc = [](const std::string &actorA, const std::string &actorB) {
    return "Descriptor \"D\"\r\n{\r\n" + actorA + "\r\n" + actorB + "\r\n}\r\n";
  };
  const std::string d = desc("  Actor CarA (1 - 2)", actors2);
  // In the cases with one descriptor and no second actor, just one Actor line was understood. With
  // the tab, or with the parenthesis touching the name, CarA's line is lost and CarB becomes the
  // first actor. A trailing // comment is removed together with its line end, so the two Actor
  // lines become one. For the same reason, whole comment lines after the header leave no line
  // behind, and the Descriptor line is the one that gets skipped.
  const Case cases[] = {
      {"the line after the header is never read", "POF txt 1.0\r\n" + d, 0, 0},
      {"nor after comment lines there", "POF txt 1.0\r\n// one\r\n// two\r\n" + d, 0, 0},
      {"one blank line makes the next the first read", "POF txt 1.0\r\n\r\n" + d, 1, 1},
      {"a tab after Actor joins the words", "POF txt 1.0\r\n\r\n" + desc("  Actor\tCarA (1 - 2)", actors2), 1, 0},
      {"a trailing // comment joins the two Actor lines",
       "POF txt 1.0\r\n\r\n" + desc("  Actor CarA (1 - 2) // first", actors2), 1, 0},
      {"/*/ is a whole comment", "POF txt 1.0\r\n\r\n/*/" + d, 1, 1},
      {"a block comment across lines", "POF txt 1.0\r\n\r\n/* a\r\nb */" + d, 1, 1},
      {"END is ignored", "POF txt 1.0\r\n\r\nEND\r\n" + d, 1, 1},
      {"LF line ends after the header", "POF txt 1.0\r\n\n" + std::string("Descriptor \"D\"\n{\n  Actor CarA (1 - 2)\n  Actor CarB (1 - 2)\n}\n"), 1, 1},
      {"closing parenthesis missing", "POF txt 1.0\r\n\r\n" + desc("  Actor CarA (1 - 2", "  Actor CarB ( 1 - 2"), 1, 1},
      {"name glued to the parenthesis", "POF txt 1.0\r\n\r\n" + desc("  Actor CarA(1 - 2)", actors2), 1, 0},
      {"brace on the Descriptor line", "POF txt 1.0\r\n\r\nDescriptor \"D\" {\r\n  Actor CarA (1 - 2)\r\n" + actors2 + "\r\n}\r\n", 1, 1},
  };
  for (const Case &k : cases) {
    TearDown();
    bodies.clear();
    SetUp();
    LoadText(k.text);
    EXPECT_EQ(Total(), k.descriptors) << k.what;
    if (k.descriptors == 0) continue;
    // A descriptor with one actor is put in the passive list, so the first descriptor may be in
    // either.
    rkCollisionDesc *first = manager->ActiveCollisionsList->m_Count ? Desc(manager->ActiveCollisionsList)
                                                                     : Desc(manager->PassiveCollisionsList);
    ASSERT_NE(first, nullptr) << k.what;
    EXPECT_EQ(first->m_Actor2 != nullptr, k.actor2Set != 0) << k.what;
  }
}

TEST_F(Pof, AnUnendedCommentIsReportedOnceAndDropsTheRest) {
  struct Case {
    const char *tail, *message;
  };
  // The tail follows a complete descriptor, which must survive. The descriptor X sits inside the
  // open comment and must not appear, so the total stays at 1 in both cases.
  const Case cases[] = {
      {"/* never closed\r\nDescriptor \"X\"\r\n", "n'a pas de fin de bloc ???"},
      {"// no line end", "n'a pas de fin de ligne ???"},
  };
  for (const Case &k : cases) {
    TearDown();
    bodies.clear();
    SetUp();
    ReportCapture reports;
    std::string text = fixtures::PofText(kPair);
    LoadText(text + k.tail);
    EXPECT_EQ(reports.Count(k.message), 1) << k.tail;
    EXPECT_EQ(Total(), 1) << k.tail;
  }
}

TEST_F(Pof, DescriptorsAndTheManagersLists) {
  ReportCapture reports;
  std::vector<std::string> body;
  auto add = [&body](const std::vector<std::string> &lines) {
    body.insert(body.end(), lines.begin(), lines.end());
  };
  // One actor only: passive list.
  add(PofDescriptor("Alone", {{"CarA", 1, 1}}, {}, {}));
  // A passive actor: passive list.
  add(PofDescriptor("WithCow", {{"CarA", 1, 1}, {"Cow", 1, 1}}, {{"Cow", "Moo", "Launch"}}, {}));
  // The same pair in the other order: merged into the first.
  add(PofDescriptor("Pair1", {{"CarA", 1, 1}, {"CarB", 1, 1}}, {{"CarA", "Bump", "Launch"}}, {}));
  // CarA is the second actor here but the first in Pair1. The merge has to go by actor and not by
  // position, so Horn joins Bump on side 0 and the count below is 2.
  add(PofDescriptor("Pair2", {{"CarB", 1, 1}, {"CarA", 1, 1}}, {{"CarA", "Horn", "Launch"}}, {}));
  LoadBody(body);
  EXPECT_EQ(manager->PassiveCollisionsList->m_Count, 2);
  ASSERT_EQ(manager->ActiveCollisionsList->m_Count, 1);
  rkCollisionDesc *pair = Desc(manager->ActiveCollisionsList);
  EXPECT_STREQ(pair->m_Name, "Pair1");
  EXPECT_EQ(Count(pair, RKCOLL_COLL, 0, RKCOLL_LAUNCH), 2) << "merged on CarA's side";
  EXPECT_EQ(Desc(manager->PassiveCollisionsList)->m_Actor2, nullptr);
  EXPECT_EQ(Count(Desc(manager->PassiveCollisionsList, 1), RKCOLL_COLL, 1, RKCOLL_LAUNCH), 1);
  EXPECT_EQ(reports.Total(), 0u);
}

TEST_F(Pof, SequenceLinesAndTheirRefusals) {
  ReportCapture reports;
  // Early puts its Collision block before its actors, when no first actor is known to compare
  // with. Words holds one fault per collision line: an activator in small letters, a missing third
  // word, an unknown actor and an unknown sequence. Its InterAction block has one bad line and one
  // good one, to show that a refused line does not stop the next. Main names the player's actor
  // while the manager has none.
  std::vector<std::string> body = {
      "Descriptor \"Early\"", "{",
      "  Collision", "  {", "    CarA Bump Launch", "  }",
      "  Actor CarA (1 - 1)", "  Actor CarB (1 - 1)", "}",
      "Descriptor \"Words\"", "{",
      "  Actor CarA (1 - 1)", "  Actor Cow (1 - 1)",
      "  Collision", "  {", "    CarA Bump launch", "    CarA Horn", "    Nobody Bump Reset",
      "    Cow Missing Reset", "  }",
      "  InterAction", "  {", "    Cow Moo launch", "    Cow Moo Interrupt", "  }",
      "  Interference", "  {", "    CarA Horn Launch", "  }", "}",
      "Descriptor \"Main\"", "{", "  Actor MainActor (1 - 1)", "}",
  };
  LoadBody(body);
  rkCollisionDesc *early = Desc(manager->ActiveCollisionsList);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(Count(early, RKCOLL_COLL, 1, RKCOLL_LAUNCH), 1) << "before the Actor lines: second side";
  EXPECT_EQ(Count(early, RKCOLL_COLL, 0, RKCOLL_LAUNCH), 0);
  rkCollisionDesc *words = Desc(manager->PassiveCollisionsList);
  ASSERT_NE(words, nullptr);
  // Adds up both sides and every activator, so a sequence filed in the wrong list would be noticed
  // as well.
  int collisionLists = 0;
  for (int side = 0; side < 2; ++side)
    for (int act = 0; act < RKCOLL_ACTIVATORS; ++act) collisionLists += Count(words, RKCOLL_COLL, side, act);
  EXPECT_EQ(collisionLists, 0);
  EXPECT_EQ(Count(words, RKCOLL_IACT, 1, RKCOLL_INTERRUPT), 1);
  EXPECT_EQ(Count(words, RKCOLL_IACT, 1, RKCOLL_LAUNCH), 0);
  EXPECT_EQ(reports.Count("rkPOFLoader_Collision -> Syntaxe de la ligne de description d'une collision incorrecte"), 1);
  EXPECT_EQ(reports.Count("rkPOFLoader_Actor -> Actor non trouve"), 1) << "MainActor without a player";
  EXPECT_EQ(reports.Count("rkCollisionDesc::AddActorSequence -> ACTIVATOR non conforme"), 1)
      << "the Collision line's activator is refused with its message, the InterAction one is "
         "skipped without";
  // All three descriptors are kept, even Main, whose only actor was not found.
  EXPECT_EQ(Total(), 3);

  // With a player actor, MainActor is that actor.
  TearDown();
  bodies.clear();
  SetUp();
  // Must be set before the load, because MainActor is looked up while the script is read. The name
  // works in the sequence lines too.
  manager->m_PlayerActor = b;
  LoadBody(PofDescriptor("Main", {{"MainActor", 1, 1}, {"CarA", 1, 1}}, {{"MainActor", "Horn", "Reset"}}, {}));
  rkCollisionDesc *main = Desc(manager->ActiveCollisionsList);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->m_Actor1, b);
  EXPECT_EQ(Count(main, RKCOLL_COLL, 0, RKCOLL_RESET), 1);
}

TEST_F(Pof, FileNamesGetTheExtensionAndCapitals) {
  struct Case {
    const char *what, *written, *asked;
    int descriptors;
  };
  // Any dot in the path prevents the extension, even one in a directory name: scripts.d\race is
  // opened as SCRIPTS.D/RACE. Backslashes become slashes.
  const Case cases[] = {
      {"no dot: .POF appended", "RACE.POF", "race", 1},
      {"a dot in a directory: nothing appended", "SCRIPTS.D/RACE", "scripts.d\\race", 1},
      {"a backslash path in small letters", "SCRIPTS/RACE.POF", "scripts\\race.pof", 1},
  };
  for (const Case &k : cases) {
    TearDown();
    bodies.clear();
    SetUp();
    std::string dir(k.written);
    size_t slash = dir.find('/');
    // Only the part before the first slash is created, so a case can use one directory level. With
    // mkdir -p, a directory left from an earlier run is no error.
    if (slash != std::string::npos) {
      ASSERT_EQ(system(("mkdir -p " + dir.substr(0, slash)).c_str()), 0);
    }
    LoadText(fixtures::PofText(kPair), k.written, k.asked);
    EXPECT_EQ(Total(), k.descriptors) << k.what;
  }
}

TEST_F(Pof, DamagedFilesNeverOverrun) {
  const std::string head = "POF txt 1.0\r\n\r\n";
  const std::string longWord(5000, 'w');
  // Words of 5000 letters stand in each place where a name is read, and other scripts stop in the
  // middle of a name, a block, a comment or the header. The text with zero bytes is given an
  // explicit length, since std::string would otherwise stop at the first one.
  const std::string cases[] = {
      head + "Descriptor \"" + longWord + "\"\r\n{\r\n  Actor CarA (1 - 1)\r\n}\r\n",
      head + "Descriptor \"D\"\r\n{\r\n  Actor " + longWord + " (1 - 1)\r\n  Actor CarA (1 - 1)\r\n}\r\n",
      head + "Descriptor \"D\"\r\n{\r\n  Collision\r\n  {\r\n  " + longWord + " " + longWord + " " + longWord + "\r\n",
      head + longWord + "\r\n" + longWord,
      head + "Descriptor \"unclosed\r\n{\r\n",
      head + "Descriptor \"D\"\r\n{\r\n  Actor CarA (1 - 1)\r\n  Interference\r\n  {",
      head + "Descriptor \"D\"",
      head + "Descriptor \"D\"\r\n{\r\n  Collision",
      head + std::string("Descriptor \"D\"\0\0{\0Actor CarA (1 - 1)\0", 36),
      head + "/",
      head + "/*",
      "POF txt 1.0\r",
      "POF txt 1.0",
      "POF txt",
      "POFtxt1.0\r\n\r\n" + std::string(3, '\0'),
  };
  for (const std::string &text : cases) {
    TearDown();
    bodies.clear();
    SetUp();
    LoadText(text);
    // No text holds more than one Descriptor word, so more than one descriptor would mean that
    // something was read twice.
    EXPECT_LE(Total(), 1);
  }
  // The descriptor name is cut at 127 characters.
  TearDown();
  bodies.clear();
  SetUp();
  // Relies on the first entry of the table being the one with the overlong name. It has a single
  // actor, hence the passive list.
  LoadText(cases[0]);
  ASSERT_EQ(manager->PassiveCollisionsList->m_Count, 1);
  EXPECT_EQ(std::string(Desc(manager->PassiveCollisionsList)->m_Name), std::string(127, 'w'));
}

TEST(PofLoaderParts, SearchTextInsideAndReadActivator) {
  ReportCapture reports;
  rkPOFLoader loader;
  char out[8];
  struct Case {
    const char *text;
    char open, close;
    int result;
    const char *out;
  };
  // With room for 8 bytes, the ten letters are cut to seven plus the terminator, and the result is
  // still 0. A delimiter that is not found gives -992; a null or empty text, or a zero delimiter,
  // gives -993. A null expected text means that the buffer is not checked.
  const Case cases[] = {
      {"a \"name\" b", '"', '"', 0, "name"},
      {"a \"\" b", '"', '"', 0, ""},
      {"a \"abcdefghij\"", '"', '"', 0, "abcdefg"},
      {"no quote", '"', '"', -992, nullptr},
      {"one \" only", '"', '"', -992, nullptr},
      {"", '"', '"', -993, nullptr},
      {nullptr, '"', '"', -993, nullptr},
      {"x", 0, '"', -993, nullptr},
  };
  for (const Case &k : cases) {
    EXPECT_EQ(loader.SearchTextInside(k.text, k.open, k.close, out, sizeof out), k.result);
    if (k.out != nullptr) {
      EXPECT_STREQ(out, k.out);
    }
  }
  EXPECT_EQ(loader.SearchTextInside("x", '"', '"', nullptr), -993);
  // These are the three cases of -993 in the table and the call just above with no output buffer.
  // The two cases of -992 split into one missing start and one missing end.
  EXPECT_EQ(reports.Count("rkPOFLoader::SearchTextInside -> Parametres incorrects"), 4);
  EXPECT_EQ(reports.Count("rkPOFLoader::SearchTextInside -> Recherche de debut de chaine impossible"), 1);
  EXPECT_EQ(reports.Count("rkPOFLoader::SearchTextInside -> Recherche de fin de chaine impossible"), 1);
  EXPECT_EQ(loader.ReadActivator("Launch"), 2);
  EXPECT_EQ(loader.ReadActivator("Interrupt"), 0);
  EXPECT_EQ(loader.ReadActivator("Reset"), 1);
  // Activators are matched by exact case: an unknown word gives -1000, but an empty or null one
  // counts as a bad parameter.
  EXPECT_EQ(loader.ReadActivator("reset"), -1000);
  EXPECT_EQ(loader.ReadActivator(""), -993);
  EXPECT_EQ(loader.ReadActivator(nullptr), -993);
  EXPECT_STREQ(loader.m_Name, "POFLOADER");
  EXPECT_EQ(loader.m_Format, 1);
  // No file has been loaded, so there is no buffer to walk or prepare, and each call answers with
  // its own error code.
  EXPECT_EQ(loader.NextLine(), -994);
  EXPECT_EQ(loader.PrepareBuffer(), -998);
  int keywords = 0;
  // The table ends with an entry whose handler is null, and that entry is not counted.
  for (const rkPOFKeyword *k = g_POFKeywords; k->m_Handler != nullptr; ++k) ++keywords;
  EXPECT_EQ(keywords, 5);
}

}  // namespace
