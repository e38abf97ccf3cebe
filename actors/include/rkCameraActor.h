// The camera actor "TheCamera": places the scene's camera relative to the player's car at the
// end of every frame step. Its moveable is the scene's camera.
#pragma once

#include <cstdint>

#include "rkActor.h"

class rkCameraActor : public rkActor {
 public:
  rkCameraActor(int32_t initialView, rkActorManager *manager, QnMoveable *cameraMoveable,
                const char *name);
  ~rkCameraActor() override;

  // Called by the manager after the actors have stepped.
  void Update();
};
