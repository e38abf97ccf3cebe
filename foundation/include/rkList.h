// Doubly linked list of containers with one built-in iterator (m_Current). The list holds a
// reference on every object it stands in; removing a node releases its object.
#pragma once

#include "rkContainer.h"

class RK_API rkListNode {
 public:
  explicit rkListNode(rkContainer *object) : m_Prev(nullptr), m_Next(nullptr), m_Object(object) {}
  virtual ~rkListNode();  // releases m_Object

  rkListNode *m_Prev;     // NULL at the head
  rkListNode *m_Next;     // NULL at the tail
  rkContainer *m_Object;  // never NULL; the node counts among its references
};

class RK_API rkList : public rkContainer {
 public:
  explicit rkList(const char *name = nullptr);  // null or empty name: "LIST"
  ~rkList() override;

  void Init();  // empties the fields without touching any node
  int32_t AddRear(rkContainer *object);  // 1, or 0 when no node could be made
  int32_t Next();                        // 1 when moved; 0 at the tail or without current
  int32_t RemoveHead();
  int32_t RemoveTail();
  int32_t RemoveCurrent();
  int32_t RemoveByID(uint32_t id);
  int32_t RemoveByName(const char *name);
  int32_t RemoveAll();                   // 1 when the list was not empty
  void CopyFrom(rkList &source);

  rkListNode *m_Head;     // NULL exactly when the list is empty
  rkListNode *m_Tail;
  rkListNode *m_Current;  // may be NULL on a non-empty list
  uint32_t m_Count;

 private:
  void Unlink(rkListNode *node);  // takes a middle or end node out, keeps the count
  void Dropped(rkListNode *node);  // destroys a node already unlinked and counts it out
  // Unlinks and destroys a node; a current node passes the iterator to `successor`.
  int32_t Remove(rkListNode *node, rkListNode *successor);
};
