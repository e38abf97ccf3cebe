// QnObjectArray: the engine's list of engine objects, a doubly linked list with a cursor.
// A node keeps the object's registry identifier and looks it up on every read, so an object
// deleted through the registry reads back as NULL from every list that held it. Each node holds
// one reference to its object, taken at insertion and released at removal.
#pragma once

#include <cstdint>

#include "QnObject.h"

struct QnObjectArrayNode {
  QnObjectArrayNode *prev;
  QnObjectArrayNode *next;
  int id;               // registry identifier of the object
  uint64_t serial;      // registration serial: tells the object from a later holder of the id
};

class QUON_API QnObjectArray {
 public:
  QnObjectArray();
  virtual ~QnObjectArray();

  virtual int GetObjectSize();

  int GetCount() const { return m_Count; }
  int ListEmpty() const { return m_Count == 0 ? 1 : 0; }
  // 1 when the cursor is off the list.
  int EndOfList() const { return m_Cursor == nullptr ? 1 : 0; }
  int GetCursorIndex() const { return m_CursorIndex; }

  // The object of the cursor node; NULL off the list or when the object is gone.
  QnObject *GetData();
  void Reset();
  QnObject *Next();
  QnObject *Previous();
  // Object at a 0-based position (cursor left there); NULL and cursor unmoved when out of range.
  QnObject *Seek(int position);
  // 1 with the cursor on the object's node, else 0 with the cursor off the list.
  int Seek(QnObject *object);
  // These two walk from the head and stop at the first node whose object is gone; the cursor is
  // left where it was.
  int IsHere(QnObject *object);
  QnObject *FindByName(const char *name);

  // NULL objects and objects without a registry identifier are ignored.
  void InsertFront(QnObject *object);
  void InsertRear(QnObject *object);
  void InsertAt(QnObject *object);

  // Each returns the object when it still exists after its release, else NULL.
  QnObject *RemoveFront();
  QnObject *RemoveRear();
  QnObject *RemoveAt();
  int Remove(QnObject *object);
  void Clear();

 private:
  QnObjectArray(const QnObjectArray &) = delete;
  QnObjectArray &operator=(const QnObjectArray &) = delete;

  QnObjectArrayNode *NewNode(QnObject *object);
  QnObject *Lookup(const QnObjectArrayNode *node) const;
  QnObject *Unlink(QnObjectArrayNode *node);

  QnObjectArrayNode *m_Cursor;
  QnObjectArrayNode *m_Head;
  QnObjectArrayNode *m_Tail;
  int m_Count;
  int m_CursorIndex;
};
