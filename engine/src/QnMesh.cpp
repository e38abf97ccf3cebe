// QnMesh: vertex and face arrays, lit modes, bounds, the frustum test, geometry utilities,
// texture-coordinate channels, callbacks, copies and removal notices.
#include "QnMesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QnCallBack.h"
#include "QnDevice.h"
#include "QnMaterial.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"

namespace {
// Grows or shrinks a malloc'ed array to n entries keeping the first ones; added entries are
// zero when zeroNew is set. NULL (old array untouched) when the memory cannot be had; n 0
// frees the array.
template <typename T>
bool Resize(T *&array, int oldCount, int n, bool zeroNew) {
  if (n <= 0) {
    free(array);
    array = nullptr;
    return true;
  }
  T *grown = static_cast<T *>(malloc(sizeof(T) * (size_t)n));
  if (grown == nullptr) return false;
  // A null array counts as empty whatever oldCount says, so a channel without coordinates gains a
  // zeroed array here. Growing from 4 to 6 keeps 4 entries and zeroes entries 4 and 5; shrinking
  // from 6 to 4 keeps the first 4.
  int keep = array != nullptr ? (oldCount < n ? oldCount : n) : 0;
  if (keep > 0) memcpy(grown, array, sizeof(T) * (size_t)keep);
  if (zeroNew && n > keep)
    memset(static_cast<void *>(grown + keep), 0, sizeof(T) * (size_t)(n - keep));
  free(array);
  array = grown;
  return true;
}

// Null means either that there was nothing to copy or that memory ran out. Callers tell the two
// apart by looking at their own count, as CreateCopy does. References held by the copied entries
// are not added here.
template <typename T>
T *CopyOf(const T *source, int n) {
  if (source == nullptr || n <= 0) return nullptr;
  T *copy = static_cast<T *>(malloc(sizeof(T) * (size_t)n));
  if (copy != nullptr) memcpy(copy, source, sizeof(T) * (size_t)n);
  return copy;
}

// Null is accepted by this pair because a face or a channel slot may have no material.
void AddMaterialRef(QnMaterial *m) {
  if (m != nullptr) m->AddRef();
}
void ReleaseMaterial(QnMaterial *m) {
  if (m != nullptr) m->Release();
}

// The count and the entry are read again on each pass, since a callback may change the list while
// it runs. Functions are stored under the general QNCALLBACKFUNC type and must be cast back to the
// type they were registered with before the call.
void RunCallBacks(QnObjectArray &list, QnDevice *device, QnMoveable *moveable, QnMesh *mesh) {
  for (int i = 0; i < list.GetCount(); ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(list.Seek(i));
    if (cb == nullptr || cb->GetFunction() == nullptr) continue;
    reinterpret_cast<QNMESHCALLBACK>(cb->GetFunction())(device, moveable, mesh, cb->GetArgument());
  }
}

// Center used by ScaleVertices when the caller gives none. It relies on the default QnVector, as
// InitMesh does for the two centers.
const QnVector kZero;
}  // namespace

// ---- Construction and destruction ----

QnMesh::QnMesh() : QnObject() { InitMesh(); }

QnMesh::QnMesh(const char *name) : QnObject(name) { InitMesh(); }

// Shared by both constructors, and the place where a new plain field needs its start value. It
// overwrites the pointers without freeing them, so it must not run on a mesh that already owns
// arrays.
void QnMesh::InitMesh() {
  SetClassID(QNCID_MESH);
  m_BoundsValid = m_RenderDataValid = m_Selected = 0;
  m_BaryCenter = m_BboxCenter = QnVector();
  m_Radius = 0.0f;
  memset(&m_Bbox, 0, sizeof(m_Bbox));
  m_Offscreen = m_FullyOnScreen = 0;
  m_VertexCount = m_FaceCount = 0;
  m_Vertices = nullptr;
  m_Faces = nullptr;
  // While this is 0, FaceIndicesValid accepts every face, and the passes over face indices
  // (Compact, the isolated-vertex functions) see no index at all.
  m_IndicesPerFace = 0;
  memset(m_Channels, 0, sizeof(m_Channels));
  m_ChannelCount = 0;
  m_Transparent = 0;
  m_SavedNormals = nullptr;
  m_SavedColors = nullptr;
  m_SavedColorCount = m_SavedNormalCount = 0;
  m_RenderCallBack = nullptr;
  // In this mode the vertices themselves hold normals; SetLitMode changes what those words mean.
  m_LitMode = QNMESH_LIT;
  m_WrapMode = QNWRAP_NONE;
}

QnMesh::~QnMesh() {
  free(m_Vertices);
  m_Vertices = nullptr;
  // Each face holds its own reference to its material, so a material used by 12 faces is released
  // 12 times here. This has to happen before the face array is freed.
  for (int i = 0; i < m_FaceCount; ++i) ReleaseMaterial(m_Faces[i].material);
  free(m_Faces);
  m_Faces = nullptr;
  free(m_SavedNormals);
  free(m_SavedColors);
  m_SavedNormals = nullptr;
  m_SavedColors = nullptr;
  ClearChannels();
  // Each callback of the lists also carries its owner's reference.
  for (QnObjectArray *list : {&m_PreRenderCallBacks, &m_PostRenderCallBacks}) {
    // The loop ends because QuonRemoveListCallBack is expected to take the entry out of the list,
    // so the next one is again at index 0. A null entry has nothing to release and is simply
    // dropped from the front.
    while (list->GetCount() > 0) {
      QnCallBack *cb = static_cast<QnCallBack *>(list->Seek(0));
      if (cb != nullptr) {
        QuonRemoveListCallBack(*list, this, cb);
      } else {
        list->RemoveFront();
      }
    }
  }
  RemoveRenderCallBack();
}

// Walks all the slots of the array and not just the first m_ChannelCount. Unused slots hold null
// pointers, for which both the free and the release do nothing.
void QnMesh::ClearChannels() {
  for (QnChannel &c : m_Channels) {
    free(c.coordinates);
    ReleaseMaterial(c.material);
    c = QnChannel{};
  }
  m_ChannelCount = 0;
}

int QnMesh::GetObjectSize() {
  // The base class has already counted its own part, so only the bytes that QnMesh adds to
  // QnObject are added here.
  int size = QnObject::GetObjectSize() + (int)(sizeof(QnMesh) - sizeof(QnObject));
  // Bytes per entry are written out as numbers and must follow any change of the structures. A
  // mesh with 8 vertices and 12 faces adds 8 * 32 + 12 * 36 = 688 bytes.
  size += 32 * m_VertexCount + 36 * m_FaceCount + 12 * m_SavedNormalCount + 4 * m_SavedColorCount;
  for (QnObjectArray *list : {&m_PreRenderCallBacks, &m_PostRenderCallBacks})
    size += list->GetObjectSize() + list->GetCount() * (int)sizeof(QnCallBack);
  return size;
}

unsigned char *QnMesh::SaveToBuffer(unsigned *size) {
  if (size != nullptr) *size = 0;
  return nullptr;
}

long QnMesh::LoadFromBuffer(const unsigned char *, unsigned) { return 0; }

// ---- Checks ----

long QnMesh::CheckVertex(int i) const {
  // An empty mesh has its own error code, so E_INVALIDARG from here means a bad index on a mesh
  // that does have vertices. CheckFace makes the same distinction.
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  return i >= 0 && i < m_VertexCount ? 0 : E_INVALIDARG;
}

long QnMesh::CheckFace(int i) const {
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  return i >= 0 && i < m_FaceCount ? 0 : E_INVALIDARG;
}

// Tells only that the slot lies below m_ChannelCount. The slot may still have no coordinates,
// which callers that need them test separately.
long QnMesh::CheckChannel(int n) const {
  return n >= 0 && n < m_ChannelCount ? 0 : E_INVALIDARG;
}

bool QnMesh::FaceIndicesValid(const QnFace &face) const {
  const int32_t idx[4] = {face.a, face.b, face.c, face.d};
  // Only the indices in use are checked: with three per face, d may hold anything. The limit of 4
  // keeps the loop inside idx.
  for (int k = 0; k < m_IndicesPerFace && k < 4; ++k)
    if (!IndexInRange(idx[k])) return false;
  return true;
}

// ---- Vertices ----

void QnMesh::ResizeSavedArrays(int n) {
  // A set-aside array that exists follows the vertex count, so every entry i < count is there.
  if (m_SavedNormals != nullptr && Resize(m_SavedNormals, m_SavedNormalCount, n, true))
    m_SavedNormalCount = m_SavedNormals != nullptr ? n : 0;
  // When a resize fails, the old array and its old count both stay. That is why readers compare an
  // index with the saved count and not just with the vertex count. For n = 0 the array is freed
  // and the count becomes 0.
  if (m_SavedColors != nullptr && Resize(m_SavedColors, m_SavedColorCount, n, true))
    m_SavedColorCount = m_SavedColors != nullptr ? n : 0;
}

long QnMesh::SetVertexCount(int n) {
  if (n < 0) return E_INVALIDARG;
  // New vertices start as all-zero words (position, normal or colours, coordinates), never as
  // whatever the allocator left there.
  if (!Resize(m_Vertices, m_VertexCount, n, true)) return E_OUTOFMEMORY;
  long result = 0;
  for (int c = 0; c < m_ChannelCount; ++c) {
    QnChannel &ch = m_Channels[c];
    // A slot without a material is not a channel in use, so it gets no coordinates.
    if (ch.material == nullptr) continue;
    // A channel added while the mesh had no vertices gets its zeroed coordinates here, as does one
    // that lost them in an earlier failed resize.
    if (!Resize(ch.coordinates, m_VertexCount, n, true)) {
      // The channel cannot follow: it is left without coordinates.
      free(ch.coordinates);
      ch.coordinates = nullptr;
      // The vertices have already been resized, so the work goes on. The caller sees E_OUTOFMEMORY
      // together with the new vertex count, a case that AddVertex handles.
      result = E_OUTOFMEMORY;
    }
  }
  ResizeSavedArrays(n);
  // Set only after the channels are resized, because they use m_VertexCount as their old length.
  m_VertexCount = n;
  ClearFlags();
  return result;
}

long QnMesh::GetVertices(int first, int n, QnVertex *out) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  // Written as a subtraction because first + n could overflow an int. With 10 vertices and first =
  // 8, n may be at most 2; first = 10 with n = 0 is accepted as an empty range.
  if (out == nullptr || first < 0 || n < 0 || n > m_VertexCount - first) return E_INVALIDARG;
  if (n > 0) memcpy(out, m_Vertices + first, sizeof(QnVertex) * (size_t)n);
  return 0;
}

long QnMesh::SetVertices(int first, int n, const QnVertex *in) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (in == nullptr || first < 0 || n < 0 || n > m_VertexCount - first) return E_INVALIDARG;
  // memmove, because in may point into the mesh's own vertex array and overlap the target.
  if (n > 0) memmove(m_Vertices + first, in, sizeof(QnVertex) * (size_t)n);
  // The bounds are only marked stale; UpdateBoundingVolumes computes them again when they are next
  // asked for.
  m_BoundsValid = 0;
  return 0;
}

// Returns the index of the new vertex, or -1. Each call moves the whole array to a new block, so
// for many vertices one SetVertexCount followed by SetVertices costs far less.
int QnMesh::AddVertex(const QnVertex *v) {
  if (v == nullptr) return -1;
  QnVertex copy = *v;  // v may point into the array that is about to move
  int index = m_VertexCount;
  if (SetVertexCount(index + 1) != 0) {
    // An error with the count already raised means that just a channel lost its coordinates. The
    // vertex itself has its place and is still stored.
    if (m_VertexCount != index + 1) return -1;
  }
  m_Vertices[index] = copy;
  return index;
}

long QnMesh::GetVertex(int i, QnVertex *out) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (out == nullptr) return E_INVALIDARG;
  *out = m_Vertices[i];
  return 0;
}

long QnMesh::SetVertex(int i, const QnVertex *in) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (in == nullptr) return E_INVALIDARG;
  m_Vertices[i] = *in;
  m_BoundsValid = 0;
  return 0;
}

long QnMesh::GetVertexPosition(int i, QnVector *out) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (out == nullptr) return E_INVALIDARG;
  *out = QnVector(m_Vertices[i].x, m_Vertices[i].y, m_Vertices[i].z);
  return 0;
}

long QnMesh::SetVertexPosition(int i, const QnVector *in) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (in == nullptr) return E_INVALIDARG;
  m_Vertices[i].x = in->x;
  m_Vertices[i].y = in->y;
  m_Vertices[i].z = in->z;
  m_BoundsValid = 0;
  return 0;
}

long QnMesh::GetVertexNormal(int i, QnVector *out) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (out == nullptr) return E_INVALIDARG;
  // A lit vertex holds its normal itself. In prelit mode the normal comes from the array that
  // SetLitMode set aside, provided it reaches this index.
  if (m_LitMode != QNMESH_PRELIT)
    *out = QnVector(m_Vertices[i].nx, m_Vertices[i].ny, m_Vertices[i].nz);
  else if (m_SavedNormals != nullptr && i < m_SavedNormalCount)
    *out = m_SavedNormals[i];
  return 0;
}

long QnMesh::SetVertexNormal(int i, const QnVector *in) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (in == nullptr) return E_INVALIDARG;
  // Mirrors GetVertexNormal: in prelit mode the write goes to the set-aside array, from which
  // SetLitMode puts the normals back when the mesh returns to lit with keep set.
  if (m_LitMode != QNMESH_PRELIT) {
    m_Vertices[i].nx = in->x;
    m_Vertices[i].ny = in->y;
    m_Vertices[i].nz = in->z;
  } else if (m_SavedNormals != nullptr && i < m_SavedNormalCount) {
    m_SavedNormals[i] = *in;
  }
  m_BoundsValid = 0;
  return 0;
}

long QnMesh::GetVertexColor(int i, unsigned long *out) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (out == nullptr) return E_INVALIDARG;
  // The reverse of the normals: prelit vertices hold the colour themselves, and in the other mode
  // it is read from the set-aside array.
  if (m_LitMode == QNMESH_PRELIT)
    *out = m_Vertices[i].diffuse;
  else if (m_SavedColors != nullptr && i < m_SavedColorCount)
    *out = m_SavedColors[i];
  return 0;
}

long QnMesh::SetVertexColor(int i, unsigned long color) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (m_LitMode == QNMESH_PRELIT)
    m_Vertices[i].diffuse = (uint32_t)color;
  else if (m_SavedColors != nullptr && i < m_SavedColorCount)
    m_SavedColors[i] = (uint32_t)color;
  return 0;
}

long QnMesh::GetVertexTextureCoordinates(int i, float *u, float *v) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  if (u == nullptr || v == nullptr) return E_INVALIDARG;
  *u = m_Vertices[i].u;
  *v = m_Vertices[i].v;
  return 0;
}

long QnMesh::SetVertexTextureCoordinates(int i, float u, float v) {
  long r = CheckVertex(i);
  if (r != 0) return r;
  m_Vertices[i].u = u;
  m_Vertices[i].v = v;
  return 0;
}

long QnMesh::ScaleVertices(const QnVector *scale, const QnVector *center) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (scale == nullptr) return E_INVALIDARG;
  const QnVector &c = center != nullptr ? *center : kZero;
  for (int i = 0; i < m_VertexCount; ++i) {
    QnVertex &p = m_Vertices[i];
    // The center is moved to the origin, the scale applied, and the center added back, so a vertex
    // at the center stays put. With x = 3, center 1 and scale 2 the result is (3 - 1) * 2 + 1 = 5.
    p.x = (p.x - c.x) * scale->x + c.x;
    p.y = (p.y - c.y) * scale->y + c.y;
    p.z = (p.z - c.z) * scale->z + c.z;
  }
  m_BoundsValid = 0;
  return 0;
}

// Uniform scaling, passed on to the version with one factor per axis, which does the checks.
long QnMesh::ScaleVertices(float factor, const QnVector *center) {
  QnVector s(factor, factor, factor);
  return ScaleVertices(&s, center);
}

long QnMesh::RotateVertices(const QnVector *axis, float angle) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (axis == nullptr) return E_INVALIDARG;
  // The rotation matrix applied to column vectors (p' = M p): positive angles turn x towards y
  // about z.
  QnMatrix m;
  MatrixFromRotation(m, *axis, angle);
  for (int i = 0; i < m_VertexCount; ++i) {
    QnVertex &p = m_Vertices[i];
    // The old coordinates are kept aside because each new one needs all three. A quarter turn
    // about z takes (1, 0, 0) to (0, 1, 0); using the new x for y would give 0 instead of 1.
    float px = p.x, py = p.y, pz = p.z;
    p.x = m.m[0][0] * px + m.m[0][1] * py + m.m[0][2] * pz;
    p.y = m.m[1][0] * px + m.m[1][1] * py + m.m[1][2] * pz;
    p.z = m.m[2][0] * px + m.m[2][1] * py + m.m[2][2] * pz;
  }
  m_BoundsValid = 0;
  return 0;
}

long QnMesh::TranslateVertices(const QnVector *t) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (t == nullptr) return E_INVALIDARG;
  for (int i = 0; i < m_VertexCount; ++i) {
    m_Vertices[i].x += t->x;
    m_Vertices[i].y += t->y;
    m_Vertices[i].z += t->z;
  }
  m_BoundsValid = 0;
  return 0;
}

// Installs the kept vertices: source[k] is the old index of new vertex k (kept of them), remap[i]
// the new index of old vertex i. Channels and set-aside arrays follow; faces are renumbered.
long QnMesh::Compact(const int *remap, int kept, const int *source) {
  // The face loop at the end still needs the old count, after m_VertexCount has been replaced.
  const int oldCount = m_VertexCount;
  QnVertex *vertices = kept > 0 ? static_cast<QnVertex *>(malloc(sizeof(QnVertex) * kept)) : nullptr;
  // An entry stays null for a channel that has nothing to carry over, and the copy loop uses that
  // to skip it.
  QnUV *coords[QNMESH_MAXCHANNELS] = {};
  QnVector *normals = nullptr;
  uint32_t *colors = nullptr;
  // All new arrays are allocated before anything in the mesh is touched. If one of them cannot be
  // had, the others are freed and the mesh stays exactly as it was.
  bool failed = kept > 0 && vertices == nullptr;
  for (int c = 0; c < m_ChannelCount && !failed; ++c)
    if (m_Channels[c].material != nullptr && m_Channels[c].coordinates != nullptr && kept > 0)
      failed = (coords[c] = static_cast<QnUV *>(malloc(sizeof(QnUV) * kept))) == nullptr;
  // Zeroed memory, because the set-aside array may be shorter than the vertex array. Entries
  // beyond its end then read as 0 and not as leftover bytes.
  if (!failed && m_SavedNormals != nullptr && kept > 0)
    failed = (normals = static_cast<QnVector *>(calloc(kept, sizeof(QnVector)))) == nullptr;
  if (!failed && m_SavedColors != nullptr && kept > 0)
    failed = (colors = static_cast<uint32_t *>(calloc(kept, sizeof(uint32_t)))) == nullptr;
  if (failed) {
    free(vertices);
    for (QnUV *p : coords) free(p);
    free(normals);
    free(colors);
    return E_OUTOFMEMORY;
  }
  for (int k = 0; k < kept; ++k) {
    int old = source[k];
    vertices[k] = m_Vertices[old];
    for (int c = 0; c < m_ChannelCount; ++c)
      if (coords[c] != nullptr) coords[c][k] = m_Channels[c].coordinates[old];
    if (normals != nullptr && old < m_SavedNormalCount) normals[k] = m_SavedNormals[old];
    if (colors != nullptr && old < m_SavedColorCount) colors[k] = m_SavedColors[old];
  }
  // Nothing can fail from here on; the old arrays are exchanged for the new ones.
  free(m_Vertices);
  m_Vertices = vertices;
  for (int c = 0; c < m_ChannelCount; ++c) {
    if (m_Channels[c].material == nullptr || m_Channels[c].coordinates == nullptr) continue;
    // With kept = 0 the new pointer is null, so the channel stays in place without coordinates
    // until vertices are added again.
    free(m_Channels[c].coordinates);
    m_Channels[c].coordinates = coords[c];
  }
  if (m_SavedNormals != nullptr) {
    free(m_SavedNormals);
    m_SavedNormals = normals;
    m_SavedNormalCount = normals != nullptr ? kept : 0;
  }
  if (m_SavedColors != nullptr) {
    free(m_SavedColors);
    m_SavedColors = colors;
    m_SavedColorCount = colors != nullptr ? kept : 0;
  }
  m_VertexCount = kept;
  for (int f = 0; f < m_FaceCount; ++f) {
    int32_t *idx[4] = {&m_Faces[f].a, &m_Faces[f].b, &m_Faces[f].c, &m_Faces[f].d};
    for (int k = 0; k < m_IndicesPerFace && k < 4; ++k) {
      // With remap {0, -1, 1, 2} the face (0, 2, 3) becomes (0, 1, 2). An index that was out of
      // range, or whose vertex was dropped, becomes 0.
      int old = *idx[k];
      *idx[k] = old >= 0 && old < oldCount && remap[old] >= 0 ? remap[old] : 0;
    }
  }
  ClearFlags();
  return 0;
}

long QnMesh::CountIsolatedVertices(int *count) {
  if (count == nullptr) return E_INVALIDARG;
  *count = 0;
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  // One mark per vertex, so a vertex shared by several faces is counted once. With 4 vertices and
  // the single face (0, 2, 3), vertex 1 stays unmarked and the count is 1.
  std::vector<char> used((size_t)m_VertexCount, 0);
  for (int f = 0; f < m_FaceCount; ++f) {
    const int32_t idx[4] = {m_Faces[f].a, m_Faces[f].b, m_Faces[f].c, m_Faces[f].d};
    for (int k = 0; k < m_IndicesPerFace && k < 4; ++k)
      if (IndexInRange(idx[k])) used[(size_t)idx[k]] = 1;
  }
  int isolated = 0;
  for (char u : used)
    if (!u) ++isolated;
  *count = isolated;
  return 0;
}

long QnMesh::DeleteIsolatedVertices() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  // remap serves twice: first as a mark (-1 unused, 0 used), then as the new index of each used
  // vertex.
  std::vector<int> remap((size_t)m_VertexCount, -1), source;
  for (int f = 0; f < m_FaceCount; ++f) {
    const int32_t idx[4] = {m_Faces[f].a, m_Faces[f].b, m_Faces[f].c, m_Faces[f].d};
    for (int k = 0; k < m_IndicesPerFace && k < 4; ++k)
      if (IndexInRange(idx[k])) remap[(size_t)idx[k]] = 0;
  }
  // The remaining vertices keep their order. With 4 vertices and the face (0, 2, 3), the marks {0,
  // -1, 0, 0} become remap {0, -1, 1, 2} and source {0, 2, 3}.
  for (int i = 0; i < m_VertexCount; ++i) {
    if (remap[(size_t)i] < 0) continue;
    remap[(size_t)i] = (int)source.size();
    source.push_back(i);
  }
  return Compact(remap.data(), (int)source.size(), source.data());
}

// Joins vertices whose position and texture coordinates are exactly equal. Normals, colours and
// channel coordinates are not compared: the first vertex of each group supplies them. Each vertex
// is compared with those kept so far, so the time can grow with the square of the vertex count.
long QnMesh::MergeVertices() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  std::vector<int> remap((size_t)m_VertexCount, -1), source;
  for (int i = 0; i < m_VertexCount; ++i) {
    const QnVertex &v = m_Vertices[i];
    int match = -1;
    for (size_t k = 0; k < source.size() && match < 0; ++k) {
      const QnVertex &w = m_Vertices[source[k]];
      if (v.x == w.x && v.y == w.y && v.z == w.z && v.u == w.u && v.v == w.v) match = (int)k;
    }
    // No equal vertex has been kept yet, so this one is kept. For vertices P, Q, P the result is
    // remap {0, 1, 0} and source {0, 1}.
    if (match < 0) {
      match = (int)source.size();
      source.push_back(i);
    }
    remap[(size_t)i] = match;
  }
  return Compact(remap.data(), (int)source.size(), source.data());
}

// ---- Faces ----

long QnMesh::SetFaceCount(int n) {
  if (n < 0) return E_INVALIDARG;
  // The faces stay as they are, but callers may be about to rewrite them, so the render data is
  // still marked stale.
  if (n == m_FaceCount && m_Faces != nullptr) {
    m_RenderDataValid = 0;
    return 0;
  }
  QnFace *faces = n > 0 ? static_cast<QnFace *>(malloc(sizeof(QnFace) * (size_t)n)) : nullptr;
  if (n > 0 && faces == nullptr) return E_OUTOFMEMORY;
  if (m_Faces == nullptr) {
    for (int i = 0; i < n; ++i) {
      memset(&faces[i], 0, sizeof(QnFace));
      faces[i].edgeFlags = 7;
    }
  } else {
    // Going from 5 faces to 3 keeps faces 0 to 2 and releases the materials of faces 3 and 4. The
    // references of the kept faces move along with the copied bytes, so their counts do not
    // change.
    int keep = m_FaceCount < n ? m_FaceCount : n;
    if (keep > 0) memcpy(faces, m_Faces, sizeof(QnFace) * (size_t)keep);
    for (int i = keep; i < n; ++i) memset(&faces[i], 0, sizeof(QnFace));
    // The faces dropped give back their materials.
    for (int i = keep; i < m_FaceCount; ++i) ReleaseMaterial(m_Faces[i].material);
    free(m_Faces);
  }
  m_Faces = faces;
  m_FaceCount = n;
  m_RenderDataValid = 0;
  return 0;
}

// A range of one face, so the checks and error codes are those of GetFaces; SetFace does the same
// with SetFaces.
long QnMesh::GetFace(int i, QnFace *out) { return GetFaces(i, 1, out); }

long QnMesh::SetFace(int i, const QnFace *in) { return SetFaces(i, 1, in); }

long QnMesh::GetFaces(int first, int n, QnFace *out) {
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  if (out == nullptr || first < 0 || n < 0 || n > m_FaceCount - first) return E_INVALIDARG;
  // The material pointers in the copied faces carry no reference of their own. A caller that keeps
  // one must add its own.
  if (n > 0) memcpy(out, m_Faces + first, sizeof(QnFace) * (size_t)n);
  return 0;
}

long QnMesh::SetFaces(int first, int n, const QnFace *in) {
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  if (in == nullptr || first < 0 || n < 0 || n > m_FaceCount - first) return E_INVALIDARG;
  // All faces are checked before the first is written, so one bad index leaves the mesh unchanged.
  for (int k = 0; k < n; ++k)
    if (!FaceIndicesValid(in[k])) return E_INVALIDARG;
  std::vector<QnFace> copy(in, in + n);  // in may point into the face array
  for (int k = 0; k < n; ++k) {
    // The reference is added before the old one is released, because both faces may name the same
    // material. With a count of 1, releasing first would bring it to 0 while it is still wanted.
    AddMaterialRef(copy[(size_t)k].material);
    ReleaseMaterial(m_Faces[first + k].material);
    m_Faces[first + k] = copy[(size_t)k];
  }
  m_RenderDataValid = 0;
  return 0;
}

long QnMesh::GetFaceVertexIndex(int i, int *a, int *b, int *c) {
  long r = CheckFace(i);
  if (r != 0) return r;
  if (a == nullptr || b == nullptr || c == nullptr) return E_INVALIDARG;
  *a = m_Faces[i].a;
  *b = m_Faces[i].b;
  *c = m_Faces[i].c;
  return 0;
}

long QnMesh::SetFaceVertexIndex(int i, int a, int b, int c) {
  long r = CheckFace(i);
  if (r != 0) return r;
  // All three indices must be in range, whatever m_IndicesPerFace says. The fourth index, d, is
  // left as it is.
  if (!IndexInRange(a) || !IndexInRange(b) || !IndexInRange(c)) return E_INVALIDARG;
  m_Faces[i].a = a;
  m_Faces[i].b = b;
  m_Faces[i].c = c;
  m_RenderDataValid = 0;
  return 0;
}

long QnMesh::GetFaceNormal(int i, QnVector *out) {
  long r = CheckFace(i);
  if (r != 0) return r;
  if (out == nullptr) return E_INVALIDARG;
  *out = QnVector(m_Faces[i].nx, m_Faces[i].ny, m_Faces[i].nz);
  return 0;
}

long QnMesh::SetFaceNormal(int i, const QnVector *in) {
  long r = CheckFace(i);
  if (r != 0) return r;
  if (in == nullptr) return E_INVALIDARG;
  m_Faces[i].nx = in->x;
  m_Faces[i].ny = in->y;
  m_Faces[i].nz = in->z;
  return 0;
}

long QnMesh::SetFaceEdgeFlags(int i, int flags) {
  long r = CheckFace(i);
  if (r != 0) return r;
  m_Faces[i].edgeFlags = (uint32_t)flags;
  m_RenderDataValid = 0;
  return 0;
}

// The pointer is lent without an added reference. Null stands both for a bad index and for a face
// without a material.
QnMaterial *QnMesh::GetFaceMaterial(int i) {
  if (m_FaceCount == 0 || i < 0 || i >= m_FaceCount) return nullptr;
  return m_Faces[i].material;
}

long QnMesh::SetFaceMaterial(int i, QnMaterial *material) {
  long r = CheckFace(i);
  if (r != 0) return r;
  if (material == nullptr) return E_INVALIDARG;
  // Taken first, so that giving a face the material it already has cannot bring the count to zero.
  material->AddRef();
  QnMaterial *old = m_Faces[i].material;
  ReleaseMaterial(old);
  m_Faces[i].material = material;
  // Setting the same material again changes nothing to draw, so the render data stays valid in
  // that case.
  if (old != material) m_RenderDataValid = 0;
  return 0;
}

long QnMesh::SetGlobalMaterial(QnMaterial *material) {
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  if (material == nullptr) return E_INVALIDARG;
  for (int i = 0; i < m_FaceCount; ++i) SetFaceMaterial(i, material);
  m_RenderDataValid = 0;
  return 0;
}

long QnMesh::RemoveFaceMaterial(int i) {
  long r = CheckFace(i);
  if (r != 0) return r;
  QnMaterial *old = m_Faces[i].material;
  // The face forgets the material before the reference is given up, so nothing reached from the
  // release finds it here.
  m_Faces[i].material = nullptr;
  ReleaseMaterial(old);
  m_RenderDataValid = 0;
  return 0;
}

long QnMesh::RemoveMeshMaterials() {
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  for (int i = 0; i < m_FaceCount; ++i) RemoveFaceMaterial(i);
  return 0;
}

// ---- Bounds and visibility ----

long QnMesh::UpdateBoundingVolumes() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  // The result is kept until a change of the vertices clears the flag, which makes repeated calls
  // cheap.
  if (m_BoundsValid) return 0;
  const QnVertex &v0 = m_Vertices[0];
  // The box starts at the first vertex and not at zero; otherwise it would always include the
  // origin, even for a mesh far away from it.
  QnBbox box = {v0.x, v0.y, v0.z, v0.x, v0.y, v0.z};
  // Sums are kept in double so that small coordinates are not lost when many vertices are added
  // up.
  double sx = 0, sy = 0, sz = 0;
  for (int i = 0; i < m_VertexCount; ++i) {
    const QnVertex &v = m_Vertices[i];
    QuonMergeBox(box, QnBbox{v.x, v.y, v.z, v.x, v.y, v.z});
    sx += v.x;
    sy += v.y;
    sz += v.z;
  }
  // The mean of the vertices, which differs from the middle of the box when they are unevenly
  // spread: x values 0, 0 and 3 give a mean of 1 and a box center of 1.5.
  m_BaryCenter = QnVector((float)(sx / m_VertexCount), (float)(sy / m_VertexCount),
                          (float)(sz / m_VertexCount));
  m_Bbox = box;
  m_BboxCenter = QnVector((box.maxX + box.minX) / 2, (box.maxY + box.minY) / 2,
                          (box.maxZ + box.minZ) / 2);
  QnVector d(box.maxX - box.minX, box.maxY - box.minY, box.maxZ - box.minZ);
  // Half the diagonal of the box. Sides of 2, 3 and 6 give a diagonal of sqrt(4 + 9 + 36) = 7 and
  // a radius of 3.5.
  m_Radius = std::sqrt(d.SquareMagnitude()) / 2;
  m_BoundsValid = 1;
  return 0;
}

float QnMesh::GetRadius() {
  if (!m_BoundsValid) UpdateBoundingVolumes();
  return m_Radius;
}

long QnMesh::GetBbox(QnBbox *out) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (out == nullptr) return E_INVALIDARG;
  UpdateBoundingVolumes();
  *out = m_Bbox;
  return 0;
}

long QnMesh::GetBaryCenter(QnVector *out) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (out == nullptr) return E_INVALIDARG;
  UpdateBoundingVolumes();
  *out = m_BaryCenter;
  return 0;
}

// Tests depth first, with the radius around the barycenter, then the eight box corners against the
// four sides of the view. An empty mesh or a missing device or moveable gives 0. Besides the
// result, the screen test leaves m_Offscreen and m_FullyOnScreen for later readers, and the device
// keeps the world matrix set here.
int QnMesh::IsInViewFrustrum(QnDevice *device, QnMoveable *moveable) {
  if (m_VertexCount == 0 || device == nullptr || moveable == nullptr) return 0;
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  if (d3d == nullptr) return 0;
  QnMatrix world;
  moveable->GetWorldMatrix(world);
  // TransformVertices below works with the matrices currently set on the device, so the moveable's
  // world matrix has to be in place first.
  d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&world));
  UpdateBoundingVolumes();
  // Outside a scene draw there is no camera to measure depth against: only the screen test runs.
  QnSceneManager *scene = device->GetCurrentScene();
  QnMoveable *camera = scene != nullptr ? scene->GetCamera() : nullptr;
  if (camera != nullptr) {
    QnVector center;
    moveable->Transform(&center, &m_BaryCenter, camera);
    // With planes at 1 and 100 and a radius of 2, a center at depth -1.5 is rejected because its
    // far side reaches only 0.5. One at 101 passes because its near side is at 99.
    if (center.z + m_Radius < device->GetFrontPlane() || center.z - m_Radius > device->GetBackPlane())
      return 0;
  }
  m_FullyOnScreen = 1;
  m_Offscreen = 0;
  IDirect3DViewport2 *viewport = device->GetViewport();
  // Without a viewport there is no screen test, and a mesh that passed the depth test counts as
  // visible and fully on screen.
  if (viewport == nullptr) return 1;
  float corners[8][3];
  // The three low bits of k choose minimum or maximum for x, y and z. For k = 5 (binary 101) the
  // corner is maxX, minY, maxZ.
  for (int k = 0; k < 8; ++k) {
    corners[k][0] = (k & 1) ? m_Bbox.maxX : m_Bbox.minX;
    corners[k][1] = (k & 2) ? m_Bbox.maxY : m_Bbox.minY;
    corners[k][2] = (k & 4) ? m_Bbox.maxZ : m_Bbox.minZ;
  }
  float out[8][3];
  D3DHVERTEX clip[8];
  memset(clip, 0, sizeof(clip));
  D3DTRANSFORMDATA data;
  memset(&data, 0, sizeof(data));
  data.dwSize = (DWORD)sizeof(data);
  data.lpIn = corners;
  // Distance in bytes from one corner to the next: three floats. It must match the row size of the
  // corners array, as dwOutSize must match out.
  data.dwInSize = 12;
  data.lpOut = out;
  data.dwOutSize = 12;
  data.lpHOut = clip;
  // Only the four sides are tested here; front and back were handled by the depth test above.
  data.dwClip = D3DCLIP_LEFT | D3DCLIP_RIGHT | D3DCLIP_TOP | D3DCLIP_BOTTOM;
  DWORD offscreen = 0;
  // Direct3D sets offscreen to a nonzero value only when all the corners are off screen, so a box
  // that crosses an edge still counts as visible.
  viewport->TransformVertices(8, &data, D3DTRANSFORM_CLIPPED, &offscreen);
  m_Offscreen = (int)offscreen;
  // One corner with a clip flag is enough to show that the mesh is not entirely on screen.
  for (const D3DHVERTEX &h : clip)
    if (h.dwFlags != 0) m_FullyOnScreen = 0;
  return m_Offscreen == 0 ? 1 : 0;
}

// ---- Lit mode ----

long QnMesh::SetLitMode(_QNMESH_LITMODE mode, int keep) {
  if (mode == m_LitMode) return 0;
  m_LitMode = mode;
  long result = 0;
  // With keep set, the values of the mode being left are set aside and those of the mode being
  // entered are put back. Without it, only the mode changes, and the vertex words and both saved
  // arrays stay as they are.
  if (keep != 0) {
    int n = m_VertexCount;
    if (mode == QNMESH_PRELIT) {
      free(m_SavedNormals);
      m_SavedNormals = nullptr;
      m_SavedNormalCount = 0;
      if (n > 0) {
        m_SavedNormals = static_cast<QnVector *>(malloc(sizeof(QnVector) * (size_t)n));
        if (m_SavedNormals == nullptr) {
          result = E_OUTOFMEMORY;
        } else {
          for (int i = 0; i < n; ++i)
            m_SavedNormals[i] = QnVector(m_Vertices[i].nx, m_Vertices[i].ny, m_Vertices[i].nz);
          m_SavedNormalCount = n;
        }
      }
      // Colours go into the words that held the normals, so they are written only once the normals
      // have been set aside. If that failed, the normals remain in the vertices.
      if (result == 0) {
        // The two counts can differ, so only entries present in both arrays are restored. With 10
        // vertices and 6 saved colours, the first 6 get theirs back.
        int restore = n < m_SavedColorCount ? n : m_SavedColorCount;
        for (int i = 0; i < restore; ++i) m_Vertices[i].diffuse = m_SavedColors[i];
      }
    } else {
      // The same steps the other way round: colours are set aside first, then the normals saved
      // earlier return to the vertices.
      free(m_SavedColors);
      m_SavedColors = nullptr;
      m_SavedColorCount = 0;
      if (n > 0) {
        m_SavedColors = static_cast<uint32_t *>(malloc(sizeof(uint32_t) * (size_t)n));
        if (m_SavedColors == nullptr) {
          result = E_OUTOFMEMORY;
        } else {
          for (int i = 0; i < n; ++i) m_SavedColors[i] = m_Vertices[i].diffuse;
          m_SavedColorCount = n;
        }
      }
      if (result == 0) {
        int restore = n < m_SavedNormalCount ? n : m_SavedNormalCount;
        for (int i = 0; i < restore; ++i) {
          m_Vertices[i].nx = m_SavedNormals[i].x;
          m_Vertices[i].ny = m_SavedNormals[i].y;
          m_Vertices[i].nz = m_SavedNormals[i].z;
        }
      }
    }
  }
  m_RenderDataValid = 0;
  return result;
}

// ---- Channels ----

const QnChannel *QnMesh::GetChannel(int n) const {
  // The pointer leads into the mesh's own channel array. Removing a channel shifts later ones
  // down, so the pointer may then show a different channel.
  return CheckChannel(n) == 0 ? &m_Channels[n] : nullptr;
}

int QnMesh::AddChannel(QnMaterial *material, QnObject *owner, int copy) {
  if (material == nullptr) {
    g_ObjectRegistry.RecordError(E_INVALIDARG, this);
    return -1;
  }
  // A slot with neither material nor owner is used again before a new one is appended. The count
  // therefore grows only when no such slot exists.
  int index = m_ChannelCount;
  for (int c = 0; c < m_ChannelCount; ++c)
    if (m_Channels[c].material == nullptr && m_Channels[c].owner == nullptr) {
      index = c;
      break;
    }
  if (index >= QNMESH_MAXCHANNELS) return -1;
  // Remembered so that a failed allocation can take back the raised count without removing a slot
  // that was there before.
  bool appended = index == m_ChannelCount;
  if (appended) ++m_ChannelCount;
  QnChannel &ch = m_Channels[index];
  free(ch.coordinates);
  ch = QnChannel{};
  if (m_VertexCount > 0) {
    // Zeroed, so that without copy all coordinates start at (0, 0). On an empty mesh the channel
    // has no array yet; SetVertexCount supplies it later.
    ch.coordinates = static_cast<QnUV *>(calloc((size_t)m_VertexCount, sizeof(QnUV)));
    if (ch.coordinates == nullptr) {
      if (appended) --m_ChannelCount;
      return -1;
    }
  }
  material->AddRef();
  ch.material = material;
  // Starts the channel with the vertices' own texture coordinates. The array exists whenever the
  // loop has a vertex to visit.
  if (copy != 0)
    for (int i = 0; i < m_VertexCount; ++i)
      ch.coordinates[i] = QnUV{m_Vertices[i].u, m_Vertices[i].v};
  ch.active = 1;
  // The owner is kept as a plain pointer for later lookup; no reference is added for it.
  ch.owner = owner;
  // These two settings multiply the channel with what is already drawn: the source counts for
  // nothing and the destination is scaled by the source colour. A destination of 0.5 under a
  // source of 0.8 becomes 0.4.
  ch.sourceBlend = D3DBLEND_ZERO;
  ch.destBlend = D3DBLEND_SRCCOLOR;
  return index;
}

// A null material matches any material of that owner, and the lowest index wins. The owner itself
// must be given.
int QnMesh::GetChannelByOwner(QnMaterial *material, QnObject *owner) {
  if (m_ChannelCount == 0 || owner == nullptr) return -1;
  for (int c = 0; c < m_ChannelCount; ++c)
    if (m_Channels[c].owner == owner && (material == nullptr || m_Channels[c].material == material))
      return c;
  return -1;
}

long QnMesh::RemoveChannel(QnMaterial *material, QnObject *owner) {
  if (m_ChannelCount == 0) return QNERR_MESH_NOCHANNELS;
  if (material == nullptr || owner == nullptr) return E_INVALIDARG;
  for (int c = 0; c < m_ChannelCount;) {
    // After a removal the next channel sits at the same index, so c does not move on. If the
    // removal is refused, c advances, which keeps the loop from repeating forever. Finding no
    // match still returns 0.
    if (m_Channels[c].material == material && m_Channels[c].owner == owner && RemoveChannel(c) == 0)
      continue;
    ++c;
  }
  return 0;
}

long QnMesh::RemoveChannel(int n) {
  if (CheckChannel(n) != 0) return E_INVALIDARG;
  QnChannel &ch = m_Channels[n];
  if (ch.coordinates == nullptr && m_VertexCount > 0) return QNERR_CHANNEL_NOTFOUND;
  ReleaseMaterial(ch.material);
  free(ch.coordinates);
  // Later channels move down by one, so indices above n that a caller holds no longer fit. The
  // move takes the pointers and references along.
  for (int c = n; c + 1 < m_ChannelCount; ++c) m_Channels[c] = m_Channels[c + 1];
  // The last slot is cleared without a free or release, because what it held now belongs to the
  // slot below or, if it was channel n itself, has just been given up.
  m_Channels[m_ChannelCount - 1] = QnChannel{};
  --m_ChannelCount;
  return 0;
}

long QnMesh::ActivateChannel(int n, int active) {
  if (CheckChannel(n) != 0) return E_INVALIDARG;
  // A channel has no coordinates while the mesh has no vertices, so it cannot be switched on or
  // off until then.
  if (m_Channels[n].coordinates == nullptr) return QNERR_CHANNEL_NOTFOUND;
  m_Channels[n].active = active;
  return 0;
}

int QnMesh::IsChannelActive(int n) {
  // A bad index and a channel without coordinates both read as inactive.
  if (CheckChannel(n) != 0 || m_Channels[n].coordinates == nullptr) return 0;
  return m_Channels[n].active;
}

long QnMesh::SetChannelTextureCoord(int n, int vertex, float u, float v) {
  if (CheckChannel(n) != 0 || !IndexInRange(vertex)) return E_INVALIDARG;
  if (m_Channels[n].coordinates == nullptr) return QNERR_CHANNEL_NOTFOUND;
  m_Channels[n].coordinates[vertex] = QnUV{u, v};
  return 0;
}

long QnMesh::GetChannelTextureCoord(int n, int vertex, float *u, float *v) {
  if (CheckChannel(n) != 0 || !IndexInRange(vertex) || u == nullptr || v == nullptr)
    return E_INVALIDARG;
  if (m_Channels[n].coordinates == nullptr) return QNERR_CHANNEL_NOTFOUND;
  *u = m_Channels[n].coordinates[vertex].u;
  *v = m_Channels[n].coordinates[vertex].v;
  return 0;
}

QnUV *QnMesh::GetChannelTextureCoordPtr(int n) {
  // The array has one entry per vertex and still belongs to the mesh. SetVertexCount, Compact and
  // channel removal replace or free it, so the pointer must be fetched again after any of them.
  return CheckChannel(n) == 0 ? m_Channels[n].coordinates : nullptr;
}

QnMaterial *QnMesh::GetChannelMaterial(int n) {
  return CheckChannel(n) == 0 ? m_Channels[n].material : nullptr;
}

long QnMesh::SetChannelMaterial(int n, QnMaterial *material) {
  if (CheckChannel(n) != 0 || material == nullptr) return E_INVALIDARG;
  // Added before the old reference is released, since both may be the same material.
  material->AddRef();
  ReleaseMaterial(m_Channels[n].material);
  m_Channels[n].material = material;
  return 0;
}

long QnMesh::SetChannelSourceBlend(int n, int blend) {
  if (CheckChannel(n) != 0) return E_INVALIDARG;
  if (m_Channels[n].coordinates == nullptr) return QNERR_CHANNEL_NOTFOUND;
  m_Channels[n].sourceBlend = blend;
  return 0;
}

long QnMesh::SetChannelDestBlend(int n, int blend) {
  if (CheckChannel(n) != 0) return E_INVALIDARG;
  if (m_Channels[n].coordinates == nullptr) return QNERR_CHANNEL_NOTFOUND;
  m_Channels[n].destBlend = blend;
  return 0;
}

// ---- Callbacks ----

long QnMesh::Render(QnDevice *device, QnMoveable *moveable) {
  // The mesh draws through its render callback, between the two lists. Without one, the lists
  // still run. What the callbacks return is not looked at, and the result is 0 in each case.
  RunCallBacks(m_PreRenderCallBacks, device, moveable, this);
  if (m_RenderCallBack != nullptr && m_RenderCallBack->GetFunction() != nullptr)
    reinterpret_cast<QNMESHCALLBACK>(m_RenderCallBack->GetFunction())(
        device, moveable, this, m_RenderCallBack->GetArgument());
  RunCallBacks(m_PostRenderCallBacks, device, moveable, this);
  return 0;
}

long QnMesh::SetRenderCallBack(QNMESHCALLBACK function, void *argument) {
  if (function == nullptr) return E_INVALIDARG;
  // The old callback goes first, so if a new one cannot be created the mesh ends up with none. A
  // null function is refused before this point and leaves the old callback in place.
  RemoveRenderCallBack();
  QnCallBack *cb = QuonCreateCallBack(this, "Callback");
  if (cb == nullptr) return E_OUTOFMEMORY;
  cb->Release();  // the mesh keeps the owner's reference only
  cb->SetFunction(reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  m_RenderCallBack = cb;
  return 0;
}

// Also succeeds when no callback is set. The member is cleared before the release, so nothing
// reached from Release finds a callback that may be going away.
long QnMesh::RemoveRenderCallBack() {
  QnCallBack *cb = m_RenderCallBack;
  m_RenderCallBack = nullptr;
  if (cb != nullptr) cb->Release();
  return 0;
}

long QnMesh::AddPreRenderCallBack(QNMESHCALLBACK function, void *argument) {
  return QuonAddListCallBack(m_PreRenderCallBacks, this, reinterpret_cast<QNCALLBACKFUNC>(function),
                             argument);
}

long QnMesh::AddPostRenderCallBack(QNMESHCALLBACK function, void *argument) {
  return QuonAddListCallBack(m_PostRenderCallBacks, this,
                             reinterpret_cast<QNCALLBACKFUNC>(function), argument);
}

long QnMesh::RemovePreRenderCallBack(QNMESHCALLBACK function, void *argument) {
  if (function == nullptr) return E_INVALIDARG;
  // The function and the argument together identify the entry, so one function may be registered
  // several times with different arguments.
  QnCallBack *cb = QuonFindListCallBack(m_PreRenderCallBacks,
                                        reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  // Removing something that is not there is recorded as a warning only, though the caller still
  // gets the code as the result.
  if (cb == nullptr) {
    g_ObjectRegistry.RecordWarning(QNERR_CALLBACK_NOTFOUND, this);
    return QNERR_CALLBACK_NOTFOUND;
  }
  return RemovePreRenderCallBack(cb);
}

long QnMesh::RemovePostRenderCallBack(QNMESHCALLBACK function, void *argument) {
  if (function == nullptr) return E_INVALIDARG;
  QnCallBack *cb = QuonFindListCallBack(m_PostRenderCallBacks,
                                        reinterpret_cast<QNCALLBACKFUNC>(function), argument);
  if (cb == nullptr) {
    g_ObjectRegistry.RecordWarning(QNERR_CALLBACK_NOTFOUND, this);
    return QNERR_CALLBACK_NOTFOUND;
  }
  return RemovePostRenderCallBack(cb);
}

long QnMesh::RemovePreRenderCallBack(QnCallBack *callback) {
  return QuonRemoveListCallBack(m_PreRenderCallBacks, this, callback);
}

long QnMesh::RemovePostRenderCallBack(QnCallBack *callback) {
  return QuonRemoveListCallBack(m_PostRenderCallBacks, this, callback);
}

// ---- Removal notices and copies ----

void QnMesh::DropMaterial(QnMaterial *material) {
  for (int c = 0; c < m_ChannelCount;) {
    if (m_Channels[c].material == material) {
      // A channel without coordinates (mesh without vertices) goes too.
      ReleaseMaterial(m_Channels[c].material);
      free(m_Channels[c].coordinates);
      // Closes the gap as RemoveChannel does. The same index is then looked at again, because the
      // next channel has moved into it.
      for (int k = c; k + 1 < m_ChannelCount; ++k) m_Channels[k] = m_Channels[k + 1];
      m_Channels[--m_ChannelCount] = QnChannel{};
      continue;
    }
    ++c;
  }
  // Every face that uses the material is visited, since each holds its own reference.
  // RemoveFaceMaterial also marks the render data stale.
  for (int i = 0; i < m_FaceCount; ++i)
    if (m_Faces[i].material == material) RemoveFaceMaterial(i);
}

void QnMesh::DropCallBack(QnCallBack *callback) {
  // The registry is destroying it: forgotten without a release.
  if (callback == m_RenderCallBack) m_RenderCallBack = nullptr;
  // The callback may be in either list, so both are asked; the results are ignored because not
  // finding it is normal.
  for (QnObjectArray *list : {&m_PreRenderCallBacks, &m_PostRenderCallBacks})
    QuonRemoveListCallBack(*list, this, callback);
}

// Clears the mesh's pointers to an object that is being removed. The class ID must match exactly
// before the cast; objects of other classes are ignored.
long QnMesh::NotifyRemoval(QnObject *removed) {
  if (removed == nullptr) return 0;
  if (removed->GetClassID() == QNCID_MATERIAL) DropMaterial(static_cast<QnMaterial *>(removed));
  if (removed->GetClassID() == QNCID_CALLBACK) DropCallBack(static_cast<QnCallBack *>(removed));
  return 0;
}

long QnMesh::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  if (place == nullptr || name == nullptr) return E_INVALIDARG;
  // An object whose class ID is still the plain mesh one cannot be copied, so this serves derived
  // classes that set their own ID. They must have created the target already: *place has to point
  // to an object that is a QnMesh.
  if (GetClassID() == QNCID_MESH) return QNERR_CLASS_NOTCOPYABLE;
  if (*place == nullptr) return E_INVALIDARG;
  long result = QnObject::CreateCopy(place, name, scene);
  if (result != 0) {
    g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, this);
    return result;
  }
  QnMesh *copy = static_cast<QnMesh *>(*place);
  // The copy's own arrays (a fresh mesh has none of note) give way to the source's.
  copy->SetVertexCount(0);
  copy->SetFaceCount(0);
  // The flags are copied after both resizes, because SetFaceCount clears m_RenderDataValid and
  // would undo the copied value.
  copy->m_BoundsValid = m_BoundsValid;
  copy->m_RenderDataValid = m_RenderDataValid;
  copy->m_BaryCenter = m_BaryCenter;
  copy->m_BboxCenter = m_BboxCenter;
  copy->m_Radius = m_Radius;
  copy->m_Bbox = m_Bbox;
  copy->m_Offscreen = m_Offscreen;
  copy->m_FullyOnScreen = m_FullyOnScreen;
  copy->m_IndicesPerFace = m_IndicesPerFace;
  copy->m_Transparent = m_Transparent;
  copy->m_LitMode = m_LitMode;
  copy->m_WrapMode = m_WrapMode;
  bool failed = false;
  copy->m_Vertices = CopyOf(m_Vertices, m_VertexCount);
  // A null copy is a failure only if the source had vertices. The count is set to 0 in that case,
  // so count and array still agree when the copy is deleted.
  failed |= m_VertexCount > 0 && copy->m_Vertices == nullptr;
  copy->m_VertexCount = failed ? 0 : m_VertexCount;
  copy->m_SavedColors = CopyOf(m_SavedColors, m_SavedColorCount);
  copy->m_SavedColorCount = copy->m_SavedColors != nullptr ? m_SavedColorCount : 0;
  failed |= m_SavedColorCount > 0 && copy->m_SavedColors == nullptr;
  copy->m_SavedNormals = CopyOf(m_SavedNormals, m_SavedNormalCount);
  copy->m_SavedNormalCount = copy->m_SavedNormals != nullptr ? m_SavedNormalCount : 0;
  failed |= m_SavedNormalCount > 0 && copy->m_SavedNormals == nullptr;
  // The copy gets list entries of its own with the same function and argument. Running out of
  // memory is the one result that counts as a failure here.
  for (int i = 0; i < m_PreRenderCallBacks.GetCount() && !failed; ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(m_PreRenderCallBacks.Seek(i));
    if (cb != nullptr)
      failed = QuonAddListCallBack(copy->m_PreRenderCallBacks, copy, cb->GetFunction(),
                                   cb->GetArgument()) == E_OUTOFMEMORY;
  }
  for (int i = 0; i < m_PostRenderCallBacks.GetCount() && !failed; ++i) {
    QnCallBack *cb = static_cast<QnCallBack *>(m_PostRenderCallBacks.Seek(i));
    if (cb != nullptr)
      failed = QuonAddListCallBack(copy->m_PostRenderCallBacks, copy, cb->GetFunction(),
                                   cb->GetArgument()) == E_OUTOFMEMORY;
  }
  copy->m_ChannelCount = 0;
  for (int c = 0; c < m_ChannelCount && !failed; ++c) {
    const QnChannel &ch = m_Channels[c];
    QnChannel &to = copy->m_Channels[c];
    // Takes over the blend settings, the active flag and the owner. The two pointers that the
    // channel owns are replaced straight away, so the meshes never free the same array.
    to = ch;
    to.coordinates = CopyOf(ch.coordinates, m_VertexCount);
    // Stays null until the reference has been added. If the coordinates cannot be copied, deleting
    // the copy then releases no reference that it never took.
    to.material = nullptr;
    copy->m_ChannelCount = c + 1;
    failed = ch.coordinates != nullptr && m_VertexCount > 0 && to.coordinates == nullptr;
    if (!failed && ch.material != nullptr) {
      ch.material->AddRef();
      to.material = ch.material;
    }
  }
  if (!failed && m_FaceCount > 0) {
    copy->m_Faces = CopyOf(m_Faces, m_FaceCount);
    failed = copy->m_Faces == nullptr;
    if (!failed) {
      // The count is set only once the array exists, and the references are added at once. The
      // destructor releases one material per counted face, so the three must agree.
      copy->m_FaceCount = m_FaceCount;
      for (int i = 0; i < m_FaceCount; ++i) AddMaterialRef(m_Faces[i].material);
    }
  }
  if (failed) {
    // Whatever was copied so far goes with the object, which is why each step above keeps counts,
    // arrays and references in agreement. The caller's pointer is cleared because its object no
    // longer exists.
    QuonDeleteObject(copy);
    *place = nullptr;
    g_ObjectRegistry.RecordError(E_OUTOFMEMORY, this);
    return E_OUTOFMEMORY;
  }
  // The drawing routine is shared.
  copy->RemoveRenderCallBack();
  // Unlike the list callbacks, this one is the same object in both meshes. Each holds a reference,
  // so either can drop it without affecting the other.
  if (m_RenderCallBack != nullptr) {
    m_RenderCallBack->AddRef();
    copy->m_RenderCallBack = m_RenderCallBack;
  }
  return 0;
}
