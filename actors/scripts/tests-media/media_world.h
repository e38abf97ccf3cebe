// The world of the sound and video action tests: the action world with a sound mixer over the
// layer's DirectSound, a camera actor, and the layer's clock stepped by the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/clock.h"
#include "rkCameraActor.h"
#include "rkSound.h"
#include "rkSoundMixer.h"
#include "s8b_writer.h"
#include "world_probes.h"

// The layer's clock (sound positions) moves only when a test says so; so does the actions'.
inline void AdvanceClock(uint32_t ms) {
  vhost::ClockSetStep(ms, vhost::ClockNow());
  vhost::ClockFramePresented();
  ActionClock::now += ms;
}

struct MediaWorld : World {
  rkSoundMixerDirectX *mixer = nullptr;
  rkCameraActor *camera = nullptr;

  void SetUp() override {
    World::SetUp();
    vhost::ClockSetStep(1, 100000);
    mixer = new rkSoundMixerDirectX("LeMixerDirectX", reinterpret_cast<HWND>(uintptr_t(0x9ABC)),
                                    -1, 1, nullptr, 0, 1, 0);
    ASSERT_NE(mixer->m_DirectSound, nullptr);
  }
  void TearDown() override {
    if (camera != nullptr) {
      manager->m_CameraActor = nullptr;
      delete camera;
    }
    World::TearDown();  // the actors, their sequences and actions go first
    mixer->Release();
  }
  // The manager's camera actor, with a body at (x, y, z).
  rkCameraActor *Camera(float x, float y, float z) {
    QnMoveable *body = new QnMoveable("camera");
    bodies.push_back(body);
    camera = new rkCameraActor(2, manager, body, "TheCamera");
    manager->m_CameraActor = camera;
    camera->SetPosition(x, y, z);
    return camera;
  }
  // A raw 16-bit mono S8B sound of `ms` milliseconds at 22050 Hz.
  static std::string SoundFile(const char *name, int ms) {
    S8BDesc d;
    std::vector<int16_t> samples(size_t(22050) * ms / 1000, 1000);
    d.data = S8BSamples16(samples);
    const std::string path = ::testing::TempDir() + name;
    EXPECT_TRUE(S8BWriteFile(path, d));
    return path;
  }
  rkSound *Registered(const char *name) {
    if (mixer->FindSound(mixer->AvailableSoundsList, name) != RKMIXER_FOUND) return nullptr;
    return static_cast<rkSound *>(mixer->AvailableSoundsList->m_Current->m_Object);
  }
  bool Started(uint32_t id) {
    return mixer->FindSound(mixer->MixedSoundsList, id) == RKMIXER_FOUND;
  }
};
