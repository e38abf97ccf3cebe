// QnTriMesh and QnQuadMesh: render groups and the drawing routine, normals, dissociation,
// copies, removal notices and the triangle mesh's scene-file record.
#include "QnTriMesh.h"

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
#include "QuonInternal.h"
#include "QuonFunctions.h"
#include "QuonRecord.h"

namespace {
// Eleven 32-bit words come first: length, transparency, lit mode, wrap mode, five counts, the
// global material ID and the mesh's own ID, so 11 * 4 = 44.
const unsigned kHeaderSize = 44;   // up to the vertex records
// Four indices (16 bytes), edge flags (4), normal (12) and material ID (4) make 36. The loader
// steps over whole faces with this value, so it must change together with the face loop in
// SaveToBuffer.
const unsigned kFaceRecord = 36;
const uint32_t kMaxIndex = 0xFFFF;  // 16-bit index lists

QnVector Sub(const QnVertex &a, const QnVertex &b) { return QnVector(a.x - b.x, a.y - b.y, a.z - b.z); }

QnVector Cross(const QnVector &a, const QnVector &b) {
  return QnVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A zero vector comes back unchanged, so a triangle with no area gets a zero normal instead of a
// division by zero.
QnVector Normalised(QnVector v) {
  float length = std::sqrt(v.SquareMagnitude());
  if (length != 0.0f) v = QnVector(v.x / length, v.y / length, v.z / length);
  return v;
}

// The removal steps both mesh classes add to the mesh's own.
long NotifyMeshUsers(QnMesh *mesh, QnObject *removed, long meshStep) {
  int cid = removed->GetClassID();
  if (cid == QNCID_MOVEABLE) {
    QnMoveable *moveable = static_cast<QnMoveable *>(removed);
    // The moveable is detached only if it still points at this mesh; one that shows another mesh
    // is left alone.
    if (moveable->GetMesh() == mesh) moveable->SetMesh(nullptr);
  }
  if (cid == QNCID_SCENEMANAGER) {
    QnSceneManager *scene = static_cast<QnSceneManager *>(removed);
    if (scene->IsObjectAttached(mesh)) scene->DetachObject(mesh);
  }
  // The result of the mesh's own step is handed back unchanged; the two steps above have no
  // influence on it.
  if (meshStep != 0) g_ObjectRegistry.RecordError(QNERR_PREVIOUS_FAILED, mesh);
  return meshStep;
}

float DiffuseAlpha(QnMaterial *material) {
  QnColor c;
  material->GetDiffuse(&c);
  return c.a;
}

// With a null source this only allocates and leaves the content unset, which is how
// CreateRenderGroups uses it. Null is returned both for an empty list and for a failed allocation,
// so a caller must look at n to tell them apart. The caller owns the block and releases it with
// free().
uint16_t *CopyIndices(const uint16_t *source, int n) {
  if (n <= 0) return nullptr;
  uint16_t *copy = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * (size_t)n));
  if (copy != nullptr && source != nullptr) memcpy(copy, source, sizeof(uint16_t) * (size_t)n);
  return copy;
}
}  // namespace

// ---- Triangle mesh ----

QnTriMesh::QnTriMesh() : QnMesh() { InitTriMesh(); }

QnTriMesh::QnTriMesh(const char *name) : QnMesh(name) { InitTriMesh(); }

// Both constructors come through here. The group fields must be empty before anything calls
// FreeGroups, which trusts the count and the pointer.
void QnTriMesh::InitTriMesh() {
  SetClassID(QNCID_TRIMESH);
  m_GroupCount = 0;
  m_Groups = nullptr;
  m_IndicesPerFace = 3;
  SetDefaultRenderCallBack();
}

QnTriMesh::~QnTriMesh() { FreeGroups(); }

// Releases the three lists each group owns, then the group array; the materials are only
// referenced and stay. It can be called again on an empty mesh. m_RenderDataValid is not touched,
// so the caller has to keep that flag in step.
void QnTriMesh::FreeGroups() {
  for (int g = 0; g < m_GroupCount; ++g) {
    free(m_Groups[g].faces);
    free(m_Groups[g].triangleIndices);
    free(m_Groups[g].edgeIndices);
  }
  free(m_Groups);
  m_Groups = nullptr;
  m_GroupCount = 0;
}

void QnTriMesh::SetDefaultRenderCallBack() { SetRenderCallBack(RenderProc, nullptr); }

// Indices take two bytes each. A group of 2 faces has 2 face numbers, 6 triangle indices and 12
// edge indices, which adds 2 * 20 = 40 bytes to its structure.
int QnTriMesh::GetObjectSize() {
  int size = QnMesh::GetObjectSize() + (int)(sizeof(QnTriMesh) - sizeof(QnMesh));
  for (int g = 0; g < m_GroupCount; ++g)
    size += (int)sizeof(QnRenderGroup) +
            2 * (m_Groups[g].faceCount + m_Groups[g].triangleIndexCount + m_Groups[g].edgeIndexCount);
  return size;
}

// The normal is the cross product of the edges a-b and a-c, scaled to length one, so the order of
// the indices decides its side. With a = (0,0,0), b = (1,0,0) and c = (0,1,0) it is (0,0,1);
// swapping b and c gives (0,0,-1).
long QnTriMesh::BuildFaceNormal(int n) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  long r = CheckFace(n);
  if (r != 0) return r;
  QnFace &f = m_Faces[n];
  if (!FaceIndicesValid(f)) return E_INVALIDARG;
  const QnVertex &a = m_Vertices[f.a];
  QnVector normal = Normalised(Cross(Sub(m_Vertices[f.b], a), Sub(m_Vertices[f.c], a)));
  f.nx = normal.x;
  f.ny = normal.y;
  f.nz = normal.z;
  return 0;
}

long QnTriMesh::BuildFaceNormals() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  for (int i = 0; i < m_FaceCount; ++i) BuildFaceNormal(i);  // faces naming no vertex are left
  return 0;
}

// Each vertex normal is the normalised sum of the normals of the faces that use it. Face normals
// already have unit length, so a large face counts no more than a small one: (0,0,1) and (1,0,0)
// give about (0.71, 0, 0.71). A vertex no face uses ends with a zero normal.
long QnTriMesh::BuildNormals() {
  long r = BuildFaceNormals();
  if (r != 0) return r;
  std::vector<QnVector> sums((size_t)m_VertexCount);
  for (int i = 0; i < m_FaceCount; ++i) {
    const QnFace &f = m_Faces[i];
    if (!FaceIndicesValid(f)) continue;
    for (int v : {f.a, f.b, f.c}) {
      sums[(size_t)v].x += f.nx;
      sums[(size_t)v].y += f.ny;
      sums[(size_t)v].z += f.nz;
    }
  }
  for (int v = 0; v < m_VertexCount; ++v) {
    QnVector n = Normalised(sums[(size_t)v]);
    m_Vertices[v].nx = n.x;
    m_Vertices[v].ny = n.y;
    m_Vertices[v].nz = n.z;
  }
  return 0;
}

// Gives one face three vertices of its own, appended as copies of the old ones, so that it can be
// moved or shaded without affecting its neighbours. The old vertices stay in the array, because
// other faces may use them and removing them would shift indices.
long QnTriMesh::DissociateFace(int n) {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  long r = CheckFace(n);
  if (r != 0) return r;
  if (!FaceIndicesValid(m_Faces[n])) return E_INVALIDARG;
  const int old[3] = {m_Faces[n].a, m_Faces[n].b, m_Faces[n].c};
  // The texture coordinates are taken by value before AddVertex runs, so the later writes do not
  // depend on where the channel arrays lie after the mesh has grown.
  QnUV remembered[QNMESH_MAXCHANNELS][3];
  for (int c = 0; c < m_ChannelCount; ++c)
    if (m_Channels[c].material != nullptr && m_Channels[c].coordinates != nullptr)
      for (int k = 0; k < 3; ++k) remembered[c][k] = m_Channels[c].coordinates[old[k]];
  int added[3];
  for (int k = 0; k < 3; ++k) {
    // A local copy is passed so that AddVertex is not given a pointer into the very array it
    // extends.
    QnVertex v = m_Vertices[old[k]];
    added[k] = AddVertex(&v);
    if (added[k] < 0) return E_OUTOFMEMORY;
  }
  // The face is switched over only once all three vertices exist; until then it keeps its old
  // indices.
  m_Faces[n].a = added[0];
  m_Faces[n].b = added[1];
  m_Faces[n].c = added[2];
  for (int c = 0; c < m_ChannelCount; ++c)
    if (m_Channels[c].material != nullptr && m_Channels[c].coordinates != nullptr)
      for (int k = 0; k < 3; ++k) m_Channels[c].coordinates[added[k]] = remembered[c][k];
  // The render groups still hold the old indices, so they must be rebuilt before the next drawing.
  m_RenderDataValid = 0;
  return 0;
}

// Rebuilds the vertex array so that face i owns vertices 3i to 3i + 2. Two triangles sharing an
// edge go from 4 vertices to 6, and the second takes 3, 4 and 5. All index checks and allocations
// for the new arrays come first, so an error return up to that point leaves the mesh as it was.
long QnTriMesh::DissociateAllFaces() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  for (int i = 0; i < m_FaceCount; ++i)
    if (!FaceIndicesValid(m_Faces[i])) return E_INVALIDARG;
  const int count = 3 * m_FaceCount;
  QnVertex *vertices = static_cast<QnVertex *>(malloc(sizeof(QnVertex) * (size_t)count));
  // A null entry marks a channel without material or coordinates. The later loops skip it, and the
  // cleanup can pass it to free() without a test.
  QnUV *coords[QNMESH_MAXCHANNELS] = {};
  bool failed = vertices == nullptr;
  for (int c = 0; c < m_ChannelCount && !failed; ++c)
    if (m_Channels[c].material != nullptr && m_Channels[c].coordinates != nullptr)
      failed = (coords[c] = static_cast<QnUV *>(malloc(sizeof(QnUV) * (size_t)count))) == nullptr;
  if (failed) {
    free(vertices);
    for (QnUV *p : coords) free(p);
    return E_OUTOFMEMORY;
  }
  for (int i = 0; i < m_FaceCount; ++i) {
    QnFace &f = m_Faces[i];
    // The old indices are saved because the face is renumbered at the end of this same pass, while
    // the sources are still read from the old arrays.
    const int old[3] = {f.a, f.b, f.c};
    for (int k = 0; k < 3; ++k) {
      vertices[3 * i + k] = m_Vertices[old[k]];
      for (int c = 0; c < m_ChannelCount; ++c)
        if (coords[c] != nullptr) coords[c][3 * i + k] = m_Channels[c].coordinates[old[k]];
    }
    f.a = 3 * i;
    f.b = 3 * i + 1;
    f.c = 3 * i + 2;
  }
  free(m_Vertices);
  m_Vertices = vertices;
  for (int c = 0; c < m_ChannelCount; ++c)
    if (coords[c] != nullptr) {
      free(m_Channels[c].coordinates);
      m_Channels[c].coordinates = coords[c];
    }
  m_VertexCount = count;
  // The set-aside arrays keep the vertex count; their content is not rebuilt.
  ResizeSavedArrays(count);
  m_RenderDataValid = 0;
  return 0;
}

// Sorts the faces into one group per distinct material, in order of first use; faces without
// material form a group too. Each group gets its face numbers, a triangle list and an edge list,
// which DrawGroup and DrawChannels pass to Direct3D.
long QnTriMesh::CreateRenderGroups() {
  if (m_VertexCount == 0) return QNERR_MESH_NOVERTICES;
  if (m_FaceCount == 0) return QNERR_MESH_NOFACES;
  // The old groups go before the remaining checks, so any error below leaves the mesh with no
  // groups and with the valid flag cleared.
  FreeGroups();
  m_RenderDataValid = 0;
  // 16-bit lists: refuse what they cannot name instead of cutting it.
  if ((uint32_t)m_FaceCount > kMaxIndex + 1) return E_INVALIDARG;
  // The casts to 16 bits further down rely on this check. Face numbers fit as well: at most 65536
  // faces are accepted, so the highest number is 65535.
  for (int i = 0; i < m_FaceCount; ++i) {
    const QnFace &f = m_Faces[i];
    for (int32_t v : {f.a, f.b, f.c})
      if (v < 0 || (uint32_t)v > kMaxIndex) return E_INVALIDARG;
  }
  std::vector<QnRenderGroup> groups;
  bool failed = false;
  for (int i = 0; i < m_FaceCount && !failed; ++i) {
    QnMaterial *material = m_Faces[i].material;
    size_t g = 0;
    while (g < groups.size() && groups[g].material != material) ++g;
    if (g == groups.size()) {
      QnRenderGroup group;
      memset(&group, 0, sizeof(group));
      group.material = material;
      // The final size is not known yet, so the list has room for every face and is cut down after
      // sorting.
      group.faces = static_cast<uint16_t *>(malloc(sizeof(uint16_t) * (size_t)m_FaceCount));
      if (group.faces == nullptr) {
        failed = true;
        break;
      }
      groups.push_back(group);
    }
    groups[g].faces[groups[g].faceCount++] = (uint16_t)i;
  }
  m_Transparent = 0;
  for (QnRenderGroup &group : groups) {
    if (failed) break;
    if (group.material != nullptr && group.material->IsAlphaTransparent()) m_Transparent = 1;
    // If realloc fails the larger block is still valid and stays in use. The size is never zero,
    // because a group is created only for a face that is then put in it.
    uint16_t *shrunk =
        static_cast<uint16_t *>(realloc(group.faces, sizeof(uint16_t) * (size_t)group.faceCount));
    if (shrunk != nullptr) group.faces = shrunk;
    group.triangleIndexCount = 3 * group.faceCount;
    group.edgeIndexCount = 6 * group.faceCount;
    group.triangleIndices = CopyIndices(nullptr, group.triangleIndexCount);
    group.edgeIndices = CopyIndices(nullptr, group.edgeIndexCount);
    if (group.triangleIndices == nullptr || group.edgeIndices == nullptr) {
      failed = true;
      break;
    }
    // Face k of the group fills triangle entries 3k to 3k + 2 and edge entries 6k to 6k + 5, as
    // the pairs a-b, b-c and c-a. DrawGroup matches edge flag bits to these pairs, so their order
    // must not change.
    for (int k = 0; k < group.faceCount; ++k) {
      const QnFace &f = m_Faces[group.faces[k]];
      const uint16_t a = (uint16_t)f.a, b = (uint16_t)f.b, c = (uint16_t)f.c;
      uint16_t *t = group.triangleIndices + 3 * k;
      t[0] = a;
      t[1] = b;
      t[2] = c;
      uint16_t *e = group.edgeIndices + 6 * k;
      e[0] = a;
      e[1] = b;
      e[2] = b;
      e[3] = c;
      e[4] = c;
      e[5] = a;
    }
  }
  if (!failed) {
    m_Groups = static_cast<QnRenderGroup *>(malloc(sizeof(QnRenderGroup) * groups.size()));
    failed = m_Groups == nullptr;
  }
  if (failed) {
    // Groups the second loop did not reach still have the null index pointers from the memset, so
    // every group can be released the same way.
    for (QnRenderGroup &group : groups) {
      free(group.faces);
      free(group.triangleIndices);
      free(group.edgeIndices);
    }
    m_Groups = nullptr;
    return E_OUTOFMEMORY;
  }
  // This copies the structures, pointers included, so m_Groups now owns the lists. The vector
  // releases only its own storage, not the lists.
  memcpy(m_Groups, groups.data(), sizeof(QnRenderGroup) * groups.size());
  m_GroupCount = (int)groups.size();
  m_RenderDataValid = 1;
  return 0;
}

// Builds the groups when they are out of date; if that fails there are none and nothing is added.
// The return value is the length of the whole list, so it includes whatever the caller had already
// put there.
int QnTriMesh::GetMaterialList(QnObjectArray *list) {
  if (list == nullptr || m_FaceCount == 0) return 0;
  if (!m_RenderDataValid) CreateRenderGroups();
  for (int g = 0; g < m_GroupCount; ++g)
    if (m_Groups[g].material != nullptr) list->InsertRear(m_Groups[g].material);
  return list->GetCount();
}

// The group keeps its faces and only loses its material; RenderProc stops at such a group. The
// material pointers stored in the faces are not changed here.
long QnTriMesh::RemoveGroupsMaterial(QnMaterial *material) {
  if (material == nullptr) return E_INVALIDARG;
  long result = QNERR_MATERIAL_NOTFOUND;
  for (int g = 0; g < m_GroupCount; ++g)
    if (m_Groups[g].material == material) {
      m_Groups[g].material = nullptr;
      result = 0;
    }
  g_ObjectRegistry.RecordWarning(result, this);
  return result;
}

// ---- Drawing ----

long QnTriMesh::DrawGroup(int index, QnDevice *device, QnMoveable *moveable) {
  // Draws the group as points or solid triangles according to its material, then adds edge lines
  // if the material is wireframe or the mesh is selected. A selected solid mesh therefore gets
  // both. The material must already be current on the device, which RenderProc sees to.
  const QnRenderGroup &group = m_Groups[index];
  if (group.material == nullptr) return QNERR_MESH_NOMATERIAL;
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  D3DVERTEXTYPE type = m_LitMode != QNMESH_PRELIT ? D3DVT_VERTEX : D3DVT_LVERTEX;
  DWORD noClip = m_FullyOnScreen == 1 ? D3DDP_DONOTCLIP : 0u;
  int fill = group.material->GetFillMode();
  // Point mode sends the whole vertex array, not just the vertices this group uses.
  if (fill == D3DFILL_POINT)
    d3d->DrawPrimitive(D3DPT_POINTLIST, type, m_Vertices, (DWORD)m_VertexCount, noClip);
  else if (fill == D3DFILL_SOLID)
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, type, m_Vertices, (DWORD)m_VertexCount,
                              group.triangleIndices, (DWORD)group.triangleIndexCount, D3DDP_WAIT);
  if (fill != D3DFILL_WIREFRAME && m_Selected == 0) return 0;
  // Edges of a two-sided material are all candidates; otherwise only faces turned towards the
  // camera contribute lines.
  bool allSeen = group.material->GetTwoSided() != 0;
  QnVector eye;
  QnSceneManager *scene = device->GetCurrentScene();
  QnMoveable *camera = scene != nullptr ? scene->GetCamera() : nullptr;
  // The position is requested relative to the moveable, because the vertices and normals it is
  // compared with are in the mesh's own space.
  if (!allSeen && camera != nullptr) camera->GetPosition(eye, moveable);
  std::vector<uint16_t> lines;
  lines.reserve((size_t)group.edgeIndexCount);
  for (int k = 0; k < group.faceCount; ++k) {
    const QnFace &f = m_Faces[group.faces[k]];
    if (!allSeen) {
      const QnVertex &a = m_Vertices[f.a], &b = m_Vertices[f.b], &c = m_Vertices[f.c];
      QnVector toEye(eye.x - (a.x + b.x + c.x) / 3, eye.y - (a.y + b.y + c.y) / 3,
                     eye.z - (a.z + b.z + c.z) / 3);
      // A positive dot product means the face looks at the eye. For a face centred on the origin
      // with normal (0,0,1), an eye at (0,0,5) gives 5 and is kept, while (0,0,-5) gives -5 and is
      // skipped, as is a face seen exactly edge-on.
      if (toEye.x * f.nx + toEye.y * f.ny + toEye.z * f.nz <= 0.0f) continue;
    }
    const uint16_t *e = group.edgeIndices + 6 * k;
    // Bit 0 stands for edge a-b, bit 1 for b-c and bit 2 for c-a. Flags of 5 add the first and the
    // last.
    for (int j = 0; j < 3; ++j)
      if (f.edgeFlags & (1u << j)) {
        lines.push_back(e[2 * j]);
        lines.push_back(e[2 * j + 1]);
      }
  }
  if (!lines.empty())
    d3d->DrawIndexedPrimitive(D3DPT_LINELIST, type, m_Vertices, (DWORD)m_VertexCount, lines.data(),
                              (DWORD)lines.size(), noClip);
  return 0;
}

// Draws the mesh again for each active channel, with the channel's coordinates written over u and
// v in the vertices themselves. RenderProc calls it after the groups, since it needs their index
// lists and the depth values they left.
void QnTriMesh::DrawChannels(QnDevice *device) {
  bool any = false;
  for (int c = 0; c < m_ChannelCount; ++c) any |= m_Channels[c].active != 0;
  if (!any || m_VertexCount == 0) return;
  std::vector<QnUV> saved((size_t)m_VertexCount);
  for (int i = 0; i < m_VertexCount; ++i) saved[(size_t)i] = QnUV{m_Vertices[i].u, m_Vertices[i].v};
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  D3DVERTEXTYPE type = m_LitMode != QNMESH_PRELIT ? D3DVT_VERTEX : D3DVT_LVERTEX;
  DWORD flags = D3DDP_WAIT | D3DDP_DONOTUPDATEEXTENTS | (m_FullyOnScreen == 1 ? D3DDP_DONOTCLIP : 0u);
  bool stop = false;
  for (int c = 0; c < m_ChannelCount && !stop; ++c) {
    const QnChannel &ch = m_Channels[c];
    if (ch.material == nullptr || ch.active == 0) continue;
    // Leaving the loop rather than the method matters here: the coordinates and render states
    // below still have to be restored.
    if (ch.coordinates == nullptr) {
      g_ObjectRegistry.RecordError(QNERR_CHANNEL_NOTFOUND, this);
      break;
    }
    ch.material->SetAsCurrent(device, nullptr);
    for (int i = 0; i < m_VertexCount; ++i) {
      m_Vertices[i].u = ch.coordinates[i].u;
      m_Vertices[i].v = ch.coordinates[i].v;
    }
    // These come after SetAsCurrent so that the channel's blending is what applies. Testing for
    // equal depth with depth writes off confines the layer to surfaces already drawn.
    device->SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    device->SetState(D3DRENDERSTATE_SRCBLEND, (DWORD)ch.sourceBlend);
    device->SetState(D3DRENDERSTATE_DESTBLEND, (DWORD)ch.destBlend);
    device->SetState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    device->SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_EQUAL);
    device->SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_DECAL);
    // Only the index lists of the groups are used; the channel's material covers all of them.
    for (int g = 0; g < m_GroupCount; ++g) {
      const QnRenderGroup &group = m_Groups[g];
      if (d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, type, m_Vertices, (DWORD)m_VertexCount,
                                    group.triangleIndices, (DWORD)group.triangleIndexCount,
                                    flags) != D3D_OK) {
        g_ObjectRegistry.RecordError(QNERR_CALLBACK_FAILED, this);
        stop = true;
        break;
      }
    }
  }
  for (int i = 0; i < m_VertexCount; ++i) {
    m_Vertices[i].u = saved[(size_t)i].u;
    m_Vertices[i].v = saved[(size_t)i].v;
  }
  // The states are set to fixed values, not to those found on entry, so a caller with other
  // settings must set them again.
  device->SetState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  device->SetState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  device->SetState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
  device->SetState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  device->SetState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
  device->SetState(D3DRENDERSTATE_TEXTUREMAPBLEND, D3DTBLEND_MODULATE);
}

// The render callback of the triangle mesh. It skips a mesh outside the view, sets texture
// wrapping, brings the groups up to date, draws them in two passes and finishes with the channels.
void QnTriMesh::RenderProc(QnDevice *device, QnMoveable *moveable, QnMesh *mesh, void *) {
  if (device == nullptr || device->GetD3DDevice() == nullptr || mesh == nullptr) return;
  QnTriMesh *self = static_cast<QnTriMesh *>(mesh);
  if (!self->IsInViewFrustrum(device, moveable)) {
    g_ObjectRegistry.RecordWarning(QNERR_MESH_OUTOFFRUSTUM, nullptr);
    return;
  }
  device->SetState(D3DRENDERSTATE_WRAPU, (DWORD)(self->m_WrapMode & 1));
  device->SetState(D3DRENDERSTATE_WRAPV, (DWORD)(self->m_WrapMode & 2));
  if (!self->m_RenderDataValid && self->CreateRenderGroups() != 0) return;
  // Opaque groups first, then translucent ones; a group without material ends the mesh.
  for (int pass = 0; pass < 2; ++pass) {
    for (int g = 0; g < self->m_GroupCount; ++g) {
      QnMaterial *material = self->m_Groups[g].material;
      if (material == nullptr) {
        g_ObjectRegistry.RecordError(QNERR_MESH_NOMATERIAL, self);
        return;
      }
      bool translucent = DiffuseAlpha(material) < 1.0f;
      // Pass 0 takes materials with a diffuse alpha of 1 or more and pass 1 the rest: alpha 0.5 is
      // skipped in pass 0 and drawn in pass 1, over the opaque groups.
      if (translucent != (pass == 1)) continue;
      material->SetAsCurrent(device, nullptr);
      self->DrawGroup(g, device, moveable);
    }
  }
  self->DrawChannels(device);
  // Selection lasts for one completed drawing; the earlier returns leave it set.
  self->m_Selected = 0;
}

// ---- Copies and removal ----

long QnTriMesh::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_TRIMESH, QuonCopyOf<QuonCreateTriMesh>, place, name, scene,
                             [&] { return QnMesh::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnTriMesh *copy = static_cast<QnTriMesh *>(*place);
  // Any groups the copy already has are released first, because the pointer to them is overwritten
  // below.
  copy->FreeGroups();
  bool failed = false;
  if (m_GroupCount > 0) {
    copy->m_Groups = static_cast<QnRenderGroup *>(calloc((size_t)m_GroupCount, sizeof(QnRenderGroup)));
    failed = copy->m_Groups == nullptr;
    for (int g = 0; g < m_GroupCount && !failed; ++g) {
      const QnRenderGroup &from = m_Groups[g];
      QnRenderGroup &to = copy->m_Groups[g];
      // The count is raised before the lists are copied, so that FreeGroups would also reach a
      // group that is only partly filled.
      copy->m_GroupCount = g + 1;
      // This brings over the source's list pointers as well. All three are replaced at once, or
      // both meshes would free the same blocks; the material pointer stays shared.
      to = from;
      to.faces = CopyIndices(from.faces, from.faceCount);
      to.triangleIndices = CopyIndices(from.triangleIndices, from.triangleIndexCount);
      to.edgeIndices = CopyIndices(from.edgeIndices, from.edgeIndexCount);
      // CopyIndices also returns null for an empty list, so null counts as a failure only when
      // there was something to copy.
      failed = (from.faceCount > 0 && to.faces == nullptr) ||
               (from.triangleIndexCount > 0 && to.triangleIndices == nullptr) ||
               (from.edgeIndexCount > 0 && to.edgeIndices == nullptr);
    }
  }
  if (failed) {
    QuonDeleteObject(copy);
    *place = nullptr;
    g_ObjectRegistry.RecordError(E_OUTOFMEMORY, this);
    return E_OUTOFMEMORY;
  }
  // If the source's groups were out of date the copied ones are too, and the copy rebuilds them
  // when it is next drawn.
  copy->m_RenderDataValid = m_RenderDataValid;
  g_ObjectRegistry.RecordError(0, this);
  return 0;
}

long QnTriMesh::NotifyRemoval(QnObject *removed) {
  long result = QnMesh::NotifyRemoval(removed);
  if (removed == nullptr) return result;
  // The base class has handled its own references by now; the groups hold separate material
  // pointers that must be cleared as well.
  if (removed->GetClassID() == QNCID_MATERIAL && m_GroupCount > 0)
    RemoveGroupsMaterial(static_cast<QnMaterial *>(removed));
  return NotifyMeshUsers(this, removed, result);
}

// ---- Scene-file record ----

unsigned char *QnTriMesh::SaveToBuffer(unsigned *size) {
  // The size is zero on every failure. On success the caller owns the returned block, which comes
  // from malloc.
  if (size != nullptr) *size = 0;
  const int V = m_VertexCount, F = m_FaceCount, K = m_ChannelCount;
  const int N = m_SavedNormals != nullptr ? m_SavedNormalCount : 0;
  const int C = m_SavedColors != nullptr ? m_SavedColorCount : 0;
  // The 48 is the 44-byte header plus the closing zero word, and each channel has at least its
  // 4-byte flag. Three vertices and one face without channels or saved arrays take 48 + 96 + 36 =
  // 180 bytes. The sum is done in 64 bits so that it cannot wrap before the limit check.
  uint64_t total = 48ull + 32ull * V + 12ull * N + 4ull * C + (uint64_t)kFaceRecord * F + 4ull * K;
  for (int c = 0; c < K; ++c)
    if (m_Channels[c].coordinates != nullptr && m_Channels[c].material != nullptr)
      total += 8ull * V + 20;
  if (total > 0x7FFFFFFFull) return nullptr;
  unsigned char *buffer = static_cast<unsigned char *>(malloc((size_t)total));
  if (buffer == nullptr) return nullptr;
  QnRecordWriter w{buffer, (size_t)total, 0};
  w.U32((uint32_t)total);
  w.U32((uint32_t)m_Transparent);
  w.U32((uint32_t)m_LitMode);
  w.U32((uint32_t)m_WrapMode);
  // The colour count is written before the normal count, although the normals themselves come
  // before the colours. The loader reads the counts in this same order.
  for (int n : {V, F, K, C, N}) w.U32((uint32_t)n);
  // This is the global material slot; zero makes the loader set none, as each face carries its own
  // material ID.
  w.U32(0);
  w.U32((uint32_t)GetID());
  for (int i = 0; i < V; ++i) {
    const QnVertex &v = m_Vertices[i];
    // The three lit-mode words go as stored, whichever layout they hold.
    uint32_t words[8];
    memcpy(words, &v, sizeof(words));
    for (uint32_t word : words) w.U32(word);
  }
  for (int i = 0; i < N; ++i) {
    w.F32(m_SavedNormals[i].x);
    w.F32(m_SavedNormals[i].y);
    w.F32(m_SavedNormals[i].z);
  }
  for (int i = 0; i < C; ++i) w.U32(m_SavedColors[i]);
  for (int i = 0; i < F; ++i) {
    const QnFace &f = m_Faces[i];
    for (int32_t idx : {f.a, f.b, f.c, f.d}) w.U32((uint32_t)idx);
    w.U32(f.edgeFlags);
    w.F32(f.nx);
    w.F32(f.ny);
    w.F32(f.nz);
    w.U32(f.material != nullptr ? (uint32_t)f.material->GetID() : 0u);
  }
  for (int c = 0; c < K; ++c) {
    const QnChannel &ch = m_Channels[c];
    bool full = ch.coordinates != nullptr && ch.material != nullptr;
    // A channel lacking coordinates or a material is saved as the flag 0 alone, which keeps the
    // numbers of the channels after it.
    w.U32(full ? 1u : 0u);
    if (!full) continue;
    for (int i = 0; i < V; ++i) {
      w.F32(ch.coordinates[i].u);
      w.F32(ch.coordinates[i].v);
    }
    w.U32((uint32_t)ch.material->GetID());
    w.U32((uint32_t)ch.sourceBlend);
    w.U32((uint32_t)ch.destBlend);
    w.U32((uint32_t)ch.active);
    w.U32(ch.owner != nullptr ? (uint32_t)ch.owner->GetID() : 0u);
  }
  w.U32(0);
  if (size != nullptr) *size = (unsigned)total;
  return buffer;
}

// Works in two stages. The first checks lengths, counts, channel flags and face indices without
// touching the mesh, so a malformed record leaves it unchanged; the second empties the mesh and
// reads the data in.
long QnTriMesh::LoadFromBuffer(const unsigned char *record, unsigned size) {
  if (record == nullptr) return E_INVALIDARG;
  QnRecordReader r{record, size, 0, false};
  const uint32_t total = r.U32();
  if (r.failed || total > size || total < 48) return QNERR_FILE_LOAD_FAILED;
  // The buffer may be longer than the record, so reading is limited to the record's own length.
  r.size = total;
  const uint32_t transparent = r.U32(), litMode = r.U32(), wrapMode = r.U32();
  const uint32_t V = r.U32(), F = r.U32(), K = r.U32(), C = r.U32(), N = r.U32();
  const uint32_t globalID = r.U32(), savedID = r.U32();
  if (K > QNMESH_MAXCHANNELS) return QNERR_FILE_LOAD_FAILED;
  // Every count must fit in what the length word covers before anything is allocated.
  uint64_t fixed = 48ull + 32ull * V + 12ull * N + 4ull * C + (uint64_t)kFaceRecord * F + 4ull * K;
  if (fixed > total) return QNERR_FILE_LOAD_FAILED;
  // These three calls only move the read position past the arrays; the data is read after the
  // checks.
  const unsigned char *vertexBytes = r.Bytes(32ull * V);
  const unsigned char *normalBytes = r.Bytes(12ull * N);
  const unsigned char *colorBytes = r.Bytes(4ull * C);
  (void)vertexBytes;
  (void)normalBytes;
  (void)colorBytes;
  const size_t facesAt = r.pos;
  r.pos += (size_t)kFaceRecord * F;
  // Walk the channels to check the length before reading anything into the mesh.
  size_t channelsAt = r.pos;
  uint64_t expected = fixed;
  for (uint32_t c = 0; c < K && !r.failed; ++c) {
    uint32_t flag = r.U32();
    if (flag == 1) {
      // A filled channel has 8 bytes per vertex and five more words, so with 3 vertices it adds 24
      // + 20 = 44.
      expected += 8ull * V + 20;
      if (expected > total || !r.Bytes(8ull * V + 20)) return QNERR_FILE_LOAD_FAILED;
    } else if (flag != 0) {
      return QNERR_FILE_LOAD_FAILED;
    }
  }
  // The length must match exactly, not just suffice. The closing word is part of the sum but is
  // not read.
  if (r.failed || expected != total) return QNERR_FILE_LOAD_FAILED;
  // Faces must name vertices of the record.
  QnRecordReader faces{record, total, facesAt, false};
  for (uint32_t i = 0; i < F; ++i) {
    for (int k = 0; k < 4; ++k) {
      uint32_t idx = faces.U32();
      // A triangle mesh uses three indices, so the fourth is read to keep the position but not
      // checked.
      if (k < m_IndicesPerFace && idx >= V) return QNERR_FILE_LOAD_FAILED;
    }
    // Steps over the edge flags, normal and material ID: 4 + 12 + 4 bytes.
    faces.pos += 20;
  }

  // The record is sound: the mesh takes it.
  if (SetVertexCount(0) != 0 || SetFaceCount(0) != 0) return E_OUTOFMEMORY;
  free(m_SavedNormals);
  free(m_SavedColors);
  m_SavedNormals = nullptr;
  m_SavedColors = nullptr;
  m_SavedNormalCount = m_SavedColorCount = 0;
  ClearChannels();
  m_Transparent = (int)transparent;
  m_LitMode = litMode != 0 ? QNMESH_LIT : QNMESH_PRELIT;
  m_WrapMode = (_QNTEXTURE_WRAPMODE)(wrapMode & 3);
  g_ObjectRegistry.SetRemappedID(this, (int)savedID);
  if (SetVertexCount((int)V) != 0 || SetFaceCount((int)F) != 0) {
    SetVertexCount(0);
    SetFaceCount(0);
    return E_OUTOFMEMORY;
  }
  // Back to the first vertex, this time to store what the first stage only measured.
  r.pos = kHeaderSize;
  for (uint32_t i = 0; i < V; ++i) {
    uint32_t words[8];
    for (uint32_t &word : words) word = r.U32();
    memcpy(&m_Vertices[i], words, sizeof(words));
  }
  // Set-aside arrays are kept one entry per vertex.
  if (N > 0 && V > 0) m_SavedNormals = static_cast<QnVector *>(calloc(V, sizeof(QnVector)));
  // All N entries are read even when they cannot be stored, or the colours and faces after them
  // would be read from the wrong place. With 4 vertices and 6 normals the last two are dropped;
  // with fewer normals than vertices the rest stay zero from calloc.
  for (uint32_t i = 0; i < N; ++i) {
    QnVector n;
    n.x = r.F32();
    n.y = r.F32();
    n.z = r.F32();
    if (m_SavedNormals != nullptr && i < V) m_SavedNormals[i] = n;
  }
  if (m_SavedNormals != nullptr) m_SavedNormalCount = (int)V;
  if (C > 0 && V > 0) m_SavedColors = static_cast<uint32_t *>(calloc(V, sizeof(uint32_t)));
  for (uint32_t i = 0; i < C; ++i) {
    uint32_t color = r.U32();
    if (m_SavedColors != nullptr && i < V) m_SavedColors[i] = color;
  }
  if (m_SavedColors != nullptr) m_SavedColorCount = (int)V;
  for (uint32_t i = 0; i < F; ++i) {
    QnFace &f = m_Faces[i];
    f.a = (int32_t)r.U32();
    f.b = (int32_t)r.U32();
    f.c = (int32_t)r.U32();
    f.d = (int32_t)r.U32();
    f.edgeFlags = r.U32();
    f.nx = r.F32();
    f.ny = r.F32();
    f.nz = r.F32();
    f.material = nullptr;
    // Materials are found through the registry's ID mapping, so they must be registered before the
    // mesh is loaded. An ID that leads to nothing, or to an object of another class, leaves the
    // face without material.
    QnObject *m = g_ObjectRegistry.GetRemappedObject((int)r.U32());
    if (m != nullptr && m->GetClassID() == QNCID_MATERIAL)
      SetFaceMaterial((int)i, static_cast<QnMaterial *>(m));
  }
  if (globalID != 0) {
    QnObject *m = g_ObjectRegistry.GetRemappedObject((int)globalID);
    if (m != nullptr && m->GetClassID() == QNCID_MATERIAL)
      SetGlobalMaterial(static_cast<QnMaterial *>(m));
  }
  r.pos = channelsAt;
  for (uint32_t c = 0; c < K; ++c) {
    QnChannel &ch = m_Channels[c];
    ch = QnChannel{};
    // The count grows before the channel is filled, so that channel c already exists when
    // SetChannelMaterial is called for it.
    m_ChannelCount = (int)c + 1;
    if (r.U32() != 1) continue;
    ch.coordinates = V > 0 ? static_cast<QnUV *>(malloc(sizeof(QnUV) * V)) : nullptr;
    // The pairs are read even if the allocation failed, to keep the position right for the words
    // that follow.
    for (uint32_t i = 0; i < V; ++i) {
      float u = r.F32(), v = r.F32();
      if (ch.coordinates != nullptr) ch.coordinates[i] = QnUV{u, v};
    }
    QnObject *m = g_ObjectRegistry.GetRemappedObject((int)r.U32());
    ch.sourceBlend = (int)r.U32();
    ch.destBlend = (int)r.U32();
    ch.active = (int)r.U32();
    ch.owner = g_ObjectRegistry.GetRemappedObject((int)r.U32());
    if (m != nullptr && m->GetClassID() == QNCID_MATERIAL)
      SetChannelMaterial((int)c, static_cast<QnMaterial *>(m));
  }
  ClearFlags();
  return 0;
}

// ---- Quad mesh ----

QnQuadMesh::QnQuadMesh() : QnMesh() {
  SetClassID(QNCID_QUADMESH);
  // Faces use all four indices here. No render callback is set in this constructor, unlike in the
  // triangle mesh.
  m_IndicesPerFace = 4;
}

QnQuadMesh::QnQuadMesh(const char *name) : QnMesh(name) {
  SetClassID(QNCID_QUADMESH);
  m_IndicesPerFace = 4;
}

long QnQuadMesh::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  if (place == nullptr || name == nullptr) return E_INVALIDARG;
  *place = QuonCreateQuadMesh(scene, name);
  if (*place == nullptr) return E_OUTOFMEMORY;
  long result = QnMesh::CreateCopy(place, name, scene);
  // Only a lack of memory is passed on; any other result of the base copy is returned as 0.
  return result == E_OUTOFMEMORY ? E_OUTOFMEMORY : 0;
}

// There are no render groups to clear here, so the base step and the shared one are enough.
long QnQuadMesh::NotifyRemoval(QnObject *removed) {
  long result = QnMesh::NotifyRemoval(removed);
  if (removed == nullptr) return result;
  return NotifyMeshUsers(this, removed, result);
}
