// The engine's one object registry (g_ObjectRegistry): identifiers, the factory, deletion,
// scene attachment records, the identifier remap of scene files and the error recorders.
// Internal to the engine library: nothing outside engine/src includes this header.
#pragma once

#include <cstdint>

#include "QnObject.h"
#include "QnObjectArray.h"

struct QnIDSlot {
  QnObject *object;        // NULL when the identifier is free
  QnObjectArray *scenes;   // scene managers the object is attached to; owned
  uint64_t serial;         // registration serial of the object in the slot
};

class QnObjectRegistry {
 public:
  QnObjectRegistry();
  virtual ~QnObjectRegistry();
  virtual int GetObjectSize();

  int RegisterObject(QnObject *object);  // the new identifier, 0 when the table cannot grow
  void UnregisterObject(QnObject *object);

  QnObject *GetObjectByID(int id) const;
  // The object under id when it is still the registration of that serial, else NULL.
  QnObject *GetObjectBySerial(int id, uint64_t serial) const;
  uint64_t GetSerial(int id) const;
  QnObject *GetObjectByName(const char *name) const;
  int GetHighestID() const { return m_HighestID; }
  int GetCapacity() const { return m_IDCapacity; }

  QnObject *CreateObject(int classID, const char *name);
  long DeleteObject(QnObject *object);
  long DeleteAllObjects();
  long DetachAllScenes();

  long AddScene(QnObject *object);
  long RemoveScene(QnObject *object);
  int GetSceneCount() const { return m_SceneCount; }
  // Every other device is destroyed / resized to its window, and every texture and sprite
  // loses its surfaces, when a device takes or leaves full screen.
  long DestroyOtherDevices(QnDevice *keep);
  long ResizeOtherDevices(QnDevice *keep);
  long AttachToScene(QnObject *object, QnSceneManager *scene);
  long DetachFromScene(QnObject *object, QnSceneManager *scene);

  void BeginIDRemap(int count);
  void SetRemappedID(QnObject *object, int savedID);
  QnObject *GetRemappedObject(int savedID) const;
  void EndIDRemap();

  void RecordError(long result, QnObject *object);
  void RecordWarning(long result, QnObject *object);
  long GetLastError() const { return m_LastError; }
  long GetLastWarning() const { return m_LastWarning; }
  QnObject *GetLastWarningObject() const { return m_LastWarningObject; }

  int IsObjectSafe(QnObject *object) const { return object != nullptr ? 1 : 0; }

  // Test seam: the identifier table never grows beyond this many slots (0: no limit).
  void SetCapacityLimit(int limit) { m_CapacityLimit = limit; }

 private:
  QnIDSlot *Slot(const QnObject *object) const;
  long ResetOtherDevices(QnDevice *keep, bool resize);

  QnIDSlot *m_IDTable;
  int m_IDCapacity;
  int m_HighestID;
  int *m_RemapTable;
  int m_RemapCount;
  QnObject **m_Scenes;
  int m_SceneCount;
  long m_LastError;
  QnObject *m_LastErrorObject;
  long m_LastWarning;
  QnObject *m_LastWarningObject;
  uint64_t m_NextSerial;
  int m_CapacityLimit;
};

extern QnObjectRegistry g_ObjectRegistry;

// Normalises a name for the factory: NULL or empty gives "Object", longer texts are cut to 255
// characters. out must hold 256 characters.
void QuonNormaliseName(const char *name, const char *fallback, char out[256]);
