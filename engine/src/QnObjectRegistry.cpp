// The object registry: identifier table, factory, deletion, scene records, remap, recorders.
#include "QnObjectRegistry.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "QnCallBack.h"
#include "QnDevice.h"
#include "QnClassPlugs.h"
#include "QnMoveable.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "wintypes.h"

// Keeps a numbered table of live objects and, through it, creates them, finds them, records which
// scene managers they are attached to and deletes them. Registering puts an object in the lowest
// free slot with a fresh serial; unregistering empties the slot so that the number can be used
// again. Deletion walks the same table to notify the other objects before the last references go.
// Those notifications can free slots while a loop is running, so the loops here go by identifier
// and read the slot anew at each step. Scene files add a temporary table from saved to current
// identifiers, open between BeginIDRemap and EndIDRemap.
QnObjectRegistry g_ObjectRegistry;

namespace {
// Slot 0 is never handed out, so 500 slots hold identifiers 1 to 499; the next registration grows
// the table to 600.
const int kInitialCapacity = 500;
const int kGrowth = 100;

// The classes that deletion knows how to release (everything but plain objects and meshes).
bool HasReleasePath(int classID) {
  switch (classID) {
    case QNCID_TEXTURE:
    case QNCID_MOVEABLE:
    case QNCID_DEVICE:
    case QNCID_MATERIAL:
    case QNCID_CALLBACK:
    case QNCID_SCENEMANAGER:
    case QNCID_LIGHT:
    case QNCID_LINEMESH:
    case QNCID_TRIMESH:
    case QNCID_SPRITE:
    case QNCID_SPRITE3D:
    case QNCID_QUADMESH:
    case QNCID_TEXTUREPROJECTOR:
      return true;
    default:
      return false;
  }
}

// Decides what AttachToScene accepts. Devices, callbacks and scene managers are turned away, while
// QNCID_MESH passes here although HasReleasePath does not list it.
bool IsAttachable(int classID) {
  switch (classID) {
    case QNCID_MOVEABLE:
    case QNCID_LIGHT:
    case QNCID_TEXTUREPROJECTOR:
    case QNCID_SPRITE3D:
    case QNCID_TEXTURE:
    case QNCID_SPRITE:
    case QNCID_MESH:
    case QNCID_LINEMESH:
    case QNCID_TRIMESH:
    case QNCID_QUADMESH:
    case QNCID_MATERIAL:
      return true;
    default:
      return false;
  }
}
}  // namespace

void QuonNormaliseName(const char *name, const char *fallback, char out[256]) {
  if (name == nullptr || name[0] == '\0') name = fallback;
  size_t n = strlen(name);
  // A 300-character name keeps its first 255 characters, and the terminator then lands in
  // out[255], the last element. The fallback goes through the same cut.
  if (n > 255) n = 255;
  memcpy(out, name, n);
  out[n] = '\0';
}

QnObjectRegistry::QnObjectRegistry()
    : m_IDTable(nullptr),
      m_IDCapacity(0),
      m_HighestID(0),
      m_RemapTable(nullptr),
      m_RemapCount(0),
      m_Scenes(nullptr),
      m_SceneCount(0),
      m_LastError(0),
      m_LastErrorObject(nullptr),
      m_LastWarning(0),
      m_LastWarningObject(nullptr),
      m_NextSerial(1),
      m_CapacityLimit(0) {
  // Zeroed memory matters: a null object pointer is what marks a slot as free. If the allocation
  // fails, the capacity stays 0 and RegisterObject answers 0 from then on.
  m_IDTable = static_cast<QnIDSlot *>(calloc(kInitialCapacity, sizeof(QnIDSlot)));
  if (m_IDTable != nullptr) m_IDCapacity = kInitialCapacity;
}

QnObjectRegistry::~QnObjectRegistry() {
  // The objects themselves are left alone: the user deletes them with QuonDeleteAllObjects.
  // Lookups after this point find nothing.
  QnIDSlot *table = m_IDTable;
  int highest = m_HighestID;
  // The members are cleared before any attach list is deleted. Deleting a list releases scene
  // managers, and an object that ends there and calls UnregisterObject must find no table, not one
  // that is half taken down.
  m_IDTable = nullptr;
  m_IDCapacity = 0;
  m_HighestID = 0;
  for (int id = 1; id <= highest; ++id) {
    QnObjectArray *scenes = table[id].scenes;
    table[id].scenes = nullptr;
    delete scenes;
  }
  // Freed only after the loop, which still reads the attach lists through the local pointer.
  free(table);
  free(m_RemapTable);
  m_RemapTable = nullptr;
  m_RemapCount = 0;
  free(m_Scenes);
  m_Scenes = nullptr;
  m_SceneCount = 0;
}

int QnObjectRegistry::GetObjectSize() {
  return (int)sizeof(*this) + m_IDCapacity * (int)sizeof(QnIDSlot) +
         m_RemapCount * (int)sizeof(void *) + m_SceneCount * (int)sizeof(void *);
}

int QnObjectRegistry::RegisterObject(QnObject *object) {
  if (object == nullptr || m_IDTable == nullptr) return 0;
  // Starts with the number after the highest one ever used; the first hole below it wins. With 1,
  // 2 and 4 taken, the new object gets 3.
  int id = m_HighestID + 1;
  for (int i = 1; i <= m_HighestID; ++i) {
    if (m_IDTable[i].object == nullptr) {
      id = i;
      break;
    }
  }
  // Growing moves the table, so a QnIDSlot pointer obtained earlier must not be used after a
  // registration. The new block is zeroed, which leaves the added slots free, and the old table
  // stays in place if the limit or the allocation stops the growth.
  if (id >= m_IDCapacity) {
    int capacity = m_IDCapacity + kGrowth;
    if (m_CapacityLimit > 0 && capacity > m_CapacityLimit) return 0;
    QnIDSlot *table = static_cast<QnIDSlot *>(calloc(capacity, sizeof(QnIDSlot)));
    if (table == nullptr) return 0;
    memcpy(table, m_IDTable, sizeof(QnIDSlot) * m_IDCapacity);
    free(m_IDTable);
    m_IDTable = table;
    m_IDCapacity = capacity;
  }
  // Allocated before the slot is touched, so a failure here leaves no half-filled entry. A filled
  // slot therefore has an attach list, and the attach code uses it without a null test.
  QnObjectArray *scenes = new (std::nothrow) QnObjectArray();
  if (scenes == nullptr) return 0;
  if (id > m_HighestID) m_HighestID = id;
  m_IDTable[id].object = object;
  m_IDTable[id].scenes = scenes;
  // Serials start at 1 and are not reused, while identifiers are. A caller that keeps both numbers
  // can tell a new object from the earlier one under the same identifier.
  m_IDTable[id].serial = m_NextSerial++;
  return id;
}

QnIDSlot *QnObjectRegistry::Slot(const QnObject *object) const {
  if (object == nullptr || m_IDTable == nullptr) return nullptr;
  int id = object->m_ID;
  // Comparing the stored pointer as well as the range rejects an object whose m_ID is unset or now
  // belongs to another object.
  if (id <= 0 || id > m_HighestID || m_IDTable[id].object != object) return nullptr;
  return &m_IDTable[id];
}

void QnObjectRegistry::UnregisterObject(QnObject *object) {
  if (object == nullptr) {
    RecordError(E_INVALIDARG, nullptr);
    return;
  }
  QnIDSlot *slot = Slot(object);  // an object that never got an identifier has no slot
  if (slot == nullptr) return;
  QnObjectArray *scenes = slot->scenes;
  // The slot is emptied first and the list deleted last, because releasing scene managers can run
  // code that comes back to this table. Nothing touches the slot pointer after the delete.
  slot->object = nullptr;
  slot->scenes = nullptr;
  slot->serial = 0;
  delete scenes;  // releases the scene managers it held
}

QnObject *QnObjectRegistry::GetObjectByID(int id) const {
  // Identifier 0 passes the test but gives null, since slot 0 is never filled.
  if (id < 0 || id > m_HighestID || m_IDTable == nullptr) return nullptr;
  return m_IDTable[id].object;
}

QnObject *QnObjectRegistry::GetObjectBySerial(int id, uint64_t serial) const {
  if (id <= 0 || id > m_HighestID || m_IDTable == nullptr) return nullptr;
  return m_IDTable[id].serial == serial ? m_IDTable[id].object : nullptr;
}

uint64_t QnObjectRegistry::GetSerial(int id) const {
  if (id <= 0 || id > m_HighestID || m_IDTable == nullptr) return 0;
  return m_IDTable[id].serial;
}

QnObject *QnObjectRegistry::GetObjectByName(const char *name) const {
  if (name == nullptr) return nullptr;
  // With duplicate names the lowest identifier wins; the comparison is case-sensitive.
  for (int id = 1; id <= m_HighestID && m_IDTable != nullptr; ++id) {
    QnObject *object = m_IDTable[id].object;
    if (object != nullptr && object->m_Name != nullptr && strcmp(object->m_Name, name) == 0)
      return object;
  }
  return nullptr;
}

QnObject *QnObjectRegistry::CreateObject(int classID, const char *name) {
  char normalised[256];
  QuonNormaliseName(name, "Object", normalised);
  QnObject *object = nullptr;
  switch (classID) {
    case QNCID_MOVEABLE:
      object = new (std::nothrow) QnMoveable(normalised);
      break;
    case QNCID_CALLBACK:
      object = new (std::nothrow) QnCallBack(normalised);
      break;
    case QNCID_TEXTURE:
    case QNCID_MATERIAL:
    case QNCID_LINEMESH:
    case QNCID_LIGHT:
    case QNCID_TRIMESH:
    case QNCID_SPRITE:
    case QNCID_SPRITE3D:
    case QNCID_QUADMESH:
    case QNCID_TEXTUREPROJECTOR:
      object = QnPlugCreateObject(classID, normalised);
      break;
    default:
      // Devices, scene managers and plain meshes end here too: the factory does not make them,
      // though the first two can be deleted through DeleteObject.
      RecordError(E_INVALIDARG, nullptr);
      return nullptr;
  }
  // Success also writes to the recorder, replacing an older error with 0. A null result from the
  // plug factory is reported as out of memory.
  RecordError(object != nullptr ? 0 : E_OUTOFMEMORY, object);
  return object;
}

long QnObjectRegistry::DeleteObject(QnObject *object) {
  if (object == nullptr) {
    RecordError(E_INVALIDARG, nullptr);
    return E_INVALIDARG;
  }
  // The guard reference keeps the object alive while the others let go of it: one held only
  // by scene lists would otherwise be destroyed inside a notification. Each notified object is
  // guarded the same way, and every slot is read again, since a notification may end objects.
  object->AddRef();
  for (int id = 1; id <= m_HighestID; ++id) {
    QnObject *other = m_IDTable[id].object;
    if (other == nullptr || other == object) continue;
    other->AddRef();
    other->NotifyRemoval(object);
    other->Release();
  }
  // Two references are expected at this point: the guard and one holder. A count of 2 gives 0 and
  // no warning; 3 gives 1, so somebody still holds the object after the notifications. Deletion
  // goes on regardless.
  if (object->m_RefCount - 2 > 0) RecordWarning(QNERR_OBJECT_INUSE, nullptr);
  if (!HasReleasePath(object->m_ClassID)) {
    // Only the guard reference is given back, so the object lives on if others hold it.
    object->Release();
    RecordError(QNERR_UNEXPECTED, nullptr);
    return QNERR_UNEXPECTED;
  }
  // Drops the guard and whatever references are left, until the count reaches 0. The object must
  // not be touched after this loop, which is why the recorder gets a null object.
  while (object->Release() != 0) {
  }
  RecordError(0, nullptr);
  return 0;
}

long QnObjectRegistry::DetachAllScenes() {
  for (int i = 0; i < m_SceneCount; ++i) {
    long result = static_cast<QnSceneManager *>(m_Scenes[i])->DetachAll();
    if (result != 0) {
      // The recorder gets the general code and the scene at fault, while the caller gets the
      // scene's own result. Later scenes are not detached.
      RecordError(QNERR_PREVIOUS_FAILED, m_Scenes[i]);
      return result;
    }
  }
  return 0;
}

long QnObjectRegistry::DeleteAllObjects() {
  // A scene that fails to detach stops everything before the first deletion.
  long result = DetachAllScenes();
  if (result != 0) return result;
  for (int id = 1; id <= m_HighestID; ++id) {
    QnObject *object = m_IDTable[id].object;
    if (object == nullptr) continue;
    result = DeleteObject(object);
    // The first failure ends the walk and leaves objects with higher identifiers registered.
    if (result != 0) return result;
  }
  return 0;
}

long QnObjectRegistry::AddScene(QnObject *object) {
  if (object == nullptr) return E_INVALIDARG;
  // Devices are accepted and ignored, so a caller can pass either class without testing it first.
  if (object->m_ClassID == QNCID_DEVICE) return 0;
  if (object->m_ClassID != QNCID_SCENEMANAGER) return QNERR_OBJECT_NOTSUITABLE;
  QnObject **scenes =
      static_cast<QnObject **>(realloc(m_Scenes, sizeof(QnObject *) * (m_SceneCount + 1)));
  // The result goes through a local, because a failed realloc leaves the old block valid and
  // m_Scenes must go on pointing to it.
  if (scenes == nullptr) return E_OUTOFMEMORY;
  m_Scenes = scenes;
  m_Scenes[m_SceneCount++] = object;
  return 0;
}

long QnObjectRegistry::RemoveScene(QnObject *object) {
  if (object == nullptr) return E_INVALIDARG;
  if (object->m_ClassID == QNCID_DEVICE) return 0;
  if (object->m_ClassID != QNCID_SCENEMANAGER) return QNERR_OBJECT_NOTSUITABLE;
  for (int i = 0; i < m_SceneCount; ++i) {
    if (m_Scenes[i] != object) continue;
    // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
    m_Scenes[i] = m_Scenes[--m_SceneCount];
    if (m_SceneCount == 0) {
      free(m_Scenes);
      m_Scenes = nullptr;
    } else {
      QnObject **scenes =
          static_cast<QnObject **>(realloc(m_Scenes, sizeof(QnObject *) * m_SceneCount));
      // If shrinking fails, the larger block stays in use; the count alone says how many entries
      // are valid.
      if (scenes != nullptr) m_Scenes = scenes;
    }
    return 0;
  }
  return QNERR_SCENEMANAGER_NOTFOUND;
}

long QnObjectRegistry::AttachToScene(QnObject *object, QnSceneManager *scene) {
  if (object == nullptr || scene == nullptr) return E_INVALIDARG;
  QnIDSlot *slot = Slot(object);
  if (slot == nullptr) return E_INVALIDARG;  // never registered: it has no attach list
  // Tested before the class, so a repeated attach is reported as such. It also keeps a scene from
  // being in the list twice.
  if (slot->scenes->IsHere(scene)) return QNERR_OBJECT_ALREADYATTACHED;
  if (!IsAttachable(object->m_ClassID)) return QNERR_OBJECT_NOTSUITABLE;
  slot->scenes->InsertRear(scene);
  return 0;
}

long QnObjectRegistry::DetachFromScene(QnObject *object, QnSceneManager *scene) {
  if (object == nullptr || scene == nullptr) return E_INVALIDARG;
  QnIDSlot *slot = Slot(object);
  if (slot == nullptr || slot->scenes->ListEmpty()) return QNERR_OBJECT_NOSCENE;
  if (!slot->scenes->Remove(scene)) return QNERR_OBJECT_NOTATTACHED;
  return 0;
}

long QnObjectRegistry::ResetOtherDevices(QnDevice *keep, bool resize) {
  for (int id = 1; id <= m_HighestID; ++id) {
    QnObject *object = m_IDTable[id].object;
    if (object == nullptr || object == keep) continue;
    if (object->m_ClassID == QNCID_DEVICE) {
      QnDevice *device = static_cast<QnDevice *>(object);
      if (resize)
        device->ResizeDevice(0, 0);
      else
        device->DestroyDevice();
    } else if (object->m_ClassID == QNCID_TEXTURE || object->m_ClassID == QNCID_SPRITE) {
      // Surfaces are dropped in both modes, whether the devices are resized or destroyed.
      QnPlugTextureDestroySurfaces(object);
    }
  }
  return 0;
}

long QnObjectRegistry::DestroyOtherDevices(QnDevice *keep) { return ResetOtherDevices(keep, false); }

long QnObjectRegistry::ResizeOtherDevices(QnDevice *keep) { return ResetOtherDevices(keep, true); }

void QnObjectRegistry::BeginIDRemap(int count) {
  // Only one remap can be open; starting another discards the previous one.
  EndIDRemap();
  if (count <= 0) return;
  // Zero means "not mapped". A count of 10 accepts saved identifiers 0 to 9.
  m_RemapTable = static_cast<int *>(calloc(count, sizeof(int)));
  if (m_RemapTable != nullptr) m_RemapCount = count;
}

void QnObjectRegistry::SetRemappedID(QnObject *object, int savedID) {
  if (m_RemapTable == nullptr || object == nullptr) return;
  if (savedID < 0 || savedID >= m_RemapCount) return;  // file data: never write outside
  m_RemapTable[savedID] = object->m_ID;
}

QnObject *QnObjectRegistry::GetRemappedObject(int savedID) const {
  // With no remap open, the saved number is taken as a current identifier.
  if (m_RemapTable == nullptr) return GetObjectByID(savedID);
  if (savedID < 0 || savedID >= m_RemapCount) return nullptr;
  int id = m_RemapTable[savedID];
  return id > 0 ? GetObjectByID(id) : nullptr;
}

void QnObjectRegistry::EndIDRemap() {
  free(m_RemapTable);
  m_RemapTable = nullptr;
  m_RemapCount = 0;
}

void QnObjectRegistry::RecordError(long result, QnObject *object) {
  // The object pointer is kept without taking a reference, so recording an error does not keep the
  // object alive.
  m_LastError = result;
  m_LastErrorObject = object;
}

void QnObjectRegistry::RecordWarning(long result, QnObject *object) {
  // Warnings have a recorder of their own, so the success that DeleteObject records at its end
  // does not wipe its in-use warning.
  m_LastWarning = result;
  m_LastWarningObject = object;
}
