// Searches of the actor engine over foundation lists. They walk with their own node pointer, so
// a pass that walks the same list is not disturbed; a search that finds leaves the list's cursor
// on the node found, as every search of the system does.
#pragma once

#include <cstdint>
#include <cstring>

#include "rkList.h"

inline bool rkListHolds(const rkList *list, const rkContainer *object) {
  for (const rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    if (node->m_Object == object) return true;
  }
  return false;
}

// The first object with exactly that name (an object without a name never matches), or NULL.
inline rkContainer *rkListFindName(rkList *list, const char *name) {
  if (name == nullptr) return nullptr;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    const char *own = node->m_Object->m_Name;
    if (own != nullptr && std::strcmp(own, name) == 0) {
      list->m_Current = node;
      return node->m_Object;
    }
  }
  return nullptr;
}

// The first object with that identifier (0 never matches), or NULL.
inline rkContainer *rkListFindID(rkList *list, uint32_t id) {
  if (id == 0) return nullptr;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    if (node->m_Object->m_ID == id) {
      list->m_Current = node;
      return node->m_Object;
    }
  }
  return nullptr;
}
