// Walkable ground: the face table of a mesh with its near faces, and the road of quads.
#include "rkMeshInfo.h"

#include <io.h>

#include <cstring>
#include <new>

#include "QnMesh.h"
#include "rkFile.h"
#include "rkTextScan.h"

namespace {

// Limits on the near faces kept per row. The written limit also sizes the found array in
// ComputeNearFaces, so it must not be smaller than the number of entries stored there.
const uint32_t kNearFacesComputed = 10;
const uint32_t kNearFacesWritten = 15;

bool Given(const char *name) { return name != nullptr && name[0] != '\0'; }

// White space inside one line of a near-faces file.
bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal integer at *p (optional sign), below end; false when there is none or it is out of
// the 32-bit range. *p moves past it.
bool ParseInt(const char **p, const char *end, int64_t *value) {
  // Works on a copy of the pointer, so on failure neither *p nor *value has changed.
  const char *q = *p;
  bool negative = false;
  if (q < end && (*q == '-' || *q == '+')) {
    negative = *q == '-';
    ++q;
  }
  if (q >= end || *q < '0' || *q > '9') return false;
  int64_t v = 0;
  while (q < end && *q >= '0' && *q <= '9') {
    v = v * 10 + (*q - '0');
    // Checked after each digit, so v stays far from the 64-bit limit however long the number is.
    // The accepted range is -2147483647 to 2147483647.
    if (v > 0x7FFFFFFF) return false;
    ++q;
  }
  *value = negative ? -v : v;
  *p = q;
  return true;
}

}  // namespace

rkMeshInfo::rkMeshInfo(QnMesh *mesh, const char *nearFacesFile, const char *verticesFile,
                       const char *quadsFile, int32_t mode)
    : rkContainer(nullptr),
      m_Mesh(nullptr),
      m_Faces(nullptr),
      m_FaceCount(0),
      m_VertexCount(0),
      m_Vertices(nullptr),
      m_QuadCount(0),
      m_Quads(nullptr) {
  m_NearFaces.m_Shape = RKTABLE2D_OPEN;
  m_NearQuads.m_Shape = RKTABLE2D_OPEN;
  // The faces must be built first, because each of the three ways to fill the near rows depends on
  // m_FaceCount. A given file name takes priority over the write mode.
  if (mesh != nullptr) {
    BuildFaces(mesh);
    if (Given(nearFacesFile)) {
      ReadNearFaces(nearFacesFile);
    } else if (mode == RKMESHINFO_WRITE_NEARFACES) {
      WriteNearFaces();
    } else {
      ComputeNearFaces();
    }
  }
  // The road does not depend on the mesh and is loaded even when mesh is null.
  LoadQuads(verticesFile, quadsFile);
}

rkMeshInfo::~rkMeshInfo() {
  delete[] m_Faces;
  m_NearFaces.Clear();
  FreeVertices();
  FreeQuads();
}

// ---------------------------------------------------------------------------------------------
// Faces

void rkMeshInfo::BuildFaces(QnMesh *mesh) {
  // May be called again: the old faces and their near rows are dropped first, since the rows hold
  // indices into the old table. The near rows stay empty until they are read or computed.
  delete[] m_Faces;
  m_Faces = nullptr;
  m_FaceCount = 0;
  m_NearFaces.Clear();
  // The mesh is kept but not owned; the destructor does not delete it. ComputeNearFaces asks it
  // for vertex indices again, so it must still exist then.
  m_Mesh = mesh;
  if (mesh == nullptr) return;
  const int count = mesh->GetFaceCount();
  if (count <= 0) return;
  m_Faces = new (std::nothrow) rkGroundFace[count]();
  if (m_Faces == nullptr) {
    Error("rkMeshInfo::BuildFaces -> Pas assez de RAM", 0);
    return;
  }
  // Set only after the allocation succeeded, so a count above 0 goes with a real table.
  m_FaceCount = static_cast<uint32_t>(count);
  for (int i = 0; i < count; ++i) {
    int corners[3] = {0, 0, 0};
    mesh->GetFaceVertexIndex(i, &corners[0], &corners[1], &corners[2]);
    for (int k = 0; k < 3; ++k) {
      QnVector v = {0.0f, 0.0f, 0.0f};
      mesh->GetVertexPosition(corners[k], &v);
      // Positions are copied, so later changes to the mesh do not reach the faces until they are
      // built again.
      m_Faces[i].m_Vertex[k][0] = v.x;
      m_Faces[i].m_Vertex[k][1] = v.y;
      m_Faces[i].m_Vertex[k][2] = v.z;
    }
    QnVector n = {0.0f, 0.0f, 0.0f};
    mesh->GetFaceNormal(i, &n);
    m_Faces[i].m_Normal[0] = n.x;
    m_Faces[i].m_Normal[1] = n.y;
    m_Faces[i].m_Normal[2] = n.z;
  }
}

void rkMeshInfo::ComputeNearFaces() { ComputeNearFaces(kNearFacesComputed, nullptr); }

void rkMeshInfo::WriteNearFaces() {
  FILE *out = _fopen("nfaces.pts", "w");
  // A file that cannot be created is reported, but the near rows are still computed, with out null
  // and the larger limit.
  if (out == nullptr) Error("rkMeshInfo::WriteNearFaces -> Fichier nfaces.pts non creable", 0);
  ComputeNearFaces(kNearFacesWritten, out);
  if (out != nullptr) std::fclose(out);
}

// Faces are near when they share one of their first three vertex indices; each row lists them
// in increasing order, at most limit of them (later ones are left out). With out, every row is
// written as the near-faces file format has it.
void rkMeshInfo::ComputeNearFaces(uint32_t limit, FILE *out) {
  // The table's Allocate answers 0 on success, while a row's Allocate answers true on success; the
  // two tests are opposite on purpose.
  if (m_NearFaces.Allocate(m_FaceCount, 0) != 0) {
    Error("rkMeshInfo::ComputeNearFaces -> Pas assez de RAM", 0);
    return;
  }
  int (*corners)[3] = nullptr;
  if (m_FaceCount != 0 && m_Mesh != nullptr) {
    // The indices are fetched once per face here, because the loops below compare pairs of faces
    // and would otherwise ask the mesh for them again and again.
    corners = new (std::nothrow) int[m_FaceCount][3];
    if (corners == nullptr) {
      Error("rkMeshInfo::ComputeNearFaces -> Pas assez de RAM", 0);
      return;
    }
    for (uint32_t i = 0; i < m_FaceCount; ++i) {
      corners[i][0] = corners[i][1] = corners[i][2] = -1;
      m_Mesh->GetFaceVertexIndex(static_cast<int>(i), &corners[i][0], &corners[i][1],
                                 &corners[i][2]);
    }
  }
  uint32_t found[kNearFacesWritten];
  for (uint32_t i = 0; i < m_FaceCount && corners != nullptr; ++i) {
    uint32_t n = 0;
    // Compares each face with the others, so the time grows with the square of the face count. As
    // j rises, a full row keeps the lowest indices: with limit 10, a face touching 12 others loses
    // the two highest. One face may therefore list another that does not list it back.
    for (uint32_t j = 0; j < m_FaceCount && n < limit && n < kNearFacesWritten; ++j) {
      if (j == i) continue;
      bool shares = false;
      for (int a = 0; a < 3 && !shares; ++a) {
        for (int b = 0; b < 3; ++b) {
          if (corners[i][a] == corners[j][b]) {
            shares = true;
            break;
          }
        }
      }
      if (shares) found[n++] = j;
    }
    rkTable2DRow<uint32_t> &row = m_NearFaces.m_RowArray[i];
    if (!row.Allocate(n)) {
      Error("rkMeshInfo::ComputeNearFaces -> Pas assez de RAM", 0);
      // Without memory the row counts as empty, which also keeps the written count in step with
      // the table.
      n = 0;
    }
    for (uint32_t k = 0; k < n; ++k) row.m_Elements[k] = found[k];
    if (out != nullptr) {
      // A face with near faces 3 and 7 is written as its count 2 between the marks, then 3 and 7
      // on the same line. ReadNearFaces expects one such line per face, in face order.
      std::fprintf(out, "#nf %5d#", static_cast<int>(n));
      for (uint32_t k = 0; k < n; ++k) std::fprintf(out, "  %5d", static_cast<int>(found[k]));
      std::fprintf(out, "\n");
    }
  }
  if (out != nullptr) std::fprintf(out, "\n");
  delete[] corners;
}

// Call after BuildFaces, since m_FaceCount decides how many lines are read. It returns 1 on
// success and 0 on failure. If the file cannot be opened the present rows stay; a later format
// error keeps the rows read before it and leaves the others empty.
int32_t rkMeshInfo::ReadNearFaces(const char *fileName) {
  const char *name = Given(fileName) ? fileName : "nfaces.nfa";
  rkFile file;
  if (file.Open(name, rkFile::RKFILE_READ | rkFile::RKFILE_WHOLEFILE |
                          rkFile::RKFILE_READCACHE) != rkFile::RKFILE_OK) {
    Error("rkMeshInfo::ReadNearFaces -> Fichier introuvable ou non ouvrable", 0);
    return 0;
  }
  if (m_NearFaces.Allocate(m_FaceCount, 0) != 0) {
    file.Close();
    Error("rkMeshInfo::ReadNearFaces -> Pas assez de RAM", 0);
    return 0;
  }
  const uint32_t size = file.GetSize();
  char *buffer = new (std::nothrow) char[size + 1];
  if (buffer == nullptr) {
    file.Close();
    Error("rkMeshInfo::ReadNearFaces -> Pas assez de RAM", 0);
    return 0;
  }
  // Read answers whether it ran; the position tells how much came.
  uint32_t read = 0;
  if (size != 0 && file.Read(buffer, size) == 1) {
    read = file.GetPos() < size ? file.GetPos() : size;
  }
  file.Close();
  // The buffer gets no closing zero, so every step of the parsing is bounded by end.
  const char *end = buffer + read;
  const char *p = buffer;
  while (p < end && *p != '#') ++p;
  if (p >= end) {
    delete[] buffer;
    Error("rkMeshInfo::ReadNearFaces -> Erreur d'identification du fichier", 0);
    return 0;
  }
  for (uint32_t i = 0; i < m_FaceCount; ++i) {
    // "#nf", the count, "#", then the count's indices on the rest of the line.
    bool sound = false;
    while (p < end && IsLineBlank(*p)) ++p;
    int64_t count = 0;
    if (end - p >= 3 && std::memcmp(p, "#nf", 3) == 0) {
      p += 3;
      while (p < end && (IsLineBlank(*p) || *p == '\n')) ++p;
      // With p on the "#", n indices take at least 2n characters, counting that mark and one
      // separator between neighbours. The bound stops a wrong count from asking for far more
      // memory than the file could fill: with 10 characters left, at most 5 are accepted.
      sound = ParseInt(&p, end, &count) && p < end && *p == '#' && count >= 0 &&
              count <= (end - p) / 2;
      if (sound) ++p;
    }
    rkTable2DRow<uint32_t> &row = m_NearFaces.m_RowArray[i];
    if (sound && !row.Allocate(static_cast<uint32_t>(count))) {
      delete[] buffer;
      Error("rkMeshInfo::ReadNearFaces -> Pas assez de RAM", 0);
      return 0;
    }
    for (int64_t k = 0; sound && k < count; ++k) {
      while (p < end && IsLineBlank(*p)) ++p;
      int64_t index = 0;
      sound = ParseInt(&p, end, &index);
      // Indices are stored unchecked. A -1 becomes 4294967295, which FindFace later reads as the
      // last face.
      if (sound) row.m_Elements[k] = static_cast<uint32_t>(index);
    }
    while (sound && p < end && *p != '\n') ++p;
    // Each line, the last one included, must end in a line break, otherwise the file is rejected.
    if (!sound || p >= end) {
      row.Clear();
      delete[] buffer;
      Error("rkMeshInfo::ReadNearFaces -> Erreur de structure du fichier", 0);
      return 0;
    }
    ++p;
  }
  delete[] buffer;
  return 1;
}

// An index past the end gives the last face, so the result is null only when there are no faces.
rkGroundFace *rkMeshInfo::GetFace(uint32_t face) {
  if (m_Faces == nullptr || m_FaceCount == 0) return nullptr;
  return &m_Faces[face < m_FaceCount ? face : m_FaceCount - 1];
}

// The reference points into the table itself, so do not hold it across a call that rebuilds the
// faces or their near rows.
rkTable2DRow<uint32_t> &rkMeshInfo::GetNearFaces(uint32_t face) {
  return m_NearFaces.GetRow(face);
}

// Gives the stored value as it is; unlike NearQuad, it does not bring the index into range.
uint32_t rkMeshInfo::GetNearFace(uint32_t face, uint32_t position) {
  return m_NearFaces.GetRow(face).GetAt(position);
}

// ---------------------------------------------------------------------------------------------
// Road

rkQuadVertex *rkMeshInfo::GetVertex(uint32_t index) {
  // The clamp matters because ReadQuads stores corner numbers without checking them: a corner past
  // the table, or a negative one after the cast, reads the last vertex.
  if (m_Vertices == nullptr || m_VertexCount == 0) return nullptr;
  return m_Vertices[index < m_VertexCount ? index : m_VertexCount - 1];
}

rkQuad *rkMeshInfo::GetQuad(uint32_t index) {
  if (m_Quads == nullptr || m_QuadCount == 0) return nullptr;
  return m_Quads[index < m_QuadCount ? index : m_QuadCount - 1];
}

// The test to make before QuadOutside, which uses the results of GetQuad and GetVertex without
// checking for null.
bool rkMeshInfo::HasRoad() const {
  return m_QuadCount > 0 && m_Quads != nullptr && m_VertexCount > 0 && m_Vertices != nullptr;
}

uint32_t rkMeshInfo::NearQuadCount(uint32_t quad) {
  return HasRoad() ? m_NearQuads.GetRow(quad).m_Count : 0;
}

uint32_t rkMeshInfo::NearQuad(uint32_t quad, uint32_t position) {
  rkTable2DRow<uint32_t> &row = m_NearQuads.GetRow(quad);
  // Near quads come from the file unchecked, so the index is brought into range here before it
  // reaches the walker.
  const uint32_t index = row.GetAt(position);
  if (m_QuadCount == 0) return 0;
  return index < m_QuadCount ? index : m_QuadCount - 1;
}

// The sign of a cross product tells the side of the line from a to b. With a = (0, 0) and b = (4,
// 0), point (1, 2) gives 8 and is inside, while (1, -2) gives -8 and is outside. Zero, on the
// line, counts as inside.
int32_t rkMeshInfo::IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z) {
  return (z - a->m_Z) * (b->m_X - a->m_X) - (b->m_Z - a->m_Z) * (x - a->m_X) >= 0.0f ? 1 : 0;
}

// Goes round the quad as A, B, D, C, because C lies opposite A and D opposite B. For A (0, 0), B
// (4, 0), C (0, 10), D (4, 10), the point (5, 12) is outside BD and DC: mask 6 with a follower's
// bits, 5 with a driver's. A result of 0 means inside.
int32_t rkMeshInfo::QuadOutside(float x, float z, uint32_t quadIndex, const int32_t sideBits[4]) {
  const rkQuad *quad = GetQuad(quadIndex);
  const rkQuadVertex *a = GetVertex(quad->m_A);
  const rkQuadVertex *b = GetVertex(quad->m_B);
  const rkQuadVertex *c = GetVertex(quad->m_C);
  const rkQuadVertex *d = GetVertex(quad->m_D);
  int32_t mask = 0;
  if (!IsInnerSide(a, b, x, z)) mask |= sideBits[0];
  if (!IsInnerSide(b, d, x, z)) mask |= sideBits[1];
  if (!IsInnerSide(d, c, x, z)) mask |= sideBits[2];
  if (!IsInnerSide(c, a, x, z)) mask |= sideBits[3];
  return mask;
}

void rkMeshInfo::FreeVertices() {
  // m_VertexCount must equal the number of vertices really created, which ReadVertexRecords
  // ensures by raising it as it goes.
  for (uint32_t i = 0; i < m_VertexCount; ++i) delete m_Vertices[i];
  delete[] m_Vertices;
  m_Vertices = nullptr;
  m_VertexCount = 0;
}

// The near rows go together with the quads, since they hold indices into them.
void rkMeshInfo::FreeQuads() {
  for (uint32_t i = 0; i < m_QuadCount; ++i) delete m_Quads[i];
  delete[] m_Quads;
  m_Quads = nullptr;
  m_QuadCount = 0;
  m_NearQuads.Clear();
}

// count quads of (0, 0, 0, 0) with empty near rows; false (no quads) when out of memory.
bool rkMeshInfo::AllocateQuads(uint32_t count) {
  FreeQuads();
  if (count == 0) return true;
  // The brackets set the pointers to null, so the clean-up below can delete each entry even when
  // only some quads were created.
  m_Quads = new (std::nothrow) rkQuad *[count]();
  bool sound = m_Quads != nullptr && m_NearQuads.Allocate(count, 0) == 0;
  for (uint32_t i = 0; sound && i < count; ++i) {
    m_Quads[i] = new (std::nothrow) rkQuad(0, 0, 0, 0);
    if (m_Quads[i] == nullptr) sound = false;
  }
  if (!sound) {
    for (uint32_t i = 0; m_Quads != nullptr && i < count; ++i) delete m_Quads[i];
    delete[] m_Quads;
    m_Quads = nullptr;
    m_NearQuads.Clear();
    Error("rkMeshInfo -> Pas assez de RAM", 0);
    return false;
  }
  // Set last, so HasRoad and FreeQuads never see a partly filled table.
  m_QuadCount = count;
  return true;
}

// Two file names mean separate vertices and quads; a vertices file alone is read as a strip.
// Without a vertices file nothing changes and the answer is 0.
int32_t rkMeshInfo::LoadQuads(const char *verticesFile, const char *quadsFile) {
  if (!Given(verticesFile)) return 0;
  if (Given(quadsFile)) {
    if (ReadVertices(verticesFile) != 1) return 0;
    return ReadQuads(quadsFile) == 1 ? 1 : 0;
  }
  // A failed strip answers -1 here, whereas a failure in the pair of files above is turned into 0.
  return ReadStrip(verticesFile);
}

// The vertex part of a ".vrt" (strip false) or ".dph" (strip true, with its closing number).
int32_t rkMeshInfo::ReadVertexRecords(const char *name, bool strip, int32_t *closing) {
  *closing = 0;
  rkTextScan scan;
  int32_t count = 0;
  // The old vertices are freed only after the file has opened with a count, so a failure here
  // leaves them in place.
  if (!scan.OpenCounted(this, name, strip, &count)) return -1;
  scan.SkipLine();  // .vrt: the rest of the count line; .dph: the first text line
  scan.SkipLine();
  FreeVertices();
  if (count != 0) {
    m_Vertices = new (std::nothrow) rkQuadVertex *[count]();
    bool sound = m_Vertices != nullptr;
    for (int32_t i = 0; sound && i < count; ++i) {
      float x = 0.0f, z = 0.0f;
      scan.Point(&x, &z);
      m_Vertices[i] = new (std::nothrow) rkQuadVertex(x, z);
      if (m_Vertices[i] == nullptr) sound = false;
      // Updated in each pass, so that after a failure FreeVertices deletes just the vertices made
      // so far.
      m_VertexCount = static_cast<uint32_t>(i) + (sound ? 1 : 0);
    }
    if (!sound) {
      FreeVertices();
      rkReport(this, 0, "\n\nFichier \"%s\" : pas assez de RAM\n", name);
      return -1;
    }
  }
  // The closing number stands after the points, so it can be read only once they have been
  // consumed.
  if (strip) *closing = scan.Trailer();
  return 1;
}

int32_t rkMeshInfo::ReadVertices(const char *fileName) {
  int32_t closing = 0;
  return ReadVertexRecords(Given(fileName) ? fileName : "quad.vrt", false, &closing);
}

int32_t rkMeshInfo::ReadQuads(const char *fileName) {
  const char *name = Given(fileName) ? fileName : "quad.qad";
  rkTextScan scan;
  int32_t count = 0;
  if (!scan.OpenCounted(this, name, false, &count)) {
    // Drops the old quads, because LoadQuads has already replaced the vertices they refer to.
    FreeQuads();
    return -1;
  }
  scan.SkipLine();
  scan.SkipLine();
  if (!AllocateQuads(static_cast<uint32_t>(count))) return -1;
  for (uint32_t q = 0; q < m_QuadCount; ++q) {
    int32_t corners[4];
    int32_t nearCount = 0;
    scan.Quad(corners, &nearCount);
    rkQuad *quad = m_Quads[q];
    quad->m_A = static_cast<uint32_t>(corners[0]);
    quad->m_B = static_cast<uint32_t>(corners[1]);
    quad->m_C = static_cast<uint32_t>(corners[2]);
    quad->m_D = static_cast<uint32_t>(corners[3]);
    rkTable2DRow<uint32_t> &row = m_NearQuads.m_RowArray[q];
    row.Allocate(static_cast<uint32_t>(nearCount));  // out of memory: the row stays empty
    for (uint32_t k = 0; k < row.m_Count; ++k) {
      row.m_Elements[k] = static_cast<uint32_t>(scan.Index());
    }
    scan.SkipBlanks();
  }
  return 1;
}

// Cross-section k is vertices 2k and 2k+1; quad i joins sections i and i+1, and a closed strip
// has one more quad from the last section back to the first. Near rows list the next quad,
// then the previous one; the last quad of an open strip names itself as its next.
int32_t rkMeshInfo::ReadStrip(const char *fileName) {
  const char *name = Given(fileName) ? fileName : "vert.dph";
  int32_t closing = 0;
  if (ReadVertexRecords(name, true, &closing) != 1) {
    FreeQuads();
    return -1;
  }
  FreeQuads();
  // A quad needs two cross-sections, which is four vertices. The old quads are already gone here,
  // so a file that is too short leaves no road.
  if (m_VertexCount < 4) {
    rkReport(this, 0, "\n\nFichier \"%s\" illisible\n", name);
    return -1;
  }
  // Eight vertices make 4 cross-sections and so 3 quads, or 4 when closed. The division ignores an
  // odd last vertex.
  const uint32_t sections = m_VertexCount / 2 - 1;
  const bool closed = closing == 1;
  const uint32_t total = sections + (closed ? 1 : 0);
  if (!AllocateQuads(total)) return -1;
  for (uint32_t i = 0; i < total; ++i) {
    rkQuad *quad = m_Quads[i];
    const uint32_t from = 2 * i;
    // In a closed strip of 8 vertices, quad 3 starts at vertex 6 and ends at section 0, which
    // gives corners 6, 7, 0, 1.
    const uint32_t to = i < sections ? from + 2 : 0;
    quad->m_A = from;
    quad->m_B = from + 1;
    quad->m_C = to;
    quad->m_D = to + 1;
    const bool hasPrevious = i > 0 || closed;
    rkTable2DRow<uint32_t> &row = m_NearQuads.m_RowArray[i];
    // Out of memory leaves the row empty; the walker can still find the quad through the full scan
    // in FindQuad.
    if (!row.Allocate(hasPrevious ? 2 : 1)) continue;
    // The walker tests near quads in row order, so the next quad is tried before the previous one.
    // In a closed strip of 4, quad 3 lists 0 and 2, and quad 0 lists 1 and 3.
    row.m_Elements[0] = i + 1 < total ? i + 1 : (closed ? 0 : i);
    if (hasPrevious) row.m_Elements[1] = i > 0 ? i - 1 : total - 1;
  }
  return 1;
}
