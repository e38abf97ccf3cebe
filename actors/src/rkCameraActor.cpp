// The camera actor. Only the actor part is built so far: the views and the intro swing are not,
// so Update leaves the camera where it is.
#include "rkCameraActor.h"

rkCameraActor::rkCameraActor(int32_t initialView, rkActorManager *manager,
                             QnMoveable *cameraMoveable, const char *name)
    : rkActor(manager, cameraMoveable, name) {
  (void)initialView;
}

rkCameraActor::~rkCameraActor() {}

void rkCameraActor::Update() {}
