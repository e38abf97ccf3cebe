// The exported free functions: creation through the registry factory, deletion, lookups,
// class tests and colour packing.
#include "QuonFunctions.h"

#include <new>

#include "QnCallBack.h"
#include "QnClassPlugs.h"
#include "QnLight.h"
#include "QnLineMesh.h"
#include "QnMaterial.h"
#include "QnSprite.h"
#include "QnTexture.h"
#include "QnTextureProjector.h"
#include "QnTriMesh.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QnSprite3D.h"
#include "QuonErrors.h"
#include "QuonInternal.h"

namespace {
// Gives callers plain functions over the object registry, and packs colours into the pixel layout
// of a texture. The typed creators pass a class ID to the registry's factory, attach the new
// object to the scene if one is given, and cast it; a null from the factory goes back to the
// caller as null. The copy helpers and the creator of scene managers follow paths of their own.
// Colour calls narrow step by step, from floats to integers to one ARGB word, and end in the mask
// packer.
QnObject *CreateAttached(QnSceneManager *scene, int classID, const char *name) {
  QnObject *object = g_ObjectRegistry.CreateObject(classID, name);
  if (object != nullptr && scene != nullptr) scene->AttachObject(object);
  return object;
}
}  // namespace

QnObject *QuonCreateObject(QnSceneManager *scene, int classID, const char *name) {
  return CreateAttached(scene, classID, name);
}

QnMoveable *QuonCreateMoveable(QnSceneManager *scene, const char *name) {
  return static_cast<QnMoveable *>(CreateAttached(scene, QNCID_MOVEABLE, name));
}

QnTriMesh *QuonCreateTriMesh(QnSceneManager *scene, const char *name) {
  return static_cast<QnTriMesh *>(CreateAttached(scene, QNCID_TRIMESH, name));
}

QnQuadMesh *QuonCreateQuadMesh(QnSceneManager *scene, const char *name) {
  return static_cast<QnQuadMesh *>(CreateAttached(scene, QNCID_QUADMESH, name));
}

QnLight *QuonCreateLight(QnSceneManager *scene, const char *name) {
  return static_cast<QnLight *>(CreateAttached(scene, QNCID_LIGHT, name));
}

QnMaterial *QuonCreateMaterial(QnSceneManager *scene, const char *name) {
  return static_cast<QnMaterial *>(CreateAttached(scene, QNCID_MATERIAL, name));
}

QnTexture *QuonCreateTexture(QnSceneManager *scene, const char *name) {
  return static_cast<QnTexture *>(CreateAttached(scene, QNCID_TEXTURE, name));
}

QnSprite *QuonCreateSprite(QnSceneManager *scene, const char *name) {
  return static_cast<QnSprite *>(CreateAttached(scene, QNCID_SPRITE, name));
}

// The classes below are still to come: the factory makes none of their objects yet (see
// QnClassPlugs.cpp). Each becomes a cast of CreateAttached's object once its class is in.
QnLineMesh *QuonCreateLineMesh(QnSceneManager *scene, const char *name) {
  return static_cast<QnLineMesh *>(CreateAttached(scene, QNCID_LINEMESH, name));
}

QnSprite3D *QuonCreateSprite3D(QnSceneManager *scene, const char *name) {
  return static_cast<QnSprite3D *>(CreateAttached(scene, QNCID_SPRITE3D, name));
}

QnTextureProjector *QuonCreateTextureProjector(QnSceneManager *scene, const char *name) {
  return static_cast<QnTextureProjector *>(
      CreateAttached(scene, QNCID_TEXTUREPROJECTOR, name));
}

// Prepares the target of a copy. When the source is exactly of classID, a new object is made and
// overwrites *place. Otherwise the call comes for a base part of a further derived source, and
// *place must already hold the object. Failures are recorded against the source as well as
// returned.
long QuonBeginCopy(QnObject *source, int classID, QuonCopyMaker make, QnObject **place,
                   const char *name, QnSceneManager *scene) {
  long result = 0;
  if (place == nullptr || name == nullptr)
    result = E_INVALIDARG;
  else if (source->GetClassID() == classID)
    result = (*place = make(scene, name)) != nullptr ? 0 : E_OUTOFMEMORY;
  else if (*place == nullptr)
    result = E_INVALIDARG;
  if (result != 0) g_ObjectRegistry.RecordError(result, source);
  return result;
}

long QuonBaseCopied(QnObject *source, long result) {
  // The registry gets the general "previous call failed" code, while the caller still receives the
  // original result.
  if (result != 0) g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, source);
  return result;
}

QnCallBack *QuonCreateCallBack(QnObject *owner, const char *name) {
  QnObject *object = g_ObjectRegistry.CreateObject(QNCID_CALLBACK, name);
  // The callback gets one extra reference when an owner is given; the owner itself is only tested
  // for null.
  if (object != nullptr && owner != nullptr) object->AddRef();
  return static_cast<QnCallBack *>(object);
}

QnSceneManager *QuonCreateSceneManager(const char *name) {
  char normalised[256];
  QuonNormaliseName(name, "Scene", normalised);
  return new (std::nothrow) QnSceneManager(normalised);
}

long QuonDeleteObject(QnObject *object) { return g_ObjectRegistry.DeleteObject(object); }

long QuonDeleteAllObjects() {
  long result = g_ObjectRegistry.DeleteAllObjects();
  QuonFreeDriverList();
  return result;
}

QnObject *QuonGetObjectByID(int id) { return g_ObjectRegistry.GetObjectByID(id); }

QnObject *QuonGetObjectByName(const char *name) { return g_ObjectRegistry.GetObjectByName(name); }

int QuonIsObjectSafe(QnObject *object) { return g_ObjectRegistry.IsObjectSafe(object); }

// A class ID contains all bits of its bases. With made-up IDs, 0x13 is a child of 0x03 but not of
// 0x04. A class also counts as a child of itself.
int QuonIsChildClassOf(int classID, int baseID) { return (classID & baseID) == baseID ? 1 : 0; }

int QuonIsChildClassOf(QnObject *object, int baseID) {
  return object != nullptr ? QuonIsChildClassOf(object->GetClassID(), baseID) : 0;
}

uint32_t QuonCreateColorFromMask(uint32_t color, int redMask, int greenMask, int blueMask,
                                 int alphaMask) {
  const uint32_t masks[4] = {(uint32_t)redMask, (uint32_t)greenMask, (uint32_t)blueMask,
                             (uint32_t)alphaMask};
  const uint32_t channels[4] = {(color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF,
                                (color >> 24) & 0xFF};
  uint32_t pixel = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t mask = masks[i];
    // A channel without a mask is skipped; the loop below would otherwise never meet a set bit.
    if (mask == 0) continue;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    int width = 0;
    while (shift + width < 32 && ((mask >> (shift + width)) & 1u) != 0) ++width;
    // Channels hold 8 bits, so a wider mask would make the shift below negative; the whole colour
    // becomes 0.
    if (width > 8) return 0;
    // Keeps the channel's top bits. For mask 0xF800, shift is 11 and width 5, so red 0xFF becomes
    // 0x1F and lands as 0xF800.
    pixel |= (channels[i] >> (8 - width)) << shift;
  }
  return pixel;
}

uint32_t QuonCreateCompatibleColor(QnTexture *texture, uint32_t argb) {
  if (texture == nullptr) return 0;
  int red, green, blue, alpha;
  QnPlugTextureMasks(texture, &red, &green, &blue, &alpha);
  return QuonCreateColorFromMask(argb, red, green, blue, alpha);
}

uint32_t QuonCreateCompatibleColor(QnTexture *texture, int r, int g, int b, int a) {
  // The casts come before the shifts because 255 << 24 does not fit a signed int.
  uint32_t argb = ((uint32_t)a << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
  return QuonCreateCompatibleColor(texture, argb);
}

uint32_t QuonCreateCompatibleColor(QnTexture *texture, float r, float g, float b, float a) {
  // The casts truncate, so 0.5 gives 127 and 1.0 gives 255, and they select the integer overload.
  return QuonCreateCompatibleColor(texture, (int)(r * 255.0f), (int)(g * 255.0f),
                                   (int)(b * 255.0f), (int)(a * 255.0f));
}
