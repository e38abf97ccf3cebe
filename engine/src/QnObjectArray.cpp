// QnObjectArray: nodes keep registry identifiers and are looked up on every read.
#include "QnObjectArray.h"

#include <cstring>
#include <new>

#include "QnObjectRegistry.h"

// Keeps a doubly linked list of counted references to registered objects. Nodes hold an identifier
// and a serial instead of a pointer, so reading goes through the registry and yields null for an
// object that is gone. One cursor with its index serves stepping and seeking; inserting and
// removing adjust both together, and an index of -1 goes with a null cursor.
QnObjectArray::QnObjectArray()
    : m_Cursor(nullptr), m_Head(nullptr), m_Tail(nullptr), m_Count(0), m_CursorIndex(-1) {}

QnObjectArray::~QnObjectArray() { Clear(); }

int QnObjectArray::GetObjectSize() {
  return (int)sizeof(*this) + m_Count * (int)sizeof(QnObjectArrayNode);
}

// A node made for one object never reads a later holder of the same identifier: the
// registration serial must still match.
QnObject *QnObjectArray::Lookup(const QnObjectArrayNode *node) const {
  if (node == nullptr) return nullptr;
  return g_ObjectRegistry.GetObjectBySerial(node->id, node->serial);
}

QnObject *QnObjectArray::GetData() { return Lookup(m_Cursor); }

void QnObjectArray::Reset() {
  m_Cursor = m_Head;
  m_CursorIndex = m_Head != nullptr ? 0 : -1;
}

QnObject *QnObjectArray::Next() {
  if (m_Cursor == nullptr) return nullptr;
  m_Cursor = m_Cursor->next;
  m_CursorIndex = m_Cursor != nullptr ? m_CursorIndex + 1 : -1;
  return Lookup(m_Cursor);
}

QnObject *QnObjectArray::Previous() {
  if (m_Cursor == nullptr) return nullptr;
  m_Cursor = m_Cursor->prev;
  m_CursorIndex = m_Cursor != nullptr ? m_CursorIndex - 1 : -1;
  return Lookup(m_Cursor);
}

// Walks from the cursor rather than from the head: from index 2, Seek(5) takes three steps. The
// range check keeps the walk on real nodes.
QnObject *QnObjectArray::Seek(int position) {
  if (position < 0 || position >= m_Count) return nullptr;
  if (m_Cursor == nullptr) Reset();
  while (m_CursorIndex < position) {
    m_Cursor = m_Cursor->next;
    ++m_CursorIndex;
  }
  while (m_CursorIndex > position) {
    m_Cursor = m_Cursor->prev;
    --m_CursorIndex;
  }
  return Lookup(m_Cursor);
}

// Leaves the cursor on the match, which Remove relies on, or clears it when nothing matches.
int QnObjectArray::Seek(QnObject *object) {
  Reset();
  for (QnObject *o = GetData(); o != nullptr; o = Next()) {
    if (o == object) return 1;
  }
  m_Cursor = nullptr;
  m_CursorIndex = -1;
  return 0;
}

// Puts the cursor back afterwards, so a caller can ask this in the middle of its own pass.
int QnObjectArray::IsHere(QnObject *object) {
  QnObjectArrayNode *cursor = m_Cursor;
  int index = m_CursorIndex;
  int found = Seek(object);
  m_Cursor = cursor;
  m_CursorIndex = index;
  return found;
}

QnObject *QnObjectArray::FindByName(const char *name) {
  if (name == nullptr) return nullptr;
  QnObjectArrayNode *cursor = m_Cursor;
  int index = m_CursorIndex;
  QnObject *found = nullptr;
  Reset();
  for (QnObject *o = GetData(); o != nullptr; o = Next()) {
    // With duplicate names, the one nearest the head wins.
    if (o->GetName() != nullptr && strcmp(o->GetName(), name) == 0) {
      found = o;
      break;
    }
  }
  m_Cursor = cursor;
  m_CursorIndex = index;
  return found;
}

// Takes the reference and counts the node before it is linked, so the caller must link what it
// gets. Null means that nothing was taken.
QnObjectArrayNode *QnObjectArray::NewNode(QnObject *object) {
  if (object == nullptr || object->GetID() <= 0) return nullptr;
  QnObjectArrayNode *node = new (std::nothrow) QnObjectArrayNode;
  if (node == nullptr) return nullptr;
  node->prev = node->next = nullptr;
  node->id = object->GetID();
  node->serial = g_ObjectRegistry.GetSerial(node->id);
  object->AddRef();
  ++m_Count;
  return node;
}

void QnObjectArray::InsertFront(QnObject *object) {
  QnObjectArrayNode *node = NewNode(object);
  if (node == nullptr) return;
  if (m_Head == nullptr) {
    m_Head = m_Tail = node;
    return;
  }
  node->next = m_Head;
  m_Head->prev = node;
  m_Head = node;
  // The cursor stays on its node, which now lies one place further back.
  if (m_Cursor != nullptr) ++m_CursorIndex;
}

void QnObjectArray::InsertRear(QnObject *object) {
  QnObjectArrayNode *node = NewNode(object);
  if (node == nullptr) return;
  if (m_Head == nullptr) {
    m_Head = m_Tail = node;
    // Unlike InsertFront, the first insertion here also places the cursor.
    m_Cursor = node;
    m_CursorIndex = 0;
    return;
  }
  node->prev = m_Tail;
  m_Tail->next = node;
  m_Tail = node;
}

// Inserts before the cursor, which stays on its object with its index one higher; without a cursor
// the object goes to the front.
void QnObjectArray::InsertAt(QnObject *object) {
  if (m_Cursor == nullptr) {
    InsertFront(object);
    return;
  }
  QnObjectArrayNode *node = NewNode(object);
  if (node == nullptr) return;
  node->next = m_Cursor;
  node->prev = m_Cursor->prev;
  if (m_Cursor->prev != nullptr)
    m_Cursor->prev->next = node;
  else
    m_Head = node;
  m_Cursor->prev = node;
  ++m_CursorIndex;
}

// Frees an already unlinked node and releases its object; returns the object when it lives on.
QnObject *QnObjectArray::Unlink(QnObjectArrayNode *node) {
  // The lookup needs the node, so it comes before the delete. Release comes last, because it may
  // run the object's destructor.
  QnObject *object = Lookup(node);
  delete node;
  --m_Count;
  if (object == nullptr) return nullptr;
  return object->Release() != 0 ? object : nullptr;
}

QnObject *QnObjectArray::RemoveFront() {
  QnObjectArrayNode *node = m_Head;
  if (node == nullptr) return nullptr;
  if (node == m_Tail) {
    m_Head = m_Tail = m_Cursor = nullptr;
    m_CursorIndex = -1;
  } else {
    m_Head = node->next;
    m_Head->prev = nullptr;
    // A cursor on the removed node moves to the new head and keeps index 0; one further back loses
    // one place.
    if (m_Cursor == node)
      m_Cursor = m_Head;
    else if (m_Cursor != nullptr)
      --m_CursorIndex;
  }
  return Unlink(node);
}

QnObject *QnObjectArray::RemoveRear() {
  QnObjectArrayNode *node = m_Tail;
  if (node == nullptr) return nullptr;
  if (node == m_Head) {
    m_Head = m_Tail = m_Cursor = nullptr;
    m_CursorIndex = -1;
  } else {
    m_Tail = node->prev;
    m_Tail->next = nullptr;
    // There is no node after the tail, so the cursor falls back to the one before.
    if (m_Cursor == node) {
      m_Cursor = m_Tail;
      --m_CursorIndex;
    }
  }
  return Unlink(node);
}

QnObject *QnObjectArray::RemoveAt() {
  QnObjectArrayNode *node = m_Cursor;
  if (node == nullptr) return nullptr;
  if (node == m_Tail) return RemoveRear();
  if (node == m_Head) return RemoveFront();
  node->prev->next = node->next;
  node->next->prev = node->prev;
  // The next node takes over the removed position, so the index stays as it is.
  m_Cursor = node->next;
  return Unlink(node);
}

int QnObjectArray::Remove(QnObject *object) {
  QnObjectArrayNode *remembered = m_Cursor;
  int rememberedIndex = m_CursorIndex;
  if (!Seek(object)) {
    m_Cursor = remembered;
    m_CursorIndex = rememberedIndex;
    return 0;
  }
  bool removingRemembered = m_Cursor == remembered;
  // The remembered index drops by one if the removed node lay before it: a cursor at 4 returns to
  // 3 after index 1 is removed. If the cursor's own node goes, it stays where RemoveAt put it.
  bool rememberedFollows = !removingRemembered && remembered != nullptr && m_CursorIndex < rememberedIndex;
  RemoveAt();
  if (!removingRemembered) {
    m_Cursor = remembered;
    m_CursorIndex = remembered == nullptr ? -1 : (rememberedFollows ? rememberedIndex - 1 : rememberedIndex);
  }
  return 1;
}

// RemoveFront unlinks each node before releasing its object, so the list is consistent whenever a
// destructor runs.
void QnObjectArray::Clear() {
  while (m_Head != nullptr) RemoveFront();
}
