/*
 * Checks a named, reference-counted container and a generator of identifiers by calling them and
 * then reading their fields directly. A ReportCapture, created before the failing call, records
 * each error report so that its text, caption and style can be compared. The container tests cover
 * the name, the error text and the choice between counting down and deleting. The generator tests
 * read, and sometimes force, the free list's head and count, the used count and the next number,
 * which have to agree with one another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report_capture.h"
#include "rkContainer.h"

namespace {

// Counts destructor runs, so releases that delete can be seen.
struct Probe : rkContainer {
  explicit Probe(int *deaths, const char *name = nullptr) : rkContainer(name), m_Deaths(deaths) {}
  ~Probe() override { ++*m_Deaths; }
  int *m_Deaths;
};

TEST(RkContainer, NullAndEmptyNamesLeaveNoName) {
  rkContainer a(nullptr), b(""), c("ROUE");
  EXPECT_EQ(a.m_Name, nullptr);
  EXPECT_EQ(b.m_Name, nullptr);
  ASSERT_NE(c.m_Name, nullptr);
  EXPECT_STREQ(c.m_Name, "ROUE");
  EXPECT_EQ(c.m_Owner, nullptr);
  EXPECT_EQ(c.m_RefCount, 0u);
  EXPECT_EQ(c.m_ID, 0u);
  c.SetName("");
  EXPECT_EQ(c.m_Name, nullptr);
  c.SetName("VOLANT");
  EXPECT_STREQ(c.m_Name, "VOLANT");
  // The argument is the stored pointer itself, so a setter that freed the old name before copying
  // would read freed memory.
  c.SetName(c.m_Name);  // its own name again
  EXPECT_STREQ(c.m_Name, "VOLANT");
}

TEST(RkContainer, ErrorFormatsNameAndMessageWithDefaultStyle) {
  ReportCapture capture;
  rkContainer named("PNEU"), nameless(nullptr);
  named.Error("rkTest::Op -> rien", 0);
  nameless.Error("message", 0x10);
  ASSERT_EQ(capture.Reports().size(), 2u);
  EXPECT_EQ(capture.Reports()[0].text, "Nom du Container : PNEU\nrkTest::Op -> rien");
  EXPECT_EQ(capture.Reports()[0].caption, "Erreur rkContainer !");
  // A style of 0 is replaced by 0x30, while the 0x10 of the second report passes through
  // unchanged.
  EXPECT_EQ(capture.Reports()[0].style, 0x30u);
  EXPECT_EQ(capture.Reports()[1].text, "Nom du Container : \nmessage");
  EXPECT_EQ(capture.Reports()[1].style, 0x10u);
}

TEST(RkContainer, ErrorCutsLongTextsTo2048Bytes) {
  ReportCapture capture;
  std::string longMessage(5000, 'x');
  rkContainer c("C");
  c.Error(longMessage.c_str(), 0);
  ASSERT_EQ(capture.Reports().size(), 1u);
  // The 2048 bytes include the terminator. The name header takes 21 of the 2047 characters, which
  // leaves 2026 of the 5000.
  EXPECT_EQ(capture.Reports()[0].text.size(), 2047u);
}

TEST(RkContainer, ErrorBoxReturnsOneWithoutHook) { EXPECT_EQ(rkErrorBox("t", "c", 0), 1); }

TEST(RkContainer, ReleaseFollowsCountAndOwner) {
  int deaths = 0;
  Probe *loose = new Probe(&deaths);
  loose->Release();  // count 0, no owner: deleted
  EXPECT_EQ(deaths, 1);

  Probe twice(&deaths);
  // This probe is on the stack, so Release must only count down here. Its destructor still adds to
  // deaths at the end of the test, which is why deaths is declared first.
  twice.m_RefCount = 2;
  twice.Release();
  EXPECT_EQ(twice.m_RefCount, 1u);
  EXPECT_EQ(deaths, 1);

  rkContainer owner("OWNER");
  Probe *owned = new Probe(&deaths);
  // With an owner set, reaching count 0 does not delete; once m_Owner is cleared below, the next
  // Release does.
  owned->m_Owner = &owner;
  owned->m_RefCount = 1;
  owned->Release();
  owned->Release();  // only counts down, never below 0
  EXPECT_EQ(owned->m_RefCount, 0u);
  EXPECT_EQ(deaths, 1);
  owned->m_Owner = nullptr;
  owned->Release();
  EXPECT_EQ(deaths, 2);
}

// The generator tests run on their own instance so the process-wide one is not disturbed.
TEST(RkIDGenerator, ReusesLastReturnedFirstAndRestartsFromOne) {
  rkIDGenerator gen;
  EXPECT_EQ(gen.GetID(), 1u);
  EXPECT_EQ(gen.GetID(), 2u);
  EXPECT_EQ(gen.GetID(), 3u);
  gen.ReleaseID(2);
  gen.ReleaseID(3);
  EXPECT_EQ(gen.inCount, 2u);
  EXPECT_EQ(gen.GetID(), 3u);
  EXPECT_EQ(gen.GetID(), 2u);
  EXPECT_EQ(gen.GetID(), 4u);
  // The fourth return brings the used count to 0, which empties the free list and restarts the
  // numbering. The next identifier is therefore 1, not 4, the last one returned.
  for (uint32_t id = 1; id <= 4; ++id) gen.ReleaseID(id);
  EXPECT_EQ(gen.m_UsedCount, 0u);
  EXPECT_EQ(gen.inCount, 0u);
  EXPECT_EQ(gen.freeIDListHead, nullptr);
  EXPECT_EQ(gen.GetID(), 1u);
}

TEST(RkIDGenerator, IdentifierNeverHandedOutIsReportedAndIgnored) {
  ReportCapture capture;
  rkIDGenerator gen;
  for (int i = 0; i < 4; ++i) gen.GetID();
  gen.ReleaseID(7);
  ASSERT_EQ(capture.Reports().size(), 1u);
  EXPECT_EQ(capture.Reports()[0].text,
            "Cet ID n'a pas pu être fourni : 7, valeur ID maximale en cours : 4");
  EXPECT_EQ(capture.Reports()[0].caption, "Problème rkIDGenerator");
  EXPECT_EQ(capture.Reports()[0].style, 0x30u);
  EXPECT_EQ(gen.m_NextID, 5u);
  EXPECT_EQ(gen.m_UsedCount, 4u);
  EXPECT_EQ(gen.inCount, 0u);
}

TEST(RkIDGenerator, SecondReturnOfAnIdentifierIsIgnoredSilently) {
  ReportCapture capture;
  rkIDGenerator gen;
  gen.GetID();
  gen.GetID();
  gen.GetID();
  gen.ReleaseID(2);
  gen.ReleaseID(2);
  EXPECT_TRUE(capture.Reports().empty());
  EXPECT_EQ(gen.inCount, 1u);
  EXPECT_EQ(gen.m_UsedCount, 2u);
  ASSERT_NE(gen.freeIDListHead, nullptr);
  EXPECT_EQ(gen.freeIDListHead->m_ID, 2u);
  EXPECT_EQ(gen.freeIDListHead->m_Next, nullptr);
}

TEST(RkIDGenerator, InconsistentFreeListIsReportedAndRefused) {
  ReportCapture capture;
  rkIDGenerator gen;
  gen.GetID();
  gen.GetID();
  gen.inCount = 3;  // count says nodes, head says none
  EXPECT_EQ(gen.GetID(), 0u);
  gen.ReleaseID(1);
  EXPECT_EQ(gen.m_UsedCount, 2u);
  ASSERT_EQ(capture.Reports().size(), 2u);
  EXPECT_EQ(capture.Reports()[0].text,
            "Incohérence entre compteur inCount et pointeur de liste freeIDListHead");
  EXPECT_EQ(capture.Reports()[0].caption, "Problème rkIDGenerator");
  // Makes the count agree with the empty list again before gen is destroyed.
  gen.inCount = 0;
}

TEST(RkIDGenerator, WrappedCounterGivesNoIdentifier) {
  rkIDGenerator gen;
  gen.m_NextID = 0xFFFFFFFFu;
  // A non-zero used count keeps the later ReleaseID(17) from bringing it to 0, which would drop
  // the free list and restart at 1 instead of handing 17 out again.
  gen.m_UsedCount = 5;
  EXPECT_EQ(gen.GetID(), 0xFFFFFFFFu);
  EXPECT_EQ(gen.m_NextID, 0u);
  EXPECT_EQ(gen.GetID(), 0u);
  gen.ReleaseID(17);  // every identifier was handed out: kept for reuse
  EXPECT_EQ(gen.GetID(), 17u);
}

}  // namespace
