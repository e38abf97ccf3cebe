// QnLineMesh: line segments between the vertices of a pre-lit mesh, all in one material (the
// lines material). For picking, every drawing builds a thin quad of two triangles around each
// line, a fixed number of pixels wide on the screen (the pick faces), which the device's
// picking and the moveable's ray test use instead of the lines.
#pragma once

#include <cstdint>

#include "QnMesh.h"

#define QNLINEMESH_MAXLINES 65535

class QUON_API QnLineMesh : public QnMesh {
 public:
  QnLineMesh();
  explicit QnLineMesh(const char *name);

  int GetObjectSize() override;
  long CreateCopy(QnObject **place, const char *name, QnSceneManager *scene) override;
  long NotifyRemoval(QnObject *removed) override;
  // A line mesh has no scene-file record: NULL, and reading does nothing.
  unsigned char *SaveToBuffer(unsigned *size = nullptr) override;
  long LoadFromBuffer(const unsigned char *record, unsigned size) override;

  // Lines. The line operations answer QNERR_LINEMESH_NOLINES on a mesh without lines, then
  // QNERR_LINEMESH_NOVERTICES on one without vertices, then E_INVALIDARG for an argument out
  // of range. Every change of lines leaves the lines to be checked at the next drawing.
  // New lines are (0, 0); the first min(n, old count) are kept. QNERR_LINEMESH_TOOMANYLINES
  // above QNLINEMESH_MAXLINES, E_OUTOFMEMORY with the old lines kept.
  long SetLineCount(int n);
  int GetLinesCount() const { return m_LineCount; }
  QnLine *GetLinesPtr() { return m_Lines; }
  long SetLine(int n, int a, int b);
  // n packed lines from first: first index in the low half of each word, second in the high.
  // The indices are checked later, by CheckLines.
  long SetLines(int first, int n, const uint32_t *lines);
  // Lines first to first + n - 1 become (v, v + 1), ..., (v + n - 1, v + n).
  long CreateLineStrip(int first, int n, int v);
  // Removes the lines naming a vertex beyond the last, keeping the order of the others.
  long CheckLines();
  long SortLines();
  // When the lines changed: checks them and gives every vertex the lines material's diffuse
  // colour. QNERR_LINEMESH_NOVERTICES without vertices.
  long UpdateLineMesh();

  // Takes a reference on the material and drops the old one; NULL removes it. A new material
  // recolours the vertices only at the next change of lines.
  long SetLinesMaterial(QnMaterial *material);
  QnMaterial *GetLinesMaterial() const { return m_LinesMaterial; }
  long RemoveLinesMaterial();
  // Half-width of the pick quads, in pixels (10 by default).
  long SetLinesPickWidth(int width) {
    m_PickWidth = width;
    return 0;
  }
  int GetLinesPickWidth() const { return m_PickWidth; }

  // The pick geometry of the last drawing, in the moveable's frame of that drawing: 4 vertices
  // (positions only) and 2 faces per line; NULL before the first.
  QnFace *GetPickFacesPtr() { return m_PickFaces; }
  QnVertex *GetPickVerticesPtr() { return m_PickVertices; }
  // Lines of the pick geometry (the line count when it was built).
  int GetPickLineCount() const { return m_PickLineCount; }
  // Builds the pick geometry for the scene the device is drawing, seen by its camera.
  // QNERR_MESH_OUTOFFRUSTUM without camera or out of view (the last geometry stays).
  long CalculateScreenCoordinates(QnDevice *device, QnMoveable *moveable);

  void SetDefaultRenderCallBack();
  static void RenderProc(QnDevice *device, QnMoveable *moveable, QnMesh *mesh, void *argument);

 protected:
  ~QnLineMesh() override;
  void InitLineMesh();
  bool LinesInRange() const;
  void FreePickGeometry();

  int m_LineCount;
  QnLine *m_Lines;               // exactly m_LineCount records; NULL when none
  QnMaterial *m_LinesMaterial;   // one reference held; NULL when none
  QnVertex *m_PickVertices;      // 4 per pick line
  QnFace *m_PickFaces;           // 2 per pick line
  int m_PickWidth;
  int m_LinesUpToDate;
  int m_PickLineCount;           // lines covered by the pick arrays
};

