// The walkable ground: the faces of one engine mesh with the near faces of each (faces sharing
// a corner), and a road of quads on the ground plane with the near quads of each. Read from
// ".nfa" (near faces), ".vrt" + ".qad" (road vertices and quads) or ".dph" (road strip) files.
// The mesh information owns everything it holds but the mesh, which is the scene's; its
// holders share it by the container's reference count.
#pragma once

#include <cstdint>
#include <cstdio>

#include "QuonTypes.h"
#include "rkContainer.h"
#include "rkTable2D.h"

class QnMesh;

struct rkGroundFace {
  float m_Vertex[3][3];  // the three corners (x, y, z) in the order of the face's indices
  float m_Normal[3];
};

class rkQuadVertex {
 public:
  rkQuadVertex(float x, float z) : m_X(x), m_Z(z) {}
  virtual ~rkQuadVertex() {}

  float m_X;
  float m_Z;
};

// A and B end one cross-section of the road, C and D the next; the outline runs A, B, D, C.
class rkQuad {
 public:
  rkQuad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) : m_A(a), m_B(b), m_C(c), m_D(d) {}
  virtual ~rkQuad() {}

  uint32_t m_A;  // indices into m_Vertices (as read: use GetVertex, which clamps)
  uint32_t m_B;
  uint32_t m_C;
  uint32_t m_D;
};

#define RKMESHINFO_WRITE_NEARFACES 1  // mode: compute the near faces and write "nfaces.pts"

class rkMeshInfo : public rkContainer {
 public:
  // mesh may be NULL (a road only); each file name may be NULL or empty (none). Parts that
  // fail stay empty; the reasons go to Error. The system passes mode 2.
  rkMeshInfo(QnMesh *mesh, const char *nearFacesFile, const char *verticesFile,
             const char *quadsFile, int32_t mode);
  ~rkMeshInfo() override;

  void BuildFaces(QnMesh *mesh);
  void ComputeNearFaces();           // at most 10 near faces per face
  void WriteNearFaces();             // at most 15, written to "nfaces.pts" as well
  int32_t ReadNearFaces(const char *fileName);  // 1, or 0 (NULL or empty: "nfaces.nfa")
  // 1 when the road was read whole; 0 without a vertices file or when a part failed.
  int32_t LoadQuads(const char *verticesFile, const char *quadsFile);
  int32_t ReadVertices(const char *fileName);  // 1 or -1 (NULL or empty: "quad.vrt")
  int32_t ReadQuads(const char *fileName);     // 1 or -1 (NULL or empty: "quad.qad")
  int32_t ReadStrip(const char *fileName);     // 1 or -1 (NULL or empty: "vert.dph")

  uint32_t GetFaceCount() const { return m_FaceCount; }
  // The face, the index clamped to the last one; NULL without a face table.
  rkGroundFace *GetFace(uint32_t face);
  rkTable2DRow<uint32_t> &GetNearFaces(uint32_t face);  // clamped to the last row
  uint32_t GetNearFace(uint32_t face, uint32_t position);  // both clamped
  // Road elements with the index clamped to the last one; NULL when there are none.
  rkQuadVertex *GetVertex(uint32_t index);
  rkQuad *GetQuad(uint32_t index);

  // Road queries shared by the ground follower and the automatic driver.
  bool HasRoad() const;  // vertices and quads were read
  uint32_t NearQuadCount(uint32_t quad);  // 0 without a road
  // Near quad at position (clamped to the row); an entry that names no quad reads the last one.
  uint32_t NearQuad(uint32_t quad, uint32_t position);
  // 1 when (x, z) lies on the inner side of the line a to b (on the line included).
  static int32_t IsInnerSide(const rkQuadVertex *a, const rkQuadVertex *b, float x, float z);
  // The side tests of (x, z) against the quad (with a road): the OR of sideBits[k] for each
  // failed side, k = 0..3 for A to B, B to D, D to C and C to A; 0 inside.
  int32_t QuadOutside(float x, float z, uint32_t quad, const int32_t sideBits[4]);

  QnMesh *m_Mesh;                       // not owned; may be NULL
  rkGroundFace *m_Faces;                // owned; m_FaceCount records, NULL without a mesh
  uint32_t m_FaceCount;
  rkTable2D<uint32_t> m_NearFaces;      // open rows, one per face
  uint32_t m_VertexCount;
  rkQuadVertex **m_Vertices;            // owned, with the records
  uint32_t m_QuadCount;
  rkQuad **m_Quads;                     // owned, with the records
  rkTable2D<uint32_t> m_NearQuads;      // open rows, one per quad

 private:
  void ComputeNearFaces(uint32_t limit, FILE *out);
  void FreeVertices();
  void FreeQuads();
  bool AllocateQuads(uint32_t count);
  int32_t ReadVertexRecords(const char *name, bool strip, int32_t *closing);
};
