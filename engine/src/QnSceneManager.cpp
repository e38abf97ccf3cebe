// QnSceneManager: attachment to the thirteen lists, default objects, lookups, bounds, ambient
// light. The two draws are in QnSceneManagerRender.cpp.
#include "QnSceneManager.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "QnClassPlugs.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"
#include "wintypes.h"

// Keeps the objects of one scene in m_ObjectArray and, sorted by class, in the kind lists that the
// draws walk. AttachObject and DetachObject change the general list and the kind lists together,
// with KindLists choosing the latter, and the object registry is asked first. m_ParentsArray is
// separate and is rebuilt by BuildHierarchies. The scene also owns a default camera and a
// background material, which the bulk removals pass over and the removal notice forgets. The
// results of most changing calls are recorded in g_ObjectRegistry as well as returned.
QnSceneManager::QnSceneManager(const char *name)
    : QnObject(name), m_BackgroundMaterial(nullptr), m_Camera(nullptr) {
  Init();
}

// CreateDefaultObjects tests the camera and material pointers before it replaces them, so the
// constructor must have set both to NULL before this runs.
long QnSceneManager::Init() {
  SetClassID(QNCID_SCENEMANAGER);
  g_ObjectRegistry.AddScene(this);
  // Red, green and blue are 15 each, with a top byte of 0; the integer SetAmbientLight sets that
  // byte to 255.
  m_AmbientLight = 0x000F0F0F;
  m_FogMode = QNFOG_NONE;
  m_FogStart = 0.0f;
  m_FogEnd = 15.0f;
  m_FogDensity = 1.0f;
  m_FogColor = 0;
  m_NbRenderedFaces = 0;
  m_NbRenderedVertices = 0;
  return CreateDefaultObjects();
}

// Replaces the camera and the background material. Each old object is deleted before its pointer
// is cleared, and a failed deletion stops the work with that pointer still in place. A creation
// that gives NULL is not reported in the result, so users of the two pointers have to test them.
long QnSceneManager::CreateDefaultObjects() {
  long result = 0;
  if (m_Camera != nullptr && (result = QuonDeleteObject(m_Camera)) != 0) {
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  }
  m_Camera = nullptr;
  if (m_BackgroundMaterial != nullptr &&
      (result = QuonDeleteObject(QnPlugMaterialObject(m_BackgroundMaterial))) != 0) {
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  }
  m_BackgroundMaterial = nullptr;
  // A NULL name must become an empty string, because appending a NULL char pointer to a
  // std::string is undefined. A scene named "Main" gets "Viewpoint_Main" and "Background
  // Mat_Main".
  const char *name = GetName() != nullptr ? GetName() : "";
  m_Camera = QuonCreateMoveable(this, (std::string("Viewpoint_") + name).c_str());
  m_BackgroundMaterial = QuonCreateMaterial(this, (std::string("Background Mat_") + name).c_str());
  if (m_BackgroundMaterial != nullptr) QnPlugMaterialBackground(m_BackgroundMaterial);
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

QnSceneManager::~QnSceneManager() {
  g_ObjectRegistry.RemoveScene(this);
  // The scene gives up its own reference here instead of deleting the object, so a camera that
  // others still hold lives on.
  if (m_Camera != nullptr) m_Camera->Release();
  m_Camera = nullptr;
  if (m_BackgroundMaterial != nullptr) {
    QnObject *material = QnPlugMaterialObject(m_BackgroundMaterial);
    if (material != nullptr) material->Release();
  }
  m_BackgroundMaterial = nullptr;
  // The lists release what they hold as they are destroyed.
}

// The sizeof difference covers the members this class adds, the list objects included; the loop
// then adds what each of the eleven named lists reports for itself. m_RealMoveableArray and
// m_ParentsArray count through sizeof alone.
int QnSceneManager::GetObjectSize() {
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnSceneManager) - sizeof(QnObject));
  QnObjectArray *lists[] = {&m_ObjectArray,   &m_MoveableArray, &m_LightArray,
                            &m_ProjectorArray, &m_Sprite3DArray, &m_MaterialArray,
                            &m_SpriteArray,    &m_TextureArray,  &m_LineMeshArray,
                            &m_TriMeshArray,   &m_QuadMeshArray};
  for (QnObjectArray *list : lists) size += list->GetObjectSize();
  return size;
}

// Fills lists with the kind lists for a class and returns how many there are, 0 to 2. Attaching
// and detaching both use it, so an object leaves exactly the lists it entered as long as its class
// ID stays the same. Lights, projectors and 3D sprites enter m_MoveableArray but not
// m_RealMoveableArray, which holds plain moveables. With 0 the object is in m_ObjectArray alone.
int QnSceneManager::KindLists(int classID, QnObjectArray *lists[2]) {
  switch (classID) {
    case QNCID_MOVEABLE:
      lists[0] = &m_MoveableArray;
      lists[1] = &m_RealMoveableArray;
      return 2;
    case QNCID_LIGHT:
      lists[0] = &m_LightArray;
      lists[1] = &m_MoveableArray;
      return 2;
    case QNCID_TEXTUREPROJECTOR:
      lists[0] = &m_ProjectorArray;
      lists[1] = &m_MoveableArray;
      return 2;
    case QNCID_SPRITE3D:
      lists[0] = &m_MoveableArray;
      lists[1] = &m_Sprite3DArray;
      return 2;
    case QNCID_MATERIAL:
      lists[0] = &m_MaterialArray;
      return 1;
    case QNCID_TEXTURE:
      lists[0] = &m_TextureArray;
      return 1;
    case QNCID_SPRITE:
      lists[0] = &m_SpriteArray;
      return 1;
    case QNCID_LINEMESH:
      lists[0] = &m_LineMeshArray;
      return 1;
    case QNCID_TRIMESH:
      lists[0] = &m_TriMeshArray;
      return 1;
    case QNCID_QUADMESH:
      lists[0] = &m_QuadMeshArray;
      return 1;
    default:
      return 0;
  }
}

long QnSceneManager::AttachObject(QnObject *object) {
  long result = 0;
  if (object == nullptr) {
    result = E_INVALIDARG;
  } else if (IsObjectAttached(object)) {
    // A second attachment is refused here, which keeps each object from standing twice in the
    // lists.
    result = QNERR_OBJECT_ALREADYATTACHED;
  } else if ((result = g_ObjectRegistry.AttachToScene(object, this)) != 0) {
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  } else {
    // New objects go to the front, so the lists run from the latest attached to the earliest.
    m_ObjectArray.InsertFront(object);
    QnObjectArray *lists[2];
    int count = KindLists(object->GetClassID(), lists);
    for (int i = 0; i < count; ++i) lists[i]->InsertFront(object);
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

long QnSceneManager::DetachObject(QnObject *object) {
  long result = 0;
  if (object == nullptr) {
    result = E_INVALIDARG;
  } else if (!IsObjectAttached(object)) {
    result = QNERR_OBJECT_NOTATTACHED;
  } else if ((result = g_ObjectRegistry.DetachFromScene(object, this)) != 0) {
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  } else {
    object->AddRef();  // the lists may hold the last references
    // The projector is told while it is still in the scene's lists.
    if (object->GetClassID() == QNCID_TEXTUREPROJECTOR) QnPlugProjectorDetach(object, this);
    m_ObjectArray.Remove(object);
    QnObjectArray *lists[2];
    // The class ID is read after the object has left m_ObjectArray, which the extra reference
    // above makes possible.
    int count = KindLists(object->GetClassID(), lists);
    for (int i = 0; i < count; ++i) lists[i]->Remove(object);
    object->Release();
  }
  g_ObjectRegistry.RecordError(result, this);
  return result;
}

int QnSceneManager::IsObjectAttached(QnObject *object) {
  return object != nullptr ? m_ObjectArray.IsHere(object) : 0;
}

QnObject *QnSceneManager::GetObjectByName(const char *name) {
  return m_ObjectArray.FindByName(name);
}

// Adds to the caller's list without emptying it. A class not named in the switch, or a NULL list,
// adds nothing and still gives 0. Objects are matched through QuonIsChildClassOf, not by an equal
// class ID. Inserting at the front turns the order round: with A attached before B, m_ObjectArray
// runs B, A and the caller gets A, B.
long QnSceneManager::GetObjectList(int classID, QnObjectArray *list) {
  switch (classID) {
    case QNCID_LIGHT:
    case QNCID_MOVEABLE:
    case QNCID_LINEMESH:
    case QNCID_TRIMESH:
    case QNCID_QUADMESH:
    case QNCID_MATERIAL:
    case QNCID_TEXTURE:
    case QNCID_TEXTUREPROJECTOR:
    case QNCID_SPRITE:
    case QNCID_SPRITE3D:
    case QNCID_OBJECT:
      break;
    default:
      return 0;
  }
  if (list == nullptr) return 0;
  for (int i = 0; i < m_ObjectArray.GetCount(); ++i) {
    QnObject *object = m_ObjectArray.Seek(i);
    if (object != nullptr && QuonIsChildClassOf(object, classID)) list->InsertFront(object);
  }
  return 0;
}

// Detaches or deletes everything but the scene's own camera and background material. The loop ends
// because each successful step takes its object out of m_ObjectArray; a step that returned 0 and
// left it there would be repeated for ever. The first failure stops the loop, and objects handled
// before it stay removed.
long QnSceneManager::DetachOrDeleteAll(bool deleting) {
  QnObject *material = m_BackgroundMaterial != nullptr ? QnPlugMaterialObject(m_BackgroundMaterial)
                                                       : nullptr;
  int i = 0;
  while (i < m_ObjectArray.GetCount()) {
    QnObject *object = m_ObjectArray.Seek(i);
    if (object == nullptr || object == m_Camera || object == material) {
      ++i;
      continue;
    }
    long result = deleting ? QuonDeleteObject(object) : DetachObject(object);
    if (result != 0) {
      g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
      return result;
    }
    i = 0;  // the list has changed: start again from the head
  }
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnSceneManager::DetachAll() { return DetachOrDeleteAll(false); }

long QnSceneManager::DetachAndDeleteAll() { return DetachOrDeleteAll(true); }

// Detaches the object while its class ID can still be read, then forgets the camera or background
// pointer. The pointers are cleared without a Release, and the destructor then leaves them alone.
long QnSceneManager::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  if (IsObjectAttached(removed)) DetachObject(removed);
  if (removed == m_Camera) m_Camera = nullptr;
  if (m_BackgroundMaterial != nullptr && QnPlugMaterialObject(m_BackgroundMaterial) == removed)
    m_BackgroundMaterial = nullptr;
  return 0;
}

// Collects the moveables without a parent, in the order of m_MoveableArray. Attaching and
// detaching do not update m_ParentsArray, so call this after either, or after a change of parent,
// and before RenderHierarchies.
long QnSceneManager::BuildHierarchies() {
  m_ParentsArray.Clear();
  for (int i = 0; i < m_MoveableArray.GetCount(); ++i) {
    QnMoveable *moveable = static_cast<QnMoveable *>(m_MoveableArray.Seek(i));
    if (moveable != nullptr && moveable->GetParent() == nullptr) m_ParentsArray.InsertRear(moveable);
  }
  return 0;
}

// Sets the visibility that Render tests. Plain moveables are all shown first, then those without a
// mesh or outside the view frustum are hidden, so an earlier Hide by the caller does not survive
// this call. Lights, projectors and 3D sprites are not touched.
void QnSceneManager::UpdateHiddenMoveables(QnDevice *device) {
  if (m_RealMoveableArray.ListEmpty() || device == nullptr) return;
  for (int i = 0; i < m_RealMoveableArray.GetCount(); ++i) {
    QnMoveable *moveable = static_cast<QnMoveable *>(m_RealMoveableArray.Seek(i));
    if (moveable != nullptr) moveable->Show();
  }
  for (int i = 0; i < m_RealMoveableArray.GetCount(); ++i) {
    QnMoveable *moveable = static_cast<QnMoveable *>(m_RealMoveableArray.Seek(i));
    if (moveable == nullptr) continue;
    QnMesh *mesh = moveable->GetMesh();
    if (mesh == nullptr || !QnPlugMeshInViewFrustum(mesh, moveable, device))
      moveable->Hide();
    else
      moveable->Show();
  }
}

void QnSceneManager::GetBbox(QnBbox *box) {
  QnBbox result = {-1000000.0f, -1000000.0f, -1000000.0f, 1000000.0f, 1000000.0f, 1000000.0f};
  for (int i = 0; i < m_ObjectArray.GetCount(); ++i) {
    QnObject *object = m_ObjectArray.Seek(i);
    // Lights, projectors and 3D sprites do not widen the box, nor does a moveable whose own
    // GetBbox fails. With nothing merged the box keeps its start values.
    if (object == nullptr || object->GetClassID() != QNCID_MOVEABLE) continue;
    QnBbox b;
    if (static_cast<QnMoveable *>(object)->GetBbox(&b) == 0) QuonMergeBox(result, b);
  }
  if (box != nullptr) *box = result;
}

// Moves the camera back from the centre of the box, against its viewing direction, by twice the
// diagonal; its orientation stays. For a box from (0, 0, 0) to (2, 3, 6) the diagonal is 7, and a
// camera looking along +z goes to (1, 1.5, -11).
void QnSceneManager::ZoomAll() {
  if (m_Camera == nullptr) return;
  QnBbox box;
  GetBbox(&box);
  QnVector dir, up, right;
  m_Camera->GetOrientation(dir, up, right, nullptr);  // already unit length (or zero)
  QnVector diagonal(box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ);
  float d = std::sqrt(diagonal.SquareMagnitude());
  QnVector centre((box.maxX + box.minX) / 2.0f, (box.maxY + box.minY) / 2.0f,
                  (box.maxZ + box.minZ) / 2.0f);
  m_Camera->SetPosition(centre.x - 2.0f * d * dir.x, centre.y - 2.0f * d * dir.y,
                        centre.z - 2.0f * d * dir.z, nullptr);
}

void QnSceneManager::SetAmbientLight(float r, float g, float b) {
  // The casts choose the integer overload; without them this function would call itself. They also
  // truncate: 0.5 gives 127.
  SetAmbientLight((int)(r * 255.0f), (int)(g * 255.0f), (int)(b * 255.0f));
}

void QnSceneManager::SetAmbientLight(int r, int g, int b) {
  // Nothing is clamped, so each component must lie in 0 to 255. A green of 256 would set the
  // lowest bit of red. (15, 15, 15) gives 0xFF0F0F0F.
  m_AmbientLight = (255u << 24) | ((uint32_t)r << 16) | ((uint32_t)g << 8) | (uint32_t)b;
}

void QnSceneManager::SetAmbientLight(uint32_t argb) { m_AmbientLight = argb; }

// Writes a parent before its children, depth first. The scene's camera is left out of the file,
// but its children are still written.
void QnSceneManager::SaveHierarchy(FILE *file, QnMoveable *moveable) {
  if (moveable == nullptr) return;
  if (moveable != m_Camera) QnPlugWriteObject(file, moveable);
  QnObjectArray *children = moveable->GetChildren();
  for (int i = 0; i < children->GetCount(); ++i)
    SaveHierarchy(file, static_cast<QnMoveable *>(children->Seek(i)));
}

long QnSceneManager::Load(const char *fileName, QnMoveable *parent, QnObjectArray *objects) {
  // Whatever nonzero code the loader gives, the caller sees QNERR_FILE_LOAD_FAILED.
  long result = QnPlugLoadScene(fileName, this, parent, objects) == 0 ? 0 : QNERR_FILE_LOAD_FAILED;
  g_ObjectRegistry.RecordError(result, this);
  return result;
}
