// Engine-internal entry points shared between the library's files.
#pragma once

#include <cmath>

#include "QuonApi.h"
#include "QuonTypes.h"

// Frees the driver list (QuonDeleteAllObjects).
void QuonFreeDriverList();

// Grows box to hold add: per axis the larger maximum and the smaller minimum.
inline void QuonMergeBox(QnBbox &box, const QnBbox &add) {
  box.maxX = std::fmax(box.maxX, add.maxX);
  box.maxY = std::fmax(box.maxY, add.maxY);
  box.maxZ = std::fmax(box.maxZ, add.maxZ);
  box.minX = std::fmin(box.minX, add.minX);
  box.minY = std::fmin(box.minY, add.minY);
  box.minZ = std::fmin(box.minZ, add.minZ);
}

// Callback lists of engine objects (QnObjectArray of QnCallBack). The entry holding exactly this
// function and argument, or NULL.
class QnObjectArray;
class QnCallBack;
class QnObject;
typedef void (*QNCALLBACKFUNC)();
QnCallBack *QuonFindListCallBack(QnObjectArray &list, QNCALLBACKFUNC function, void *argument);
// Appends a new callback made for the owner: E_INVALIDARG for a NULL function,
// QNERR_CALLBACK_ALREADYSET when the pair is listed, E_OUTOFMEMORY.
long QuonAddListCallBack(QnObjectArray &list, QnObject *owner, QNCALLBACKFUNC function,
                         void *argument);
// Takes the callback out of the list and drops the owner's reference; QNERR_CALLBACK_NOTFOUND
// (recorded as a warning against the owner) when it is not listed.
long QuonRemoveListCallBack(QnObjectArray &list, QnObject *owner, QnCallBack *callback);

// The first steps of every class's copy: NULL place or name give E_INVALIDARG; an object of
// exactly classID gets its copy from make(scene, name) into *place (E_OUTOFMEMORY when that
// fails); any other object must find the copy its derived class made already in *place
// (E_INVALIDARG). The result is recorded against source. 0 when *place holds the copy.
class QnSceneManager;
typedef QnObject *(*QuonCopyMaker)(QnSceneManager *scene, const char *name);
long QuonBeginCopy(QnObject *source, int classID, QuonCopyMaker make, QnObject **place,
                   const char *name, QnSceneManager *scene);
// The maker of a class's copies from its factory function (QuonCopyOf<QuonCreateLight>).
template <auto Create>
QnObject *QuonCopyOf(QnSceneManager *scene, const char *name) {
  return Create(scene, name);
}
// The result of the copy of the class the source derives from, recorded against the source as
// QNERR_PREVIOUS_FAILED when it failed.
long QuonBaseCopied(QnObject *source, long result);
// The opening of every class's copy: QuonBeginCopy, then baseCopy(), the CreateCopy of the
// class it derives from (QuonBaseCopied). 0 when *place holds the copy for the class to fill.
template <typename BaseCopy>
long QuonOpenCopy(QnObject *source, int classID, QuonCopyMaker make, QnObject **place,
                  const char *name, QnSceneManager *scene, BaseCopy baseCopy) {
  long result = QuonBeginCopy(source, classID, make, place, name, scene);
  return result != 0 ? result : QuonBaseCopied(source, baseCopy());
}
