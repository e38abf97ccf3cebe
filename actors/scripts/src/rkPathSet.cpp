// Path sets: the circuit's lanes and the ".pth" reader.
#include "rkPathSet.h"

#include <new>

#include "rkTextScan.h"

rkPathSet::rkPathSet(uint32_t maxLanes)
    : rkContainer(nullptr),
      m_PointCount(0),
      m_LoopFlag(0),
      m_LaneCount(0),
      m_MaxLanes(maxLanes),
      m_DefaultPoint(nullptr) {}

rkPathSet::~rkPathSet() { FreeLanes(); }

void rkPathSet::FreeLanes() {
  for (uint32_t lane = 0; lane < m_Lanes.m_Rows; ++lane) {
    rkTable2DRow<rkPathPoint *> &row = m_Lanes.m_RowArray[lane];
    for (uint32_t i = 0; i < row.m_Count; ++i) {
      if (row.m_Elements[i] != m_DefaultPoint) delete row.m_Elements[i];
    }
  }
  m_Lanes.Clear();
  delete m_DefaultPoint;
  m_DefaultPoint = nullptr;
}

int32_t rkPathSet::AddPath(const char *fileName) {
  if (m_LaneCount >= m_MaxLanes) return 0;
  if (ReadPath(fileName) == 0) return -1;
  ++m_LaneCount;
  return 1;
}

rkPathPoint *rkPathSet::GetPoint(uint32_t lane, uint32_t point) {
  rkTable2DRow<rkPathPoint *> &row = m_Lanes.GetRow(lane);
  if (row.m_Count == 0) return nullptr;
  return row.GetAt(point);
}

// A cell read again (ReadPath called twice on the same row) gives its old point back.
void rkPathSet::StorePoint(uint32_t lane, uint32_t point, rkPathPoint *value) {
  if (value == nullptr) return;  // out of memory: the cell keeps what it had
  rkTable2DRow<rkPathPoint *> &row = m_Lanes.GetRow(lane);
  if (row.m_Count == 0) {
    delete value;
    return;
  }
  rkPathPoint *&cell = row.GetAt(point);
  if (cell != m_DefaultPoint) delete cell;
  cell = value;
}

int32_t rkPathSet::ReadPath(const char *fileName) {
  const char *name = fileName != nullptr ? fileName : "path.pth";
  rkTextScan scan;
  int32_t count = 0;
  if (!scan.OpenCounted(this, name, true, &count)) return 0;
  const uint32_t points = static_cast<uint32_t>(count);
  // The first lane counted gives the shape; before it, every read shapes the table anew.
  const bool shaped = m_LaneCount != 0;
  if (shaped && points != m_PointCount) {
    rkReport(this, 0, "\n\nChemin \"%s\" incompatible\n", name);
    return 0;
  }
  if (!shaped) {
    // Every cell starts on the shared default point.
    FreeLanes();
    m_DefaultPoint = new (std::nothrow) rkPathPoint(0.0f, 0.0f);
    if (m_DefaultPoint == nullptr || m_Lanes.Allocate(m_MaxLanes, points) != 0) {
      delete m_DefaultPoint;
      m_DefaultPoint = nullptr;
      rkReport(this, 0, "\n\nChemin \"%s\" : pas assez de RAM\n", name);
      return 0;
    }
    m_PointCount = points;
    for (uint32_t lane = 0; lane < m_Lanes.m_Rows; ++lane) {
      rkTable2DRow<rkPathPoint *> &row = m_Lanes.m_RowArray[lane];
      for (uint32_t i = 0; i < row.m_Count; ++i) row.m_Elements[i] = m_DefaultPoint;
    }
  }
  scan.SkipLine();
  scan.SkipLine();
  for (uint32_t i = 0; i < points; ++i) {
    float x = 0.0f, z = 0.0f;
    scan.Point(&x, &z);
    StorePoint(m_LaneCount, i, new (std::nothrow) rkPathPoint(x, z));
  }
  const int32_t trailer = scan.Trailer();
  if (m_LoopFlag == 0) m_LoopFlag = static_cast<uint32_t>(trailer) + 1;
  return 1;
}
