// QnLineMesh: lines and their checks, vertex colouring, the pick geometry built at every
// drawing, the drawing routine, copies and removal notices; and the mesh ray test.
#include "QnLineMesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "QnDevice.h"
#include "QnMaterial.h"
#include "QnMoveable.h"
#include "QnObjectRegistry.h"
#include "QnPickingInternal.h"
#include "QnSceneManager.h"
#include "QuonErrors.h"
#include "QuonFunctions.h"
#include "QuonInternal.h"
#include "QuonRay.h"
#include "windows.h"

namespace {
// How far along the side direction the screen width of the pick quads is measured.
const float kProbe = 100.0f;

QnVector Sub(const QnVector &a, const QnVector &b) { return QnVector(a.x - b.x, a.y - b.y, a.z - b.z); }

// A negative k goes to the other side of p, which is how the pick quads get their far edge.
QnVector Along(const QnVector &p, const QnVector &s, float k) {
  return QnVector(p.x + k * s.x, p.y + k * s.y, p.z + k * s.z);
}

// Turns a colour part of 0 to 1 into a byte, cutting the fraction: 0.5 gives 127.5 and so 127.
uint32_t Channel(float value) {
  float scaled = value * 255.0f;
  // Written as a negated test so that NaN ends here as 0 too, and never reaches the cast to an
  // integer.
  if (!(scaled > 0.0f)) return 0;
  if (scaled >= 255.0f) return 255;
  return (uint32_t)scaled;
}

// The camera-frame length that spans width pixels at a line end: kProbe units measured on the
// screen as |dx| + |dy|. An end seen edge-on (no screen distance) gets no width.
float EndWidth(const D3DTLVERTEX &probe, const D3DTLVERTEX &end, int width) {
  // The sum of both axes is at least the true distance, so slanted lines get somewhat narrower
  // quads: a probe 30 and 40 pixels away counts as 70, not 50.
  float distance = std::fabs(probe.sx - end.sx) + std::fabs(probe.sy - end.sy);
  // Also stops NaN and infinite screen positions, which would otherwise spread into the pick
  // vertices.
  if (!(distance > 0.0f) || !std::isfinite(distance)) return 0.0f;
  // If the 100 probe units cover 50 pixels and width is 10, the result is 100 * 10 / 50 = 20
  // units.
  return kProbe * (float)width / distance;
}
}  // namespace

QnLineMesh::QnLineMesh() : QnMesh() { InitLineMesh(); }

QnLineMesh::QnLineMesh(const char *name) : QnMesh(name) { InitLineMesh(); }

// Shared by both constructors. It overwrites the pointers without freeing anything, so it must run
// on a new object only.
void QnLineMesh::InitLineMesh() {
  m_LineCount = 0;
  m_Lines = nullptr;
  m_LinesMaterial = nullptr;
  m_PickVertices = nullptr;
  m_PickFaces = nullptr;
  // Measured in pixels from the line to one edge; the quad reaches this far on both sides.
  m_PickWidth = 10;
  m_LinesUpToDate = 0;
  m_PickLineCount = 0;
  // The lines are drawn as vertices that already carry their colour, which UpdateLineMesh writes
  // into them.
  m_LitMode = QNMESH_PRELIT;
  SetDefaultRenderCallBack();
  SetClassID(QNCID_LINEMESH);
}

QnLineMesh::~QnLineMesh() {
  free(m_Lines);
  m_Lines = nullptr;
  m_LineCount = 0;
  RemoveLinesMaterial();
  FreePickGeometry();
}

// The count is cleared together with the pointers, because the ray test derives its face and
// vertex counts from it.
void QnLineMesh::FreePickGeometry() {
  free(m_PickVertices);
  free(m_PickFaces);
  m_PickVertices = nullptr;
  m_PickFaces = nullptr;
  m_PickLineCount = 0;
}

int QnLineMesh::GetObjectSize() {
  // A line is two 16-bit ends, hence 4 bytes each.
  return QnMesh::GetObjectSize() + (int)(sizeof(QnLineMesh) - sizeof(QnMesh)) +
         4 * m_LineCount;
}

// RenderProc casts the mesh it is given to QnLineMesh, so this callback belongs on line meshes
// alone.
void QnLineMesh::SetDefaultRenderCallBack() { SetRenderCallBack(RenderProc, nullptr); }

// ---- Lines ----

long QnLineMesh::SetLineCount(int n) {
  if (n > QNLINEMESH_MAXLINES) return QNERR_LINEMESH_TOOMANYLINES;
  if (n < 0) return E_INVALIDARG;
  // The new array is complete before the old one is freed, so a failed allocation leaves the lines
  // and their count as they were. A count of 0 just frees them.
  QnLine *lines = nullptr;
  if (n > 0) {
    lines = static_cast<QnLine *>(calloc((size_t)n, sizeof(QnLine)));
    if (lines == nullptr) return E_OUTOFMEMORY;
    int keep = m_LineCount < n ? m_LineCount : n;
    if (keep > 0) memcpy(lines, m_Lines, sizeof(QnLine) * (size_t)keep);
  }
  free(m_Lines);
  m_Lines = lines;
  m_LineCount = n;
  m_LinesUpToDate = 0;
  return 0;
}

// Needs SetLineCount and the vertices first, since both ends are checked against the vertices
// present now.
long QnLineMesh::SetLine(int n, int a, int b) {
  if (m_LineCount == 0) return QNERR_LINEMESH_NOLINES;
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  if (n > QNLINEMESH_MAXLINES) return QNERR_LINEMESH_TOOMANYLINES;
  if (!IndexInRange(a) || !IndexInRange(b) || n < 0 || n >= m_LineCount) return E_INVALIDARG;
  // A 16-bit line cannot name a vertex beyond 65535.
  if (a > 0xFFFF || b > 0xFFFF) return E_INVALIDARG;
  m_Lines[n].a = (uint16_t)a;
  m_Lines[n].b = (uint16_t)b;
  // Makes the next UpdateLineMesh check the lines and colour the vertices again.
  m_LinesUpToDate = 0;
  return 0;
}

long QnLineMesh::SetLines(int first, int n, const uint32_t *lines) {
  if (m_LineCount == 0) return QNERR_LINEMESH_NOLINES;
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  // Comparing n with the room left avoids the sum first + n, which could overflow. A first beyond
  // the count makes the room negative, so even n = 0 is refused.
  if (first < 0 || n < 0 || n > m_LineCount - first || (n > 0 && lines == nullptr))
    return E_INVALIDARG;
  for (int k = 0; k < n; ++k) {
    // The low half of a word is end a and the high half end b: 0x00020001 is a line from vertex 1
    // to vertex 2. The ends are not compared with the vertex count here; CheckLines drops the bad
    // ones at the next update.
    m_Lines[first + k].a = (uint16_t)(lines[k] & 0xFFFFu);
    m_Lines[first + k].b = (uint16_t)(lines[k] >> 16);
  }
  m_LinesUpToDate = 0;
  return 0;
}

long QnLineMesh::CreateLineStrip(int first, int n, int v) {
  if (m_LineCount == 0) return QNERR_LINEMESH_NOLINES;
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  if (first < 0 || n < 0 || n > m_LineCount - first || !IndexInRange(v)) return E_INVALIDARG;
  // The strip's last end must still fit a 16-bit index.
  if (v + n > 0xFFFF) return E_INVALIDARG;
  // The n lines join n + 1 consecutive vertices: n = 3 and v = 4 give 4-5, 5-6 and 6-7. Just the
  // start vertex was checked above, so lines running past the last vertex are left for CheckLines
  // to drop.
  for (int k = 0; k < n; ++k) {
    m_Lines[first + k].a = (uint16_t)(v + k);
    m_Lines[first + k].b = (uint16_t)(v + k + 1);
  }
  m_LinesUpToDate = 0;
  return 0;
}

// Changes nothing, so drawing can use it to decide whether a filtered list is needed. Without
// lines it is true.
bool QnLineMesh::LinesInRange() const {
  for (int k = 0; k < m_LineCount; ++k)
    if (m_Lines[k].a >= m_VertexCount || m_Lines[k].b >= m_VertexCount) return false;
  return true;
}

// Removes lines that name a missing vertex. Later lines move down, so line numbers held elsewhere
// may no longer match.
long QnLineMesh::CheckLines() {
  if (m_LineCount == 0) return QNERR_LINEMESH_NOLINES;
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  int kept = 0;
  for (int k = 0; k < m_LineCount; ++k)
    if (m_Lines[k].a < m_VertexCount && m_Lines[k].b < m_VertexCount) m_Lines[kept++] = m_Lines[k];
  if (kept != m_LineCount) {
    // Shrinking keeps the first lines, which now are the valid ones.
    long result = SetLineCount(kept);
    if (result != 0) {
      // No smaller array: the lines stay in place and the count drops.
      m_LineCount = kept;
      m_LinesUpToDate = 0;
    }
  }
  return 0;
}

long QnLineMesh::SortLines() {
  if (m_LineCount == 0) return QNERR_LINEMESH_NOLINES;
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  return 0;
}

long QnLineMesh::UpdateLineMesh() {
  if (m_VertexCount == 0) return QNERR_LINEMESH_NOVERTICES;
  // The flag makes repeated calls cheap: checking and colouring happen only after a change that
  // cleared it.
  if (!m_LinesUpToDate) {
    // Must come before the flag is set below, because dropping lines clears it again.
    if (m_LineCount > 0) CheckLines();
    // With a lines material, its diffuse colour replaces the colour of all vertices; without one
    // they keep their own.
    if (m_LinesMaterial != nullptr) {
      QnColor c;
      m_LinesMaterial->GetDiffuse(&c);
      // Packed as alpha, red, green, blue from the top byte down: opaque half red becomes
      // 0xFF7F0000.
      uint32_t color = Channel(c.a) << 24 | Channel(c.r) << 16 | Channel(c.g) << 8 | Channel(c.b);
      for (int i = 0; i < m_VertexCount; ++i) m_Vertices[i].diffuse = color;
    }
    m_LinesUpToDate = 1;
  }
  return 0;
}

// ---- Lines material ----

long QnLineMesh::SetLinesMaterial(QnMaterial *material) {
  if (material == nullptr) return RemoveLinesMaterial();
  QnMaterial *previous = m_LinesMaterial;
  // The new reference is taken before the old one is given back, so setting the same material
  // again cannot release its last reference.
  material->AddRef();
  if (previous != nullptr) previous->Release();
  m_LinesMaterial = material;
  return 0;
}

long QnLineMesh::RemoveLinesMaterial() {
  QnMaterial *material = m_LinesMaterial;
  // Cleared before Release, so that a removal notice arriving during it finds no material here and
  // does not release twice.
  m_LinesMaterial = nullptr;
  if (material != nullptr) material->Release();
  return 0;
}

// ---- Pick geometry ----

long QnLineMesh::CalculateScreenCoordinates(QnDevice *device, QnMoveable *moveable) {
  // Each line becomes a flat quad facing the camera, about the same width in pixels at both ends.
  // The vertices go to the camera's frame, the widths are measured on the screen, and the corners
  // come back to the moveable's frame for the ray test.
  QnSceneManager *scene = device != nullptr ? device->GetCurrentScene() : nullptr;
  QnMoveable *camera = scene != nullptr ? scene->GetCamera() : nullptr;
  if (camera == nullptr || moveable == nullptr) return QNERR_MESH_OUTOFFRUSTUM;
  // Leaving here keeps the pick geometry of the last pass that got through.
  if (!IsInViewFrustrum(device, moveable)) {
    g_ObjectRegistry.RecordWarning(QNERR_MESH_OUTOFFRUSTUM, this);
    return QNERR_MESH_OUTOFFRUSTUM;
  }
  if (!m_LinesUpToDate) UpdateLineMesh();
  // The vertex count may have shrunk since the lines were last checked.
  if (!LinesInRange()) CheckLines();
  IDirect3DDevice2 *d3d = device->GetD3DDevice();
  IDirect3DViewport2 *viewport = device->GetViewport();
  if (d3d == nullptr || viewport == nullptr) return QNERR_NODEVICE;

  // Read after the checks above, which can lower the line count; the arrays and loops below all
  // rely on this value.
  int lines = m_LineCount;
  QnVertex *vertices = nullptr;
  QnFace *faces = nullptr;
  if (lines > 0) {
    vertices = static_cast<QnVertex *>(calloc((size_t)lines * 4, sizeof(QnVertex)));
    faces = static_cast<QnFace *>(calloc((size_t)lines * 2, sizeof(QnFace)));
  }
  std::vector<QnVector> points;
  bool allocated = lines == 0 || (vertices != nullptr && faces != nullptr);
  if (allocated) {
    points.resize((size_t)m_VertexCount);
  }
  if (!allocated) {
    free(vertices);
    free(faces);
    return E_OUTOFMEMORY;
  }
  // The old geometry goes only once both new arrays exist, so running out of memory leaves it
  // usable.
  FreePickGeometry();
  m_PickVertices = vertices;
  m_PickFaces = faces;
  m_PickLineCount = lines;
  // Vertices are converted once here, however many lines share them.
  for (int i = 0; i < m_VertexCount; ++i) {
    QnVector p(m_Vertices[i].x, m_Vertices[i].y, m_Vertices[i].z);
    camera->InverseTransform(&points[(size_t)i], &p, moveable);
  }

  // Camera-frame points go to the screen through the camera's world matrix.
  QnMatrix cameraWorld;
  camera->GetWorldMatrix(cameraWorld);
  d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&cameraWorld));
  for (int k = 0; k < lines; ++k) {
    const QnVector &p = points[m_Lines[k].a];
    const QnVector &q = points[m_Lines[k].b];
    // The line's direction turned a quarter in the camera's x-y plane. From (0,0) to (3,4) it is
    // (4,-3), of length 5, so s becomes (0.8,-0.6).
    QnVector s(q.y - p.y, -(q.x - p.x), 0.0f);
    float length = std::sqrt(s.SquareMagnitude());
    // A line with equal ends, or one running straight along the depth axis, keeps a zero s. Its
    // probes then fall on its ends, EndWidth gives 0 and the quad has no area.
    if (length != 0.0f) s = QnVector(s.x / length, s.y / length, 0.0f);

    D3DLVERTEX in[4];
    memset(in, 0, sizeof(in));
    // Probe and end alternate, so results 0 and 1 measure end p, and 2 and 3 measure end q.
    const QnVector probes[4] = {Along(p, s, kProbe), p, Along(q, s, kProbe), q};
    for (int i = 0; i < 4; ++i) {
      in[i].x = probes[i].x;
      in[i].y = probes[i].y;
      in[i].z = probes[i].z;
    }
    D3DTLVERTEX out[4];
    // If the transform writes nothing, the zeros make probe and end coincide, which gives a width
    // of 0.
    memset(out, 0, sizeof(out));
    D3DTRANSFORMDATA data;
    memset(&data, 0, sizeof(data));
    data.dwSize = (DWORD)sizeof(data);
    data.lpIn = in;
    data.dwInSize = (DWORD)sizeof(D3DLVERTEX);
    data.lpOut = out;
    data.dwOutSize = (DWORD)sizeof(D3DTLVERTEX);
    DWORD offscreen = 0;
    viewport->TransformVertices(4, &data, D3DTRANSFORM_UNCLIPPED, &offscreen);
    // The ends are measured separately because perspective makes the farther one need more units
    // for the same pixels.
    float dP = EndWidth(out[0], out[1], m_PickWidth);
    float dQ = EndWidth(out[2], out[3], m_PickWidth);

    // The corners go round the quad: p and q on one side, then q and p on the other. The two faces
    // below share the diagonal from c[0] to c[2].
    QnVector c[4] = {Along(p, s, dP), Along(q, s, dQ), Along(q, s, -dQ), Along(p, s, -dP)};
    for (int i = 0; i < 4; ++i) {
      camera->Transform(&c[i], &c[i], moveable);
      QnVertex &v = m_PickVertices[4 * k + i];
      v.x = c[i].x;
      v.y = c[i].y;
      v.z = c[i].z;
    }
    QnVector n0 = QuonCross(Sub(c[1], c[0]), Sub(c[2], c[0]));
    QnVector n1 = QuonCross(Sub(c[2], c[0]), Sub(c[3], c[0]));
    const int corners[2][3] = {{4 * k, 4 * k + 2, 4 * k + 1}, {4 * k, 4 * k + 3, 4 * k + 2}};
    const QnVector normals[2] = {n0, n1};
    for (int f = 0; f < 2; ++f) {
      QnFace &face = m_PickFaces[2 * k + f];
      face.a = corners[f][0];
      face.b = corners[f][1];
      face.c = corners[f][2];
      face.d = 0;
      face.edgeFlags = 7;
      face.nx = normals[f].x;
      face.ny = normals[f].y;
      face.nz = normals[f].z;
      face.material = nullptr;
    }
  }
  // The camera's matrix is still set on the device; without this step the lines would be drawn
  // with it.
  QnMatrix world;
  moveable->GetWorldMatrix(world);
  d3d->SetTransform(D3DTRANSFORMSTATE_WORLD, reinterpret_cast<LPD3DMATRIX>(&world));
  return 0;
}

// ---- Drawing ----

void QnLineMesh::RenderProc(QnDevice *device, QnMoveable *moveable, QnMesh *mesh, void *) {
  if (device == nullptr || device->GetD3DDevice() == nullptr || mesh == nullptr) return;
  QnLineMesh *self = static_cast<QnLineMesh *>(mesh);
  device->SetState(D3DRENDERSTATE_WRAPU, 0);
  device->SetState(D3DRENDERSTATE_WRAPV, 0);
  // Comes first because it may drop lines and recolour vertices. A failure does not stop the
  // drawing; it just rules out skipping the clipping.
  long picked = self->CalculateScreenCoordinates(device, moveable);
  if (self->m_LinesMaterial != nullptr) self->m_LinesMaterial->SetAsCurrent(device, nullptr);
  // Tested after the pick pass, which can remove the last line.
  if (self->m_LineCount == 0 || self->m_VertexCount == 0) return;
  // Lines naming a vertex beyond the last (the vertex count changed since they were checked)
  // are left out of the call.
  std::vector<WORD> indices;
  // A line is two 16-bit indices, so the line array serves as the index list without copying.
  WORD *list = reinterpret_cast<WORD *>(self->m_Lines);
  DWORD count = (DWORD)(2 * self->m_LineCount);
  // Possible when the pick pass returned before its own checks, for instance outside the view. The
  // mesh itself is not changed here.
  if (!self->LinesInRange()) {
    for (int k = 0; k < self->m_LineCount; ++k) {
      const QnLine &l = self->m_Lines[k];
      if (l.a >= self->m_VertexCount || l.b >= self->m_VertexCount) continue;
      indices.push_back(l.a);
      indices.push_back(l.b);
    }
    if (indices.empty()) return;
    list = indices.data();
    count = (DWORD)indices.size();
  }
  // Clipping is skipped only when this pass succeeded and found the mesh fully on the screen.
  DWORD flags = picked == 0 && self->m_FullyOnScreen == 1 ? D3DDP_DONOTCLIP : 0;
  HRESULT hr = device->GetD3DDevice()->DrawIndexedPrimitive(
      D3DPT_LINELIST, D3DVT_LVERTEX, self->m_Vertices, (DWORD)self->m_VertexCount, list, count,
      flags);
  if (hr != D3D_OK) {
    OutputDebugStringA(QuonErrorToString(hr));
    g_ObjectRegistry.RecordError(QNERR_CALLBACK_FAILED, self);
  }
}

// ---- Copies and removal ----

unsigned char *QnLineMesh::SaveToBuffer(unsigned *size) {
  if (size != nullptr) *size = 0;
  return nullptr;
}

long QnLineMesh::LoadFromBuffer(const unsigned char *, unsigned) { return 0; }

long QnLineMesh::CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) {
  long result = QuonOpenCopy(this, QNCID_LINEMESH, QuonCopyOf<QuonCreateLineMesh>, place, name,
                             scene, [&] { return QnMesh::CreateCopy(place, name, scene); });
  if (result != 0) return result;
  QnLineMesh *copy = static_cast<QnLineMesh *>(*place);
  // Whatever lines the copy has are discarded, and its count is 0 until the new array exists, so
  // deleting it after a failure finds a consistent object.
  free(copy->m_Lines);
  copy->m_Lines = nullptr;
  copy->m_LineCount = 0;
  if (m_LineCount > 0) {
    copy->m_Lines = static_cast<QnLine *>(malloc(sizeof(QnLine) * (size_t)m_LineCount));
    if (copy->m_Lines == nullptr) {
      QuonDeleteObject(copy);
      *place = nullptr;
      return E_OUTOFMEMORY;
    }
    memcpy(copy->m_Lines, m_Lines, sizeof(QnLine) * (size_t)m_LineCount);
  }
  copy->m_LineCount = m_LineCount;
  copy->m_PickWidth = m_PickWidth;
  // The copy takes the flag along with the lines. Pick geometry is not copied; the copy builds its
  // own when drawn.
  copy->m_LinesUpToDate = m_LinesUpToDate;
  // Takes a reference of the copy's own, or clears its material when this mesh has none.
  copy->SetLinesMaterial(m_LinesMaterial);
  return 0;
}

long QnLineMesh::NotifyRemoval(QnObject *removed) {
  long result = QnMesh::NotifyRemoval(removed);
  if (removed != nullptr) {
    int cid = removed->GetClassID();
    if (cid == QNCID_MOVEABLE) {
      QnMoveable *moveable = static_cast<QnMoveable *>(removed);
      if (moveable->GetMesh() == this) moveable->SetMesh(nullptr);
    }
    // Gives back the mesh's own reference, so no pointer to the removed material stays behind.
    if (cid == QNCID_MATERIAL && m_LinesMaterial != nullptr &&
        static_cast<QnObject *>(m_LinesMaterial) == removed)
      RemoveLinesMaterial();
  }
  return QuonEndRemoval(this, removed, result);
}

// ---- Mesh ray test ----

int QuonRayTestMesh(QnMesh *mesh, const QnVector &p1, const QnVector &p2,
                    QnIntersectionDesc *best) {
  // Returns 1 if a face is hit, even when best already holds a nearer one. The caller sets
  // best->distance beforehand and can pass the same best through several meshes to find the
  // nearest hit.
  if (mesh == nullptr || best == nullptr) return 0;
  const QnVertex *vertices;
  const QnFace *faces;
  int faceCount, vertexCount;
  bool twoSided, lit;
  if (mesh->GetClassID() == QNCID_LINEMESH) {
    // Tests the quads of the last successful pick pass, so a line mesh that has not been drawn has
    // null arrays and gives 0.
    QnLineMesh *lines = static_cast<QnLineMesh *>(mesh);
    vertices = lines->GetPickVerticesPtr();
    faces = lines->GetPickFacesPtr();
    faceCount = 2 * lines->GetPickLineCount();
    vertexCount = 4 * lines->GetPickLineCount();
    // A line has no back, so its quads count from both sides; triangle meshes are hit from the
    // front only.
    twoSided = true;
    lit = false;  // pick vertices carry positions only
  } else if (mesh->GetClassID() == QNCID_TRIMESH) {
    vertices = mesh->GetVerticesPtr();
    faces = mesh->GetFacesPtr();
    faceCount = mesh->GetFaceCount();
    vertexCount = mesh->GetVertexCount();
    twoSided = false;
    lit = mesh->GetLitMode() == QNMESH_LIT;
  } else {
    return 0;
  }
  if (vertices == nullptr || faces == nullptr) return 0;
  int hit = 0;
  for (int f = 0; f < faceCount; ++f) {
    const QnFace &face = faces[f];
    // Faces naming a missing vertex are skipped before the intersection reads the vertex array.
    if (face.a < 0 || face.b < 0 || face.c < 0 || face.a >= vertexCount ||
        face.b >= vertexCount || face.c >= vertexCount)
      continue;
    QnVector point, normal;
    float t = 0.0f, u = 0.0f, v = 0.0f;
    // A vertex normal is asked for only on lit meshes; otherwise the face's own normal is
    // reported.
    QnVector *wanted = lit ? &normal : nullptr;
    int found = twoSided
                    ? QuonIntersectRayFace(&p1, &p2, vertices, &face, &point, &t, wanted, &u, &v)
                    : QuonIntersectRayFrontFace(&p1, &p2, vertices, &face, &point, &t, wanted,
                                                &u, &v);
    if (!found) continue;
    hit = 1;
    // Strictly nearer, so the first of two equal hits stays. Starting from 5, hits at 7, 3 and 3
    // leave the first one at 3.
    if (t < best->distance) {
      best->point = point;
      best->normal = lit ? normal : QnVector(face.nx, face.ny, face.nz);
      best->u = u;
      best->v = v;
      best->distance = t;
      // On a line mesh, half of this index, rounded down, is the line's number.
      best->faceIndex = f;
    }
  }
  return hit;
}
