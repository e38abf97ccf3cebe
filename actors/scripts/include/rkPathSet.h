// The racing lanes of the circuit: up to m_MaxLanes lanes read from ".pth" files, each a
// polyline of m_PointCount ground points (x, z). The set owns its table and its points; its
// holders share it by the container's reference count.
#pragma once

#include <cstdint>

#include "rkContainer.h"
#include "rkTable2D.h"

class rkPathPoint {
 public:
  rkPathPoint(float x, float z) : m_X(x), m_Z(z) {}
  virtual ~rkPathPoint() {}

  float m_X;
  float m_Z;
};

class rkPathSet : public rkContainer {
 public:
  // No name, no lanes yet.
  explicit rkPathSet(uint32_t maxLanes);
  ~rkPathSet() override;

  // Reads the next lane: 1 when read (m_LaneCount grows), 0 when the set is full (the file is
  // not opened), -1 when ReadPath failed (the set is unchanged).
  int32_t AddPath(const char *fileName);
  // Reads one lane into row m_LaneCount (clamped to the last row) without counting it: 1, or 0
  // when the file cannot be opened, is damaged or, once a lane was counted, has another point
  // count than the lanes before. Before the first lane counted, each read shapes the table.
  // NULL names "path.pth".
  int32_t ReadPath(const char *fileName);

  // Cell (lane, point), both clamped to the table; NULL only before the first lane was read
  // (or when the set holds no lanes or the lanes no points).
  rkPathPoint *GetPoint(uint32_t lane, uint32_t point);

  rkTable2D<rkPathPoint *> m_Lanes;  // m_MaxLanes rows of m_PointCount cells once a lane is read
  uint32_t m_PointCount;             // 0 until the first lane is read
  uint32_t m_LoopFlag;               // 0 until a lane is read; then its trailing number + 1
  uint32_t m_LaneCount;              // lanes read
  uint32_t m_MaxLanes;
  rkPathPoint *m_DefaultPoint;       // owned; (0, 0), in every cell of a row not read yet

 private:
  void FreeLanes();  // the table, its points and the default point
  void StorePoint(uint32_t lane, uint32_t point, rkPathPoint *value);
};
