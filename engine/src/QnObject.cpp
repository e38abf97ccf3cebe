// QnObject: registration, names, reference counting and the base steps of copy and removal.
#include "QnObject.h"

#include <cstdlib>
#include <cstring>

#include "QnObjectRegistry.h"
#include "QuonErrors.h"
#include "wintypes.h"

// Gives an object its registry identifier, its own copy of a name and a reference count that
// starts at one for the creator. Release deletes the object when the last reference goes, and the
// destructor then frees the name and leaves the registry.
QnObject::QnObject() { Construct(nullptr); }

QnObject::QnObject(const char *name) { Construct(name); }

void QnObject::Construct(const char *name) {
  m_ClassID = QNCID_OBJECT;
  m_ID = 0;
  m_Name = nullptr;
  m_RefCount = 1;
  m_AppData = nullptr;
  SetName(name);
  m_ID = g_ObjectRegistry.RegisterObject(this);
}

QnObject::~QnObject() {
  free(m_Name);
  m_Name = nullptr;
  g_ObjectRegistry.UnregisterObject(this);
}

void QnObject::SetName(const char *name) {
  free(m_Name);
  m_Name = name != nullptr ? strdup(name) : nullptr;
}

// Counts the terminator: "Box" gives 4, a null name 0.
int QnObject::NameSize() const { return m_Name != nullptr ? (int)strlen(m_Name) + 1 : 0; }

int QnObject::Release() {
  if (m_RefCount == 1) {
    m_RefCount = 0;
    delete this;
    return 0;
  }
  return --m_RefCount;
}

int QnObject::GetObjectSize() { return (int)sizeof(QnObject) + NameSize(); }

// Creates nothing itself: *place must already hold the new object, which receives the application
// data.
long QnObject::CreateCopy(QnObject **place, const char *name, QnSceneManager *) {
  long result = 0;
  if (place == nullptr || name == nullptr)
    result = E_INVALIDARG;
  else if (m_ClassID == QNCID_OBJECT)
    result = QNERR_CLASS_NOTCOPYABLE;
  else if (*place == nullptr)
    result = E_INVALIDARG;
  else
    (*place)->m_AppData = m_AppData;
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

long QnObject::NotifyRemoval(QnObject *) { return 0; }
