// Sound and video actions: play a sound once or in a loop, play it with a volume that falls with
// the camera's distance, stop it, set its pitch from the actor's speed, and play a VMD clip into
// a scene texture at a fixed frame rate. Sounds belong to the mixer (no reference is held on
// them); the video is opened and held by its action. Single thread, inside the actor step.
#pragma once

#include <cstdint>

#include "rkAction.h"

class QnDevice;
class QnTexture;
class rkActor;
class rkBitmap;
class rkFile;
class rkSound;
class rkSoundMixer;
class rkVmd;

// Plays its sound through the mixer at every step until it ends (never, when it loops).
class rkActionPlaySound : public rkAction {
 public:
  // The sound of that name in the mixer, else loaded from the open file under that name. Mode 4
  // alone makes the sound loop forever.
  rkActionPlaySound(rkActionSequence *sequence, const char *soundName, rkFile *file,
                    rkSoundMixer *mixer, float volume, int32_t mode, const char *name = nullptr);
  ~rkActionPlaySound() override;
  void Execute() override;

  rkSound *m_Sound;
  uint32_t m_SoundID;
  rkSoundMixer *m_Mixer;
  int32_t m_FirstStep;  // 1 until the first Execute of a run
  float m_Volume;       // set at every step
};

// Plays its sound with a volume that falls linearly with the distance to the camera: full below
// a quarter of the range, a quarter at the range, silence at and beyond it.
class rkActionPlaySound3D : public rkAction {
 public:
  rkActionPlaySound3D(rkActionSequence *sequence, const char *soundName, rkFile *file,
                      rkSoundMixer *mixer, float volume, int32_t mode, float maxDistance,
                      const char *name = nullptr);
  rkActionPlaySound3D(rkActionSequence *sequence, const char *soundName, const char *fileName,
                      rkSoundMixer *mixer, float volume, int32_t mode, float maxDistance,
                      const char *name = nullptr);
  ~rkActionPlaySound3D() override;
  void Execute() override;

  rkSound *m_Sound;
  uint32_t m_SoundID;
  rkSoundMixer *m_Mixer;
  int32_t m_FirstStep;
  rkActor *m_Actor;      // the sequence's actor
  rkActor *m_Camera;     // the manager's camera actor; NULL while the manager has none
  float m_MaxDistance;   // silence at and beyond it
  float m_FullDistance;  // m_MaxDistance * 0.25: full volume below it
  float m_Volume;        // full volume
  int32_t m_Started;     // 1 once the sound was started

 private:
  void Init(float volume, float maxDistance);
};

// Stops the sound of that name through the mixer, then ends.
class rkActionStopSound : public rkAction {
 public:
  rkActionStopSound(rkActionSequence *sequence, const char *soundName, rkSoundMixer *mixer,
                    const char *name = nullptr);
  ~rkActionStopSound() override;
  void Execute() override;

  rkSound *m_Sound;
  uint32_t m_SoundID;
  rkSoundMixer *m_Mixer;  // NULL when the mixer had no sound of that name
};

// Sets the sound's pitch from the actor's speed (linear between the two speeds), then ends.
class rkActionPitchSound : public rkAction {
 public:
  rkActionPitchSound(rkActionSequence *sequence, const char *soundName, rkFile *file,
                     rkSoundMixer *mixer, float minSpeed, float maxSpeed, float minPitch,
                     float maxPitch, int32_t mode, const char *name = nullptr);
  rkActionPitchSound(rkActionSequence *sequence, const char *soundName, const char *fileName,
                     rkSoundMixer *mixer, float minSpeed, float maxSpeed, float minPitch,
                     float maxPitch, int32_t mode, const char *name = nullptr);
  ~rkActionPitchSound() override;
  void Execute() override;

  float PitchAt(float speed) const;

  rkSound *m_Sound;
  uint32_t m_SoundID;
  rkSoundMixer *m_Mixer;
  int32_t m_FirstStep;
  rkActor *m_Actor;  // NULL until the first step
  float m_MinSpeed, m_MaxSpeed;
  float m_MinPitch, m_MaxPitch;
};

// Plays a VMD clip into a texture of the scene, frame `m_Counter` at each frame period, while
// the camera is within the distance of the actor (always with a distance of 0 or less). The
// frames are decoded straight into the texture's locked memory through a bitmap that wraps it.
class rkActionPlayVMD : public rkAction {
 public:
  // Cache flags with 0x80000000 read the whole clip into memory; mode 4 alone loops the clip.
  // A counter end of 0 plays the whole clip. fps 0 shows a frame every 83 ms. device is the
  // address of the game's device pointer (read at each use).
  rkActionPlayVMD(rkActionSequence *sequence, rkFile *file, uint32_t cacheFlags,
                  QnDevice **device, QnTexture *texture, int32_t firstPicture,
                  int32_t counterInit, int32_t counterEnd, int32_t step, int32_t mode,
                  uint32_t fps, float distance, const char *name = nullptr);
  ~rkActionPlayVMD() override;  // drops the video, deletes the bitmap
  void Execute() override;

  // The depth a bitmap over the texture's memory takes: 8, 15, 16, 24 or 32; 0 when none fits.
  static int32_t TextureDepth(QnTexture *texture);

  rkVmd *m_Video;         // one reference held
  rkBitmap *m_Bitmap;     // owned; wraps the locked texture memory while it is locked
  QnTexture *m_Texture;   // not owned
  QnDevice **m_Device;    // the game's device pointer
  uint32_t m_Fps;
  uint32_t m_FramePeriod;    // ms between frames
  uint32_t m_LastFrameTime;  // rkActionTime of the last frame
  int32_t m_Always;          // 1: plays at any distance
  float m_Distance2;         // squared distance (0.0 when m_Always)
  rkActor *m_Camera;
  rkActor *m_Actor;
  int32_t m_FindCamera;      // 1 until the first step

 private:
  // Locks the texture and points m_Bitmap at its memory (made again when missing or of another
  // depth or size). False, with nothing locked, when there is no picture to draw into.
  bool LockBitmap();
  void ShowFrame();    // goes to frame m_Counter and draws it into m_Bitmap
  void Unlock();       // releases the surface and brings the picture to the device
  QnDevice *Device() const { return m_Device != nullptr ? *m_Device : nullptr; }
};
