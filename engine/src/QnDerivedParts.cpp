// The common steps of the engine classes derived from QnMoveable and of the line meshes:
// records wrapped around the moveable's own, the end of their removal notices, and the material
// of the moveables that use one.
#include <cstdlib>

#include "QnMaterial.h"
#include "QnObjectRegistry.h"
#include "QnPickingInternal.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"

unsigned char *QuonBeginDerivedRecord(QnMoveable *moveable, unsigned ownSize, unsigned *size,
                                      QnRecordWriter *writer) {
  unsigned moveableSize = 0;
  unsigned char *inner = moveable->SaveToBuffer(&moveableSize);
  if (inner == nullptr) return nullptr;
  size_t total = 4 + (size_t)moveableSize + ownSize;
  unsigned char *buffer = static_cast<unsigned char *>(malloc(total));
  if (buffer != nullptr) {
    *writer = QnRecordWriter{buffer, total, 0};
    writer->U32((uint32_t)total);
    writer->Bytes(inner, moveableSize);
    if (size != nullptr) *size = (unsigned)total;
  }
  free(inner);
  return buffer;
}

long QuonReadDerivedRecord(QnMoveable *moveable, const unsigned char *record, unsigned size,
                           unsigned ownSize, QnRecordReader *reader) {
  if (record == nullptr || size < 8) return E_INVALIDARG;
  *reader = QnRecordReader{record, size, 0, false};
  uint32_t total = reader->U32();
  uint32_t moveableSize = reader->U32();
  // The moveable's record must leave exactly the class's own bytes after it.
  if (total < 8 || total > size || moveableSize > total - 4 ||
      total - 4 - moveableSize != ownSize)
    return E_INVALIDARG;
  long result = moveable->LoadFromBuffer(record + 4, moveableSize);
  reader->pos = 4 + (size_t)moveableSize;
  return result;
}

bool QuonIsMaterial(QnObject *removed, QnMaterial *material) {
  return removed != nullptr && material != nullptr && removed->GetClassID() == QNCID_MATERIAL &&
         static_cast<QnObject *>(material) == removed;
}

QnMaterial *QuonRemappedMaterial(uint32_t savedID) {
  QnObject *material = g_ObjectRegistry.GetRemappedObject((int)savedID);
  return material != nullptr && material->GetClassID() == QNCID_MATERIAL
             ? static_cast<QnMaterial *>(material)
             : nullptr;
}

long QuonEndRemoval(QnObject *self, QnObject *removed, long baseStep) {
  if (removed != nullptr && removed->GetClassID() == QNCID_SCENEMANAGER) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(self)) scene->DetachObject(self);
  }
  long result = baseStep != 0 ? QNERR_PREVIOUS_FAILED : 0;
  g_ObjectRegistry.RecordError(result, self);
  return baseStep;
}
