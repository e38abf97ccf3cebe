// Q3D scene files: the header, one record per object, and the identifier remap of the
// registry while a file is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "QnObjectArray.h"
#include "QnObjectRegistry.h"
#include "QnSceneFileClasses.h"
#include "QnSceneManager.h"
#include "QuonFunctions.h"
#include "QuonSceneFile.h"

namespace {

const char kMagic[15] = {'Q', 'U', 'O', 'N', ' ', 'S', 'c', 'e', 'n', 'e',
                         ' ', 'F', 'i', 'l', 'e'};

// Saved identifiers are registry identifiers of the writing session; a table larger than
// this is a damaged count, not a scene.
const uint32_t kMaxIdentifiers = 1u << 20;

// The classes that have a record in Q3D files.
bool HasRecord(uint32_t classID) {
  switch (classID) {
    case QNCID_MOVEABLE:
    case QNCID_TEXTURE:
    case QNCID_MATERIAL:
    case QNCID_LINEMESH:
    case QNCID_LIGHT:
    case QNCID_SPRITE:
    case QNCID_TRIMESH:
    case QNCID_SPRITE3D:
    case QNCID_QUADMESH:
    case QNCID_TEXTUREPROJECTOR:
      return true;
    default:
      return false;
  }
}

bool ReadU32(FILE *stream, uint32_t *value) {
  unsigned char b[4];
  if (fread(b, 1, 4, stream) != 4) {
    *value = 0;
    return false;
  }
  *value = (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
  return true;
}


void WriteU32(FILE *stream, uint32_t v) {
  unsigned char b[4] = {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16),
                        (unsigned char)(v >> 24)};
  fwrite(b, 1, 4, stream);
}

// Bytes left from the stream's position to its end; 0 when it cannot be measured.
uint64_t Remaining(FILE *stream) {
  long here = ftell(stream);
  if (here < 0 || fseek(stream, 0, SEEK_END) != 0) return 0;
  long end = ftell(stream);
  fseek(stream, here, SEEK_SET);
  return end > here ? (uint64_t)(end - here) : 0;
}

// Reads an object record of the stream: true and the object (NULL for a class made by no
// reader of this library) when the record was whole; false for a damaged one.
bool ReadObject(FILE *stream, QnSceneManager *scene, QnObjectArray *list, QnObject **made) {
  *made = nullptr;
  uint32_t classID;
  if (!ReadU32(stream, &classID) || !HasRecord(classID)) return false;
  unsigned size = 0;
  unsigned char *record = QuonReadRecord(stream, &size);
  if (record == nullptr) return false;
  QnObject *object = QuonCreateObject(scene, (int)classID, "");
  if (object != nullptr) {
    if (list != nullptr) list->InsertRear(object);
    QnSceneLoadRecord(object, record, size);
    object->Release();
  }
  free(record);
  *made = object;
  return true;
}

}  // namespace

unsigned char *QuonReadRecord(FILE *stream, unsigned *size) {
  if (size != nullptr) *size = 0;
  if (stream == nullptr) return nullptr;
  uint32_t total;
  if (!ReadU32(stream, &total) || total < 4 || total - 4 > Remaining(stream)) return nullptr;
  unsigned char *record = static_cast<unsigned char *>(malloc(total));
  if (record == nullptr) return nullptr;
  record[0] = (unsigned char)total;
  record[1] = (unsigned char)(total >> 8);
  record[2] = (unsigned char)(total >> 16);
  record[3] = (unsigned char)(total >> 24);
  if (fread(record + 4, 1, total - 4, stream) != total - 4) {
    free(record);
    return nullptr;
  }
  if (size != nullptr) *size = total;
  return record;
}

QnObject *QuonReadObject(FILE *stream, QnSceneManager *scene, QnObjectArray *list) {
  if (stream == nullptr || scene == nullptr) return nullptr;
  QnObject *object;
  return ReadObject(stream, scene, list, &object) ? object : nullptr;
}

void QuonWriteObject(FILE *stream, QnObject *object) {
  if (stream == nullptr || object == nullptr || !HasRecord((uint32_t)object->GetClassID())) return;
  WriteU32(stream, (uint32_t)object->GetClassID());
  unsigned size = 0;
  unsigned char *record = QnSceneSaveRecord(object, &size);
  if (record != nullptr && size >= 4) {
    fwrite(record, 1, size, stream);
  } else {
    WriteU32(stream, 4);  // an empty record: the reader drops it
  }
  free(record);
}

int QuonLoadQ3DFile(const char *file, QnSceneManager *scene, QnMoveable *, QnObjectArray *list) {
  if (file == nullptr || scene == nullptr) return 0;
  FILE *stream = fopen(file, "rb");
  if (stream == nullptr) return 0;
  char magic[15];
  uint32_t classID = 0, identifiers = 0;
  if (fread(magic, 1, sizeof(magic), stream) != sizeof(magic) ||
      memcmp(magic, kMagic, sizeof(magic)) != 0 || !ReadU32(stream, &classID) ||
      classID != QNCID_SCENEMANAGER || !ReadU32(stream, &identifiers) ||
      identifiers > kMaxIdentifiers) {
    g_ObjectRegistry.EndIDRemap();
    fclose(stream);
    return 0;
  }
  // Entry 0 stands for no object, so a table of one entry refuses every saved identifier.
  g_ObjectRegistry.BeginIDRemap(identifiers > 0 ? (int)identifiers : 1);

  unsigned size = 0;
  unsigned char *background = QuonReadRecord(stream, &size);
  bool ok = background != nullptr;
  if (ok) QnSceneLoadBackground(scene, background, size);
  free(background);
  uint32_t values[7] = {};
  for (int i = 0; ok && i < 7; ++i) ok = ReadU32(stream, &values[i]);
  if (ok) {
    float f[3];
    memcpy(f, values, sizeof(f));
    scene->SetFogStart(f[0]);
    scene->SetFogEnd(f[1]);
    scene->SetFogDensity(f[2]);
    scene->SetFogColor(values[3]);
    // A mode outside Direct3D's four is damaged data: no fog.
    scene->SetFogMode(values[4] <= QNFOG_LINEAR ? (_QNFOGMODE)values[4] : QNFOG_NONE);
    scene->SetAmbientLight(values[5]);
    // Object records in file order; the first damaged one ends the read.
    for (uint32_t i = 0; ok && i < values[6]; ++i) {
      QnObject *object;
      ok = ReadObject(stream, scene, list, &object);
    }
  }
  g_ObjectRegistry.EndIDRemap();
  fclose(stream);
  return ok ? 1 : 0;
}
