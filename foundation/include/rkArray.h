// Growable array of container pointers indexed from 0; every slot holds a reference on its
// object. The storage has at least 16 slots and above that exactly m_Count slots.
#pragma once

#include "rkContainer.h"

class RK_API rkArray : public rkContainer {
 public:
  explicit rkArray(const char *name = nullptr, uint32_t initialCapacity = 16);
  ~rkArray() override;

  rkContainer *Get(uint32_t index) const;  // NULL for an empty slot or beyond the storage
  // Puts the object (non-null) into the slot, growing the storage; returns m_Capacity. When the
  // storage cannot be grown to reach the index, nothing changes.
  uint32_t Set(uint32_t index, rkContainer *object);
  uint32_t Add(rkContainer *object);  // at index m_Count
  uint32_t GetCount() const { return m_Count; }
  void Clear();  // releases every element, last slot first

  uint32_t m_Count;       // one past the highest used index
  uint32_t m_Capacity;    // slots of m_Items; never below 16
  rkContainer **m_Items;  // owned storage; an empty slot is NULL

 private:
  bool Resize(uint32_t slots);  // false (and unchanged) when the allocation fails
};
