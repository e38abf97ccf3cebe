// rkSynchroManager: TAC steps and names, the voice's registration in the mixer, start, stop
// and free, against a mixer whose voice position the test sets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "report_capture.h"
#include "rkBitmap.h"
#include "rkSound.h"
#include "rkSoundMixer.h"
#include "rkSynchroManager.h"
#include "scripted_mixer.h"
#include "tac_writer.h"
#include "vmd_test_util.h"

namespace {

// Six 2x2 mouth pictures, picture k filled with the colour 0x010101 * (k + 1) * 16.
uint32_t MouthColour(uint32_t k) { return 0x101010u * (k + 1); }

// Holds a manager wired to a 16x16 target and, by choice, a scripted mixer. The rig's own
// references let a test read both after the manager is destroyed.
struct Rig {
  explicit Rig(bool withMixer = true) {
    target = new rkBitmap32(16, 16);
    mixer = withMixer ? new ScriptedMixer() : nullptr;
    ++target->m_RefCount;  // the test's own references
    if (mixer) ++mixer->m_RefCount;
    manager.reset(new rkSynchroManager("Synchro Ordi", target, mixer));
    for (uint32_t k = 0; k < 6; ++k) {
      rkBitmap32 *mouth = new rkBitmap32(2, 2);
      mouth->Clear(MouthColour(k));
      manager->m_Images.Add(mouth);
    }
  }
  // The manager goes first because it still holds the target and the mixer.
  ~Rig() {
    manager.reset();
    target->Release();
    if (mixer) mixer->Release();
  }
  // The picture at the mouth position (x 4, y 6), or -1 for none of them.
  int Shown() {
    // Reads one pixel, so it works for tests that pass 4, 6 to InitSynchro. The darkest picture is
    // 0x101010, which leaves a black pixel matching none.
    const uint32_t c = target->GetPixel32(4, 6);
    for (uint32_t k = 0; k < 6; ++k)
      if (c == MouthColour(k)) return int(k);
    return -1;
  }
  rkBitmap32 *target;
  ScriptedMixer *mixer;
  std::unique_ptr<rkSynchroManager> manager;
};

std::string TacFile(const std::string &name, const std::vector<uint16_t> &entries,
                    int64_t count = -1) {
  return WriteBytes(name, TacWrite(entries, count));
}

// The step is position * entries / length, rounded down and held between 0 and the entry count; a
// step at the count, or an entry with no picture, shows picture 0.
TEST(Synchro, StepChoosesTheMouthPicture) {
  std::vector<uint16_t> entries(20);
  for (uint16_t i = 0; i < 20; ++i) entries[i] = uint16_t(i % 6);
  entries[6] = 7;  // not below the number of pictures
  const std::string tac = TacFile("steps.tac", entries);
  struct Case {
    const char *name;
    int32_t position, length;
    uint32_t step;
    int shown;
  };
  // With 20 entries, position 10000 of 40000 gives 10000 * 20 / 40000 = 5, and 39999 gives 19. In
  // the last case the product passes 32 bits, yet the step must still come out as 19, whose entry
  // is 19 % 6 = 1.
  const Case cases[] = {
      {"quarter_of_the_voice", 10000, 40000, 5, 5},
      {"start", 0, 40000, 0, 0},
      {"last_entry", 39999, 40000, 19, 1},
      {"at_the_end_picture_0", 40000, 40000, 20, 0},
      {"past_the_end_picture_0", 90000, 40000, 20, 0},
      {"entry_7_shows_picture_0", 12000, 40000, 6, 0},
      {"negative_position_is_0", -5, 40000, 0, 0},
      {"zero_length", 10000, 0, 0, 0},
      {"no_wrap_in_the_product", 0x7FFFFFF0, 0x7FFFFFFF, 19, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.manager->InitSynchro("voice.s8b", 4, 6, tac.c_str());
    EXPECT_EQ(rig.manager->m_EntryCount, 20u);
    rig.manager->StartSynchro();
    EXPECT_EQ(rig.Shown(), 0);  // the first picture at the start
    rig.mixer->position = c.position;
    rig.mixer->length = c.length;
    rig.manager->UpdateSynchro();
    EXPECT_EQ(rig.manager->m_Step, c.step);
    EXPECT_EQ(rig.Shown(), c.shown);
    // A position past the end leaves the manager playing; it is the voice's state in the mixer
    // that ends it.
    EXPECT_EQ(rig.manager->m_Playing, 1);
  }
}

// None of these tables exists, so the report of the missing file reveals the name that was tried.
// A sound's name keeps its case and is cut at its last dot; a given name comes out in capitals,
// unless it is too long.
TEST(Synchro, TacNamesFromTheSoundOrTheGivenName) {
  struct Case {
    const char *name;
    const char *sound;
    const char *tac;  // NULL: from the sound's name
    std::string read;
  };
  const std::string longName(300, 'a');
  const Case cases[] = {
      {"from_the_sound", "Synchro\\X.S8B", nullptr, "Synchro\\X.TAC"},
      {"given_without_extension", "Synchro\\X.S8B", "Synchro\\Y", "SYNCHRO\\Y.TAC"},
      {"given_with_extension", "Synchro\\X.S8B", "Synchro\\Y.tac", "SYNCHRO\\Y.TAC"},
      {"sound_without_extension", "voice", nullptr, "voice.TAC"},
      {"cut_at_the_last_dot", "..\\Synchro\\X.1.S8B", nullptr, "..\\Synchro\\X.1.TAC"},
      {"given_too_long", "voice.s8b", longName.c_str(), longName},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    ReportCapture capture;
    rig.manager->InitSynchro(c.sound, 4, 6, c.tac);
    ASSERT_EQ(capture.Reports().size(), 1u);
    EXPECT_NE(capture.Reports()[0].text.find("rkSynchroManager->InitSynchro : fichier " + c.read +
                                             " non trouve"),
              std::string::npos)
        << capture.Reports()[0].text;
    // The voice plays all the same, with picture 0 throughout.
    EXPECT_EQ(rig.manager->m_Table, nullptr);
    rig.manager->StartSynchro();
    rig.mixer->position = 100;
    rig.mixer->length = 200;
    rig.manager->UpdateSynchro();
    EXPECT_EQ(rig.Shown(), 0);
  }
}

// The table's size follows the entries the file really holds, not a larger count it claims:
// 0xFFFFFFFF over three entries gives 3. A file too short for its header still gives an empty
// table.
TEST(Synchro, TableSizesFromTheFile) {
  struct Case {
    const char *name;
    std::vector<uint8_t> bytes;
    uint32_t entries;
  };
  const Case cases[] = {
      {"as_written", TacWrite({1, 2, 3}), 3},
      {"count_beyond_the_file", TacWrite({1, 2, 3}, 0xFFFFFFFF), 3},
      {"short_header", {1, 2, 3, 4, 5}, 0},
      {"empty_file", {}, 0},
      {"odd_byte_left_over", [] {
         // Claims three entries but holds two and half of a third, which is dropped.
         std::vector<uint8_t> b = TacWrite({4, 5}, 3);
         b.push_back(9);
         return b;
       }(), 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string tac = WriteBytes(std::string(c.name) + ".tac", c.bytes);
    Rig rig;
    rig.manager->InitSynchro("voice.s8b", 0, 0, tac.c_str());
    EXPECT_EQ(rig.manager->m_EntryCount, c.entries);
    ASSERT_NE(rig.manager->m_Table, nullptr);
    // One extra entry of 0 follows the last, because the step equals the entry count once the
    // voice is at its end.
    EXPECT_EQ(rig.manager->m_Table[c.entries], 0);
    rig.manager->StartSynchro();
    rig.mixer->length = 10;
    for (int32_t p = 0; p <= 10; ++p) {
      rig.mixer->position = p;
      rig.manager->UpdateSynchro();
      EXPECT_LE(rig.manager->m_Step, c.entries);
    }
  }
}

// The first InitSynchro adds a voice to the mixer; a later one loads its file into the same
// identifier, so the mixer's list stays at one sound.
TEST(Synchro, OneVoiceRegistrationReloadedByEachInit) {
  const std::string tac = TacFile("voice.tac", {1, 2});
  Rig rig;
  rig.manager->InitSynchro("first.s8b", 0, 0, tac.c_str());
  const uint32_t id = rig.manager->m_SoundID;
  EXPECT_NE(id, 0u);
  EXPECT_EQ(rig.mixer->adds, 1);
  EXPECT_EQ(rig.mixer->lastFile, "first.s8b");
  EXPECT_EQ(rig.manager->m_Sound->m_ID, id);
  EXPECT_STREQ(rig.manager->m_Sound->m_Name, "Synchro");
  rig.manager->InitSynchro("second.s8b", 1, 2, tac.c_str());
  EXPECT_EQ(rig.mixer->adds, 1);
  EXPECT_EQ(rig.mixer->loads, 1);
  EXPECT_EQ(rig.mixer->lastLoadID, id);
  EXPECT_EQ(rig.mixer->lastLoadMode, 2);
  EXPECT_EQ(rig.mixer->lastFile, "second.s8b");
  EXPECT_EQ(rig.manager->m_SoundID, id);
  EXPECT_EQ(rig.mixer->AvailableSoundsList->m_Count, 1u);
  // Nothing at all for a missing sound name.
  rig.manager->InitSynchro("", 1, 2, tac.c_str());
  EXPECT_EQ(rig.manager->m_HasPosition, 0);
  EXPECT_EQ(rig.manager->m_Table, nullptr);
}

// The entries are all 3, so picture 0 at the end comes from the stop and not from the table.
TEST(Synchro, VoiceTheMixerRefuses) {
  const std::string tac = TacFile("refused.tac", {3, 3, 3});
  Rig rig;
  rig.mixer->refuseAdd = true;
  ReportCapture capture;
  rig.manager->InitSynchro("voice.s8b", 4, 6, tac.c_str());
  ASSERT_EQ(capture.Reports().size(), 1u);
  EXPECT_NE(capture.Reports()[0].text.find(
                "rkSynchroManager->InitSynchro : Son non Integre au SoundMixer"),
            std::string::npos);
  EXPECT_EQ(rig.manager->m_SoundID, 0u);
  // The mixer does not know identifier 0: the first update stops at once.
  rig.manager->StartSynchro();
  rig.manager->UpdateSynchro();
  EXPECT_EQ(rig.manager->m_Playing, 0);
  EXPECT_EQ(rig.Shown(), 0);
}

// Covers both ways to stop, by StopSynchro and by the voice ending; either one stops the voice in
// the mixer and shows picture 0.
TEST(Synchro, StartStopAndTheVoiceEnding) {
  const std::string tac = TacFile("play.tac", {2, 3, 4, 5});
  Rig rig;
  rig.manager->InitSynchro("voice.s8b", 4, 6, tac.c_str());
  EXPECT_EQ(rig.Shown(), -1);  // nothing drawn before the start
  rig.manager->StopSynchro();  // not playing: nothing
  EXPECT_EQ(rig.mixer->stops, 0);
  rig.manager->StartSynchro();
  rig.manager->StartSynchro();
  EXPECT_EQ(rig.mixer->plays, 1);
  EXPECT_EQ(rig.mixer->lastPlayMode, 1);
  EXPECT_EQ(rig.Shown(), 2);  // entry 0
  rig.mixer->length = 400;
  // 250 * 4 / 400 rounds down to step 2, whose entry is picture 4.
  rig.mixer->position = 250;
  rig.manager->UpdateSynchro();
  EXPECT_EQ(rig.Shown(), 4);
  rig.manager->StopSynchro();
  EXPECT_EQ(rig.mixer->stops, 1);
  EXPECT_EQ(rig.manager->m_Step, 0u);
  EXPECT_EQ(rig.Shown(), 0);
  // Started again, the voice ends on its own: the next update stops and shows picture 0.
  rig.manager->StartSynchro();
  // The scripted position is still 250, so the restarted voice is at step 2 again.
  rig.manager->UpdateSynchro();
  EXPECT_EQ(rig.Shown(), 4);
  // Only the state changes, with the position still mid-voice, so the stop cannot come from the
  // position.
  rig.mixer->state = RKSOUND_STOPPED;
  rig.manager->UpdateSynchro();
  EXPECT_EQ(rig.manager->m_Playing, 0);
  EXPECT_EQ(rig.mixer->stops, 2);
  EXPECT_EQ(rig.Shown(), 0);
  // Updates while stopped change nothing.
  rig.mixer->state = RKSOUND_PLAYING;
  // With the state playing again, an update that did not check m_Playing would draw picture 4
  // here.
  rig.manager->UpdateSynchro();
  EXPECT_EQ(rig.Shown(), 0);
}

// FreeSynchro gives up the table and the position but keeps the pictures and the voice's
// registration; those last until the manager is destroyed.
TEST(Synchro, FreeAndDestroy) {
  const std::string tac = TacFile("free.tac", {1});
  Rig rig;
  rig.manager->InitSynchro("voice.s8b", 0, 0, tac.c_str());
  rkBitmap *mouth = static_cast<rkBitmap *>(rig.manager->m_Images.Get(0));
  // Keeps this picture alive past the manager, so its count can be read afterwards.
  ++mouth->m_RefCount;
  EXPECT_EQ(rig.target->m_RefCount, 2u);
  EXPECT_EQ(rig.mixer->m_RefCount, 2u);
  rig.manager->FreeSynchro(0);
  EXPECT_EQ(rig.manager->m_Table, nullptr);
  EXPECT_EQ(rig.manager->m_HasPosition, 0);
  EXPECT_EQ(rig.manager->m_Images.GetCount(), 6u);
  EXPECT_NE(rig.manager->m_SoundID, 0u);
  // Destroying the manager removes the voice and lets go of the mixer, target and pictures.
  rig.manager.reset();
  EXPECT_EQ(rig.mixer->removes, 1);
  EXPECT_EQ(rig.mixer->AvailableSoundsList->m_Count, 0u);
  EXPECT_EQ(rig.mixer->m_RefCount, 1u);
  EXPECT_EQ(rig.target->m_RefCount, 1u);
  EXPECT_EQ(mouth->m_RefCount, 1u);
  mouth->Release();
}

// The table file exists, so a null m_Table shows that InitSynchro does not keep a table without a
// mixer; start, update and stop must then draw nothing.
TEST(Synchro, WithoutAMixerNothingHappens) {
  const std::string tac = TacFile("nomixer.tac", {1, 2});
  Rig rig(false);
  rig.manager->InitSynchro("voice.s8b", 4, 6, tac.c_str());
  EXPECT_EQ(rig.manager->m_Table, nullptr);
  rig.manager->StartSynchro();
  EXPECT_EQ(rig.manager->m_Playing, 0);
  rig.manager->UpdateSynchro();
  rig.manager->StopSynchro();
  EXPECT_EQ(rig.Shown(), -1);
}

}  // namespace
