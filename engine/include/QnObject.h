// QnObject: the base of every engine object (class identifier, registry identifier, name,
// reference count, application data), and the engine's class identifiers.
// Objects are made by the Quon... factory functions and deleted by QuonDeleteObject or
// QuonDeleteAllObjects; Release at a count of 1 destroys the object.
#pragma once

#include "QuonApi.h"

// Class identifiers are bit masks holding the bits of their bases: bit 0 for every object,
// bits 8 to 14 for the direct subclasses of QnObject, bits 16 to 18 for theirs.
#define QNCID_OBJECT 0x1
#define QNCID_MESH 0x101
#define QNCID_LINEMESH 0x10101
#define QNCID_TRIMESH 0x20101
#define QNCID_QUADMESH 0x40101
#define QNCID_MOVEABLE 0x201
#define QNCID_LIGHT 0x10201
#define QNCID_SPRITE3D 0x20201
#define QNCID_TEXTUREPROJECTOR 0x40201
#define QNCID_TEXTURE 0x401
#define QNCID_SPRITE 0x10401
#define QNCID_MATERIAL 0x801
#define QNCID_DEVICE 0x1001
#define QNCID_SCENEMANAGER 0x2001
#define QNCID_CALLBACK 0x4001

class QnObject;
class QnObjectArray;
class QnObjectRegistry;
class QnCallBack;
class QnMoveable;
class QnSceneManager;
class QnDevice;
class QnMesh;
class QnLineMesh;
class QnTriMesh;
class QnQuadMesh;
class QnLight;
class QnMaterial;
class QnTexture;
class QnSprite;
class QnSprite3D;
class QnTextureProjector;

class QUON_API QnObject {
 public:
  // Both register the object with the registry; the first copies the name (NULL: unnamed).
  QnObject();
  explicit QnObject(const char *name);

  int GetID() const { return m_ID; }
  int GetClassID() const { return m_ClassID; }
  const char *GetName() const { return m_Name; }
  // Frees the old copy; NULL leaves the object unnamed, any other text is copied whole.
  void SetName(const char *name);

  // Returns the count as it was before the increment.
  int AddRef() { return m_RefCount++; }
  void *GetAppData() const { return m_AppData; }
  void SetAppData(void *data) { m_AppData = data; }
  // The reference count minus 1: 0 when nobody but the creator holds the object.
  int IsUsed() const { return m_RefCount - 1; }

  // Slot 0. Drops one reference; at a count of 1 destroys the object and returns 0, else
  // returns the new count.
  virtual int Release();
  // Slot 1. Memory estimate: the object's own record plus what it owns.
  virtual int GetObjectSize();
  // Slot 2. The base step of every copy: *place must already hold the copy made by the derived
  // class; copies the application data into it.
  virtual long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene);
  // Slot 3. Told that another object is being deleted; drops what this object holds of it.
  virtual long NotifyRemoval(QnObject *removed);

 protected:
  // Destruction goes through Release or the registry, never through delete by a user.
  virtual ~QnObject();
  void SetClassID(int classID) { m_ClassID = classID; }
  int NameSize() const;  // the name's length plus 1, 0 when unnamed

  int m_ClassID;
  int m_ID;          // registry identifier; 0 when registration failed
  char *m_Name;      // owned heap copy; NULL when unnamed
  int m_RefCount;    // 1 after construction
  void *m_AppData;   // never interpreted by the engine

  friend class QnObjectRegistry;

 private:
  QnObject(const QnObject &) = delete;
  QnObject &operator=(const QnObject &) = delete;
  void Construct(const char *name);
};
