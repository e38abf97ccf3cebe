// The sound actions over the mixer: play once or in a loop, the camera-distance volume, stop,
// and the pitch from the speed.
#include <gtest/gtest.h>

#include <cmath>

#include "media_world.h"
#include "report_capture.h"
#include "rkActionSound.h"
#include "rkFile.h"

namespace {

using SoundActions = MediaWorld;

// Runs the play, stop and pitch actions against a real mixer and checks when they start, change
// and end a sound. An action looks its sound up in the mixer by name when it is constructed, and
// the playing ones add it from a file if it is not there, so actions given the same name work on
// one shared sound. A test launches a sequence, then alternates Step with AdvanceClock; sound
// positions change only through the latter, which makes the step counts exact. This name is used
// by the tests whose actions share an engine sound.
const char kEngine[] = "Bruits Du Moteur des Concurrents1";

TEST_F(SoundActions, PlaySoundOnceRunsToTheSoundsEndThenTheSequenceMovesOn) {
  const std::string path = SoundFile("once.s8b", 100);
  rkFile file(path.c_str(), rkFile::RKFILE_READ);
  rkActor *actor = Actor("car");
  rkActionSequence *sequence = Sequence(actor, "seq");
  rkActionPlaySound *play =
      new rkActionPlaySound(sequence, "klaxon", &file, mixer, 0.5f, RKACTION_JUMPNEXTRESET);
  // The recording action adds itself to the sequence when constructed and writes its name to the
  // log when it runs, which shows that the sequence has moved past the sound.
  new RecordAction(sequence, "after", &log);
  ASSERT_NE(play->m_Sound, nullptr);
  EXPECT_STREQ(play->m_Name, "PLAYSOUND");
  EXPECT_EQ(play->m_Sound, Registered("klaxon"));
  EXPECT_EQ(play->m_SoundID, play->m_Sound->m_ID);
  EXPECT_EQ(play->m_Sound->m_Loop, 0);
  // The end does not come from this count: the action finishes by the sound's position, with
  // m_Counter still at 0.
  EXPECT_EQ(play->m_CounterEnd, 3);

  sequence->Launch();
  int steps = 0;
  while (log.empty() && steps < 50) {
    sequence->Step();
    if (steps == 0) {
      EXPECT_TRUE(Started(play->m_SoundID));
      EXPECT_FLOAT_EQ(play->m_Sound->m_Volume, 0.5f);
    }
    ++steps;
    AdvanceClock(20);
  }
  // Played from 0 to 100 ms in steps of 20 ms: the step after the sound's end ends the action.
  EXPECT_EQ(steps, 7);
  EXPECT_EQ(Log(), "after");
  EXPECT_EQ(play->m_Active, 0);
  EXPECT_EQ(play->m_Counter, 0) << "the play steps do not move the counter";
}

TEST_F(SoundActions, PlaySoundPlaysAgainOnTheSequencesNextTurn) {
  const std::string path = SoundFile("again.s8b", 40);
  rkFile file(path.c_str(), rkFile::RKFILE_READ);
  rkActor *actor = Actor("car");
  // Built directly because this sequence has to loop, so that it returns to the sound after the
  // recording action.
  rkActionSequence *sequence = new rkActionSequence(actor, "seq", RKSEQ_STOPPED, 0, RKSEQ_LOOP);
  rkActionPlaySound *play =
      new rkActionPlaySound(sequence, "bip", &file, mixer, 1.0f, RKACTION_JUMPNEXTRESET);
  new RecordAction(sequence, "after", &log);
  sequence->Launch();
  // Each turn restarts the sound: its position rises from 0 again.
  int plays = 0;
  bool playing = false;
  for (int i = 0; i < 40; ++i) {
    sequence->Step();
    AdvanceClock(20);
    const bool moving = play->m_Sound->GetPositionBytes() > 0;
    // Counts only the change from position 0 to a position above it, so a sound still playing at
    // the next step is not counted twice. A turn takes at least four steps of 20 ms (at 0, 20 and
    // 40 ms, then the recording action), so 40 steps hold at most ten plays.
    plays += moving && !playing;
    playing = moving;
  }
  EXPECT_GE(plays, 7) << "every turn of the looping sequence plays the sound again";
  EXPECT_GE(log.size(), 4u);
}

TEST_F(SoundActions, PlaySoundInLoopNeverEndsUntilAStopSoundStopsIt) {
  const std::string path = SoundFile("loop.s8b", 50);
  rkFile file(path.c_str(), rkFile::RKFILE_READ);
  rkActor *actor = Actor("car");
  rkActionSequence *loop = Sequence(actor, "loop");
  rkActionPlaySound *play = new rkActionPlaySound(loop, "boucle", &file, mixer,
                                                  1.0f, RKACTION_LOOP);
  ASSERT_NE(play->m_Sound, nullptr);
  // The loop mode is passed on to the sound as -1, where a sound played once has 0. A looping
  // sound does not come to an end, so the action has no end to detect.
  EXPECT_EQ(play->m_Sound->m_Loop, -1);
  loop->Launch();
  for (int i = 0; i < 30; ++i) {
    loop->Step();
    AdvanceClock(20);
  }
  EXPECT_EQ(play->m_Active, 1) << "600 ms of a 50 ms looping sound";
  EXPECT_EQ(mixer->GetState(play->m_SoundID), RKSOUND_PLAYING);

  // The stop needs a sequence of its own: behind a looping sound in the same one its turn would
  // not come.
  rkActionSequence *stopper = Sequence(actor, "stop");
  rkActionStopSound *stop = new rkActionStopSound(stopper, "boucle", mixer);
  new RecordAction(stopper, "after", &log);
  EXPECT_EQ(stop->m_Sound, play->m_Sound);
  EXPECT_EQ(stop->m_Mode, RKACTION_JUMPNEXTRESET);
  stopper->Launch();
  stopper->Step();
  EXPECT_EQ(stop->m_Active, 0) << "STOPSOUND ends at its first step";
  // The sequence already points to the recording action, so stopping a sound does not hold up what
  // follows it.
  EXPECT_EQ(stopper->m_Current, 1);
  EXPECT_FALSE(Started(play->m_SoundID));
  EXPECT_EQ(mixer->GetState(play->m_SoundID), RKSOUND_STOPPED);
}

// A play action has no link to the stop action. It notices the stop through the sound they share:
// once started, it takes a position of 0 to mean that the sound is over.
TEST_F(SoundActions, APlaySoundEndsAtItsNextStepOnceAStopSoundStoppedItsSound) {
  const std::string path = SoundFile("long.s8b", 1000);
  rkFile file(path.c_str(), rkFile::RKFILE_READ);
  rkActor *actor = Actor("car");
  rkActionSequence *playing = Sequence(actor, "play");
  rkActionPlaySound *play =
      new rkActionPlaySound(playing, "moteur", &file, mixer, 1.0f, RKACTION_JUMPNEXTRESET);
  rkActionSequence *stopping = Sequence(actor, "stop");
  new rkActionStopSound(stopping, "moteur", mixer);
  playing->Launch();
  playing->Step();
  // The clock has to move here so that the position is above 0 at the next step; otherwise the
  // action would end before the stop is tried.
  AdvanceClock(100);
  playing->Step();
  EXPECT_EQ(play->m_Active, 1);
  stopping->Launch();
  stopping->Step();
  AdvanceClock(20);
  playing->Step();
  EXPECT_EQ(play->m_Active, 0) << "the shared sound's position is back at 0";
}

// The name decides, not the file: the sound keeps its length of 100 ms although the action was
// given a file of 300 ms, and no second entry appears in the mixer's list.
TEST_F(SoundActions, AnExistingSoundIsUsedUnchangedWhateverTheFile) {
  const std::string first = SoundFile("first.s8b", 100);
  const std::string second = SoundFile("second.s8b", 300);
  ASSERT_EQ(mixer->AddSound("voix", first.c_str()), 0);
  rkSound *sound = Registered("voix");
  rkFile file(second.c_str(), rkFile::RKFILE_READ);
  rkActor *actor = Actor("car");
  rkActionSequence *sequence = Sequence(actor, "seq");
  rkActionPlaySound *play =
      new rkActionPlaySound(sequence, "voix", &file, mixer, 1.0f, RKACTION_JUMPNEXTRESET);
  EXPECT_EQ(play->m_Sound, sound);
  EXPECT_EQ(sound->m_Time, 100);
  EXPECT_EQ(mixer->AvailableSoundsList->m_Count, 1u);
}

TEST_F(SoundActions, WithoutAMixerOrASoundTheActionsHoldNothing) {
  ReportCapture reports;
  rkActor *actor = Actor("car");
  rkActionSequence *sequence = Sequence(actor, "seq");
  rkActionPlaySound *play =
      new rkActionPlaySound(sequence, "x", nullptr, nullptr, 1.0f, RKACTION_JUMPNEXTRESET);
  // The cast picks the constructor that takes a file name; a bare null would fit the one taking an
  // rkFile as well.
  rkActionPlaySound3D *play3d = new rkActionPlaySound3D(
      sequence, "x", static_cast<const char *>(nullptr), nullptr, 1.0f, RKACTION_LOOP, 40.0f);
  rkActionPitchSound *pitch = new rkActionPitchSound(
      sequence, "x", static_cast<rkFile *>(nullptr), mixer, 0.0f, 0.6f, 1.0f, 2.0f, 4);
  rkActionStopSound *quietStop = new rkActionStopSound(sequence, "x", nullptr);
  // Having no mixer or no file is accepted quietly. The only report comes from the next action,
  // which has a mixer but names a sound that is not in it.
  EXPECT_EQ(reports.Total(), 0u);
  rkActionStopSound *stop = new rkActionStopSound(sequence, "inconnu", mixer);
  EXPECT_EQ(reports.Count("rkActionStopSound::rkActionStopSound -> Son inexistant dans le "
                          "SoundMixer"),
            1);
  // The casts give the list a single element type, which the loop needs.
  for (rkAction *a : {static_cast<rkAction *>(play), static_cast<rkAction *>(play3d),
                      static_cast<rkAction *>(pitch), static_cast<rkAction *>(stop),
                      static_cast<rkAction *>(quietStop)}) {
    SCOPED_TRACE(a->m_Name);
    // Each action is activated and executed by hand, because stepping the sequence would stay on
    // the first one that does not end.
    a->Activate();
    a->Execute();
  }
  EXPECT_EQ(play->m_Sound, nullptr);
  EXPECT_EQ(play->m_Mixer, nullptr);
  EXPECT_EQ(play->m_Active, 0) << "PLAYSOUND only ends";
  EXPECT_EQ(play3d->m_Active, 1) << "PLAYSOUND3D does nothing";
  EXPECT_EQ(pitch->m_Sound, nullptr) << "nothing to load from";
  EXPECT_EQ(pitch->m_Active, 1) << "PITCHSOUND does nothing";
  // The constructor drops the mixer it was given when the name is unknown, so the action ends up
  // in the same state as one made without a mixer.
  EXPECT_EQ(stop->m_Mixer, nullptr);
  EXPECT_EQ(stop->m_Active, 0) << "STOPSOUND only ends";
  EXPECT_EQ(quietStop->m_Active, 0);
  EXPECT_EQ(mixer->MixedSoundsList->m_Count, 0u);
}

// A missing file and one with a wrong signature are treated alike: the mixer still registers the
// name, and the actions take that entry instead of a null sound. Later actions therefore find the
// name and do not try to load again.
TEST_F(SoundActions, ASoundFileThatDoesNotLoadGivesASilentSoundThatIsKept) {
  struct Case {
    const char *what;
    std::string path;
  };
  S8BDesc damaged;
  damaged.magic = "XYZ";
  const std::string bad = ::testing::TempDir() + "damaged.s8b";
  ASSERT_TRUE(S8BWriteFile(bad, damaged));
  const Case cases[] = {{"missing", ::testing::TempDir() + "absent.s8b"}, {"damaged", bad}};
  rkActor *car = Actor("car");
  // Made once, ahead of the loop, since the fixture keeps and deletes a single camera.
  Camera(0.0f, 0.0f, 1.0f);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    rkActionSequence *sequence = Sequence(car, c.what);
    rkActionPlaySound3D *play =
        new rkActionPlaySound3D(sequence, c.what, c.path.c_str(), mixer, 1.0f, 4, 40.0f);
    rkActionPitchSound *pitch = new rkActionPitchSound(sequence, c.what, c.path.c_str(), mixer,
                                                       0.0f, 0.6f, 1.0f, 2.0f, 4);
    // The mixer registers the sound without data; the actions keep it as it is.
    rkSound *silent = Registered(c.what);
    ASSERT_NE(silent, nullptr);
    EXPECT_EQ(play->m_Sound, silent);
    EXPECT_EQ(play->m_Mixer, mixer);
    EXPECT_EQ(pitch->m_Sound, silent);
    // No file is given here, so the sound can only come from the mixer's list.
    rkActionPlaySound *again =
        new rkActionPlaySound(sequence, c.what, nullptr, mixer, 1.0f, RKACTION_JUMPNEXTRESET);
    EXPECT_EQ(again->m_Sound, silent) << "a registered sound is used unchanged";
    sequence->Launch();
    for (int i = 0; i < 3; ++i) {
      sequence->Step();
      AdvanceClock(10);
    }
    EXPECT_EQ(play->m_Active, 1) << "a looping PLAYSOUND3D goes on, playing silence";
  }
}

// The loop bit in the mode decides, with or without other bits. In a looping mode the action joins
// a sound that is already playing instead of cutting it off; in the other modes its first step
// starts the sound from the beginning.
TEST_F(SoundActions, TheFirstPlayRestartsTheSoundUnlessTheModeLoops) {
  struct Case {
    int32_t mode;
    bool restarted;
  };
  const Case cases[] = {{RKACTION_JUMPNEXTRESET, true}, {RKACTION_NORMAL, true},
                        {RKACTION_LOOP, false}, {RKACTION_LOOP | RKACTION_PINGPONG, false}};
  const std::string path = SoundFile("shared.s8b", 1000);
  ASSERT_EQ(mixer->AddSound("radio", path.c_str()), 0);
  rkSound *radio = Registered("radio");
  rkActor *car = Actor("car");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.mode);
    // Puts each case in the same state, playing from the start, whatever the case before it left
    // behind.
    mixer->Play(radio->m_ID, RKSOUND_PLAY_RESTART);  // another channel plays it
    AdvanceClock(200);
    rkActionSequence *sequence = Sequence(car, "seq");
    new rkActionPlaySound(sequence, "radio", nullptr, mixer, 1.0f, c.mode);
    sequence->Launch();
    sequence->Step();
    AdvanceClock(10);
    const int32_t position = radio->GetPositionBytes();
    if (c.restarted) {
      // At 22050 Hz, 10 ms are 220 whole samples of 2 bytes, so a restarted sound stands at 440.
      // One left alone has the earlier 200 ms as well, 4410 samples more, and stands at 9260.
      EXPECT_EQ(position, 220 * 2);
    } else {
      EXPECT_EQ(position, 4410 * 2 + 220 * 2) << "a playing sound is left alone";
    }
    sequence->Step();
    AdvanceClock(10);
    EXPECT_GT(radio->GetPositionBytes(), position) << "later steps leave it playing";
    mixer->Stop(radio->m_ID);
  }
}

// The factor is 1 up to a quarter of the range, then falls in a straight line towards 0.25 and
// drops to 0 at the range itself. With a range of 40 the fall runs from 10 to 40: at 25 it is 1 -
// 0.75 * 15 / 30 = 0.625, which with the base volume of 0.98 gives 0.6125.
TEST_F(SoundActions, PlaySound3DVolumeFallsWithTheCamerasDistance) {
  struct Case {
    float d;
    float factor;
    const char *what;
  };
  const Case cases[] = {
      {5.0f, 1.0f, "full below a quarter of the range"},
      {10.0f, 1.0f, "full at a quarter of the range"},
      {25.0f, 0.625f, "linear between"},
      {39.9f, 0.2525f, "a quarter just before the range"},
      {40.0f, 0.0f, "silent at the range"},
      {400.0f, 0.0f, "silent beyond it"},
  };
  const std::string path = SoundFile("race.s8b", 2000);
  rkActor *car = Actor("opponent", 0.0f, 0.0f, 0.0f);
  Camera(0.0f, 0.0f, 0.0f);
  rkActionSequence *sequence = Sequence(car, "engine");
  rkActionPlaySound3D *play =
      new rkActionPlaySound3D(sequence, kEngine, path.c_str(), mixer, 0.98f, 4, 40.0f, nullptr);
  ASSERT_NE(play->m_Sound, nullptr);
  EXPECT_STREQ(play->m_Name, "PLAYSOUND3D");
  EXPECT_FLOAT_EQ(play->m_FullDistance, 10.0f);
  EXPECT_EQ(play->m_Sound->m_Loop, -1);
  sequence->Launch();
  sequence->Step();
  EXPECT_EQ(play->m_Started, 0) << "the first step only finds the actor and the camera";
  EXPECT_FALSE(Started(play->m_SoundID));
  EXPECT_EQ(play->m_Camera, camera);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The shares 0.6 and 0.8 keep the distance at exactly d while using both height and depth: for
    // 25 the camera is at (0, 15, 20). Height therefore counts in the distance.
    camera->SetPosition(0.0f, c.d * 0.6f, c.d * 0.8f);
    sequence->Step();
    AdvanceClock(20);
    EXPECT_NEAR(play->m_Sound->m_Volume, 0.98f * c.factor, 1e-4f);
    EXPECT_EQ(play->m_Started, 1);
    // Out of range the sound is only silenced, not stopped, so it is still running when the camera
    // comes near again.
    EXPECT_EQ(mixer->GetState(play->m_SoundID), RKSOUND_PLAYING);
  }
  EXPECT_EQ(play->m_Active, 1) << "a looping sound never ends";
}

TEST_F(SoundActions, PlaySound3DOnceEndsWithItsSoundAndWaitsForACamera) {
  const std::string path = SoundFile("pouet.s8b", 60);
  rkFile file(path.c_str(), rkFile::RKFILE_READ);
  rkActor *car = Actor("car");
  rkActionSequence *sequence = Sequence(car, "seq");
  rkActionPlaySound3D *play =
      new rkActionPlaySound3D(sequence, "pouet", &file, mixer, 1.0f, 18, 40.0f);
  new RecordAction(sequence, "after", &log);
  sequence->Launch();
  // Two steps pass without a camera. The action stays active and waits, and does not count the
  // sound as finished although its position is 0.
  sequence->Step();
  sequence->Step();
  EXPECT_FALSE(Started(play->m_SoundID)) << "no camera yet: the distance cannot be measured";
  Camera(0.0f, 0.0f, 1.0f);
  int steps = 0;
  while (log.empty() && steps < 20) {
    sequence->Step();
    AdvanceClock(20);
    ++steps;
  }
  // The sound starts at the first step after the camera appears, reaches 60 ms at the fourth, and
  // the recording action has run by the fifth.
  EXPECT_EQ(steps, 5) << "played 60 ms, ended at the step after";
  EXPECT_EQ(play->m_Started, 0);
}

// The speed range 0 to 0.6 is mapped in a straight line onto pitches 1 to 2, with speeds outside
// it held at the ends: 0.15 gives 1 + 0.15 / 0.6 = 1.25, while 0.9 stays at 2 and -0.4 at 1.
TEST_F(SoundActions, PitchSoundFollowsTheSpeedAndEndsAtEveryStepThatSetsIt) {
  struct Case {
    float speed, pitch;
  };
  const Case cases[] = {{0.3f, 1.5f}, {0.6f, 2.0f}, {0.9f, 2.0f}, {0.0f, 1.0f}, {-0.4f, 1.0f},
                        {0.15f, 1.25f}};
  const std::string path = SoundFile("race.s8b", 200);
  rkActor *car = Actor("opponent");
  rkActionSequence *sequence = new rkActionSequence(car, "pitch", RKSEQ_STOPPED, 0, RKSEQ_LOOP);
  rkActionPitchSound *pitch = new rkActionPitchSound(sequence, kEngine, path.c_str(), mixer,
                                                     0.0f, 0.6f, 1.0f, 2.0f, 4, nullptr);
  ASSERT_NE(pitch->m_Sound, nullptr);
  EXPECT_STREQ(pitch->m_Name, "PITCHSOUND");
  sequence->Launch();
  car->m_Speed = 0.3f;
  // This step only finds the actor, so the pitch stays at 1 although the speed is already 0.3. The
  // actor is kept across launches, and each case below needs just one step.
  sequence->Step();
  EXPECT_EQ(pitch->m_Actor, car);
  EXPECT_FLOAT_EQ(pitch->m_Sound->m_Pitch, 1.0f) << "the first step sets nothing";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    car->m_Speed = c.speed;
    sequence->Step();
    EXPECT_NEAR(pitch->m_Sound->m_Pitch, c.pitch, 1e-5f);
    EXPECT_EQ(pitch->m_Active, 0) << "ends at every step that sets the pitch";
    // The action has ended by now, so the sequence is launched again for the next speed.
    sequence->Launch();
  }
}

// One registered sound stands behind the three actions, so the pitch and the stop act on the very
// sound that the play action started. Only the construction is checked here; the sequence is not
// launched.
TEST_F(SoundActions, TheGamesOpponentSoundIsSharedByItsThreeActions) {
  const std::string path = SoundFile("RaceLoop.s8b", 500);
  rkActor *car = Actor("opponent");
  Camera(0.0f, 0.0f, 20.0f);
  rkActionSequence *sequence = Sequence(car, "engine");
  rkActionPlaySound3D *play =
      new rkActionPlaySound3D(sequence, kEngine, path.c_str(), mixer, 0.98f, 4, 40.0f, nullptr);
  rkActionPitchSound *pitch = new rkActionPitchSound(sequence, kEngine, path.c_str(), mixer,
                                                     0.0f, 0.6f, 1.0f, 2.0f, 4, nullptr);
  // The stop action does not load anything, so it has to be constructed after an action that
  // registers the name; before it, the name would be reported as unknown.
  rkActionStopSound *stop = new rkActionStopSound(sequence, kEngine, mixer, nullptr);
  EXPECT_EQ(mixer->AvailableSoundsList->m_Count, 1u);
  EXPECT_EQ(play->m_Sound, pitch->m_Sound);
  EXPECT_EQ(play->m_Sound, stop->m_Sound);
  EXPECT_EQ(play->m_SoundID, stop->m_SoundID);
}

}  // namespace
