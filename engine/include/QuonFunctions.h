// The engine's exported free functions: object creation, deletion and lookup, class tests and
// colour packing. long results are 0 or a result code (QuonErrors.h); pointer results are NULL
// on failure.
#pragma once

#include <cstdint>

#include "QnObject.h"

// Each creates an object of its class through the registry factory and, when scene is not NULL,
// attaches it to the scene (the attach result is not reported). Names pass through the
// factory's rule: NULL or empty becomes "Object", longer texts are cut to 255 characters.
QUON_API QnLineMesh *QuonCreateLineMesh(QnSceneManager *scene, const char *name);
QUON_API QnTriMesh *QuonCreateTriMesh(QnSceneManager *scene, const char *name);
QUON_API QnQuadMesh *QuonCreateQuadMesh(QnSceneManager *scene, const char *name);
QUON_API QnLight *QuonCreateLight(QnSceneManager *scene, const char *name);
QUON_API QnMoveable *QuonCreateMoveable(QnSceneManager *scene, const char *name);
QUON_API QnSprite3D *QuonCreateSprite3D(QnSceneManager *scene, const char *name);
QUON_API QnSprite *QuonCreateSprite(QnSceneManager *scene, const char *name);
QUON_API QnTexture *QuonCreateTexture(QnSceneManager *scene, const char *name);
QUON_API QnMaterial *QuonCreateMaterial(QnSceneManager *scene, const char *name);
QUON_API QnTextureProjector *QuonCreateTextureProjector(QnSceneManager *scene, const char *name);
// The same for any class identifier the factory knows (NULL for the others, devices and scene
// managers included).
QUON_API QnObject *QuonCreateObject(QnSceneManager *scene, int classID, const char *name);
// Never attached; with an owner the callback gets a second reference, the owner's.
QUON_API QnCallBack *QuonCreateCallBack(QnObject *owner, const char *name);
// "Scene" when the name is NULL or empty.
QUON_API QnSceneManager *QuonCreateSceneManager(const char *name);

// Tells every other object, then releases the object until it is destroyed, whatever its count.
QUON_API long QuonDeleteObject(QnObject *object);
// Detaches every object from every scene, deletes every object, frees the driver list.
QUON_API long QuonDeleteAllObjects();

QUON_API QnObject *QuonGetObjectByID(int id);
// The registered object of lowest identifier with exactly this name (case-sensitive).
QUON_API QnObject *QuonGetObjectByName(const char *name);
// 1 when the pointer is not NULL (no registry lookup).
QUON_API int QuonIsObjectSafe(QnObject *object);
// 1 when (classID AND baseID) equals baseID.
QUON_API int QuonIsChildClassOf(int classID, int baseID);
QUON_API int QuonIsChildClassOf(QnObject *object, int baseID);

// Packs a colour (alpha bits 24-31, red 16-23, green 8-15, blue 0-7) into the pixel format of
// four channel masks: each channel keeps its top bits. A mask wider than 8 bits gives 0.
QUON_API uint32_t QuonCreateColorFromMask(uint32_t color, int redMask, int greenMask, int blueMask,
                                          int alphaMask);
// Packs into the texture's pixel format; 0 for a NULL texture. Floats in 0..1, ints in 0..255.
QUON_API uint32_t QuonCreateCompatibleColor(QnTexture *texture, float r, float g, float b, float a);
QUON_API uint32_t QuonCreateCompatibleColor(QnTexture *texture, int r, int g, int b, int a);
QUON_API uint32_t QuonCreateCompatibleColor(QnTexture *texture, uint32_t argb);
