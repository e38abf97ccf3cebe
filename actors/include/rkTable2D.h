// A jagged two-dimensional table with clamped accessors: a row index beyond the last row gives
// the last row, an element index beyond a row's last element gives that element. Not a
// container; its owner sets the shape, allocates, and clears it (the destructor clears too).
#pragma once

#include <cstdint>
#include <new>

#define RKTABLE2D_FULL 3  // every row has m_Cols elements
#define RKTABLE2D_OPEN 4  // every row starts empty and its owner fills it

template <typename T>
struct rkTable2DRow {
  uint32_t m_Count = 0;
  T *m_Elements = nullptr;  // owned; NULL when m_Count is 0

  // The element at index, clamped to the last one. An empty row gives a scratch element that
  // holds T() (reading an empty row is outside what the system does).
  T &GetAt(uint32_t index) {
    if (m_Count == 0) {
      static T scratch;
      scratch = T();
      return scratch;
    }
    return m_Elements[index < m_Count ? index : m_Count - 1];
  }
  // Replaces the elements by count zeroed ones; false (row unchanged) when out of memory.
  bool Allocate(uint32_t count) {
    T *elements = nullptr;
    if (count != 0) {
      elements = new (std::nothrow) T[count]();
      if (elements == nullptr) return false;
    }
    delete[] m_Elements;
    m_Elements = elements;
    m_Count = count;
    return true;
  }
  void Clear() {
    delete[] m_Elements;
    m_Elements = nullptr;
    m_Count = 0;
  }
};

template <typename T>
struct rkTable2D {
  uint32_t m_Rows = 0;
  uint32_t m_Cols = 0;
  uint32_t m_Shape = RKTABLE2D_FULL;
  rkTable2DRow<T> *m_RowArray = nullptr;  // owned; m_Rows rows

  rkTable2D() = default;
  ~rkTable2D() { Clear(); }
  rkTable2D(const rkTable2D &) = delete;
  rkTable2D &operator=(const rkTable2D &) = delete;

  // Rows of cols elements for a full table (elements zeroed here; the system writes them all
  // before reading), empty rows for an open one. A table allocated again is cleared first.
  // Returns 0, or -1 when out of memory (the table is then empty).
  int32_t Allocate(uint32_t rows, uint32_t cols) {
    Clear();
    if (rows == 0) return 0;
    m_RowArray = new (std::nothrow) rkTable2DRow<T>[rows]();
    if (m_RowArray == nullptr) return -1;
    m_Rows = rows;
    m_Cols = cols;
    if (m_Shape == RKTABLE2D_FULL) {
      for (uint32_t i = 0; i < rows; ++i) {
        if (!m_RowArray[i].Allocate(cols)) {
          Clear();
          return -1;
        }
      }
    }
    return 0;
  }
  // The row at index, clamped to the last one; an empty table gives an empty scratch row.
  rkTable2DRow<T> &GetRow(uint32_t index) {
    if (m_Rows == 0) {
      static rkTable2DRow<T> empty;
      empty.m_Count = 0;
      empty.m_Elements = nullptr;
      return empty;
    }
    return m_RowArray[index < m_Rows ? index : m_Rows - 1];
  }
  void Clear() {
    for (uint32_t i = 0; i < m_Rows; ++i) m_RowArray[i].Clear();
    delete[] m_RowArray;
    m_RowArray = nullptr;
    m_Rows = 0;
    m_Cols = 0;
  }
};
