// Lists, arrays and strings of containers.
#include "rkList.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "rkArray.h"
#include "rkString.h"

// Holds reference-counted containers in a doubly linked list and in a slot array that grows and
// shrinks, and keeps text as an owned copy. A list node stands for one reference: AddRear takes
// it, and the node's destructor gives it back. Removals end in Remove, which moves the cursor off
// the node, unlinks it, lowers the count and only then deletes it. The cursor m_Current is shared
// by Next, the removals and CopyFrom, so a caller's own walk is affected by them. The array
// likewise owns one reference for each filled slot.
rkListNode::~rkListNode() {
  rkContainer *object = m_Object;
  m_Object = nullptr;
  if (object != nullptr) object->Release();
}

// ---------------------------------------------------------------------------------------------

rkList::rkList(const char *name)
    : rkContainer(name != nullptr && name[0] != '\0' ? name : "LIST"),
      m_Head(nullptr), m_Tail(nullptr), m_Current(nullptr), m_Count(0) {}

rkList::~rkList() { rkList::RemoveAll(); }

void rkList::Init() {
  m_Head = m_Tail = m_Current = nullptr;
  m_Count = 0;
}

int32_t rkList::AddRear(rkContainer *object) {
  if (object == nullptr) return 0;
  rkListNode *node = new (std::nothrow) rkListNode(object);
  if (node == nullptr) return 0;
  // The reference is taken only once the node exists, so a failed allocation leaves the object's
  // count as it was.
  object->Hold();
  if (m_Head == nullptr && m_Tail == nullptr) {
    // Only the first node sets the cursor; later additions leave a walk where it stands.
    m_Head = m_Tail = m_Current = node;
  } else {
    node->m_Prev = m_Tail;
    m_Tail->m_Next = node;
    m_Tail = node;
  }
  ++m_Count;
  return 1;
}

int32_t rkList::Next() {
  if (m_Current == nullptr || m_Current->m_Next == nullptr) return 0;
  m_Current = m_Current->m_Next;
  return 1;
}

void rkList::Unlink(rkListNode *node) {
  if (node->m_Prev != nullptr) node->m_Prev->m_Next = node->m_Next;
  if (node->m_Next != nullptr) node->m_Next->m_Prev = node->m_Prev;
  if (m_Head == node) m_Head = node->m_Next;
  if (m_Tail == node) m_Tail = node->m_Prev;
  node->m_Prev = node->m_Next = nullptr;
}

void rkList::Dropped(rkListNode *node) {
  // Counted out before the release: the object's destructor may walk this list.
  if (m_Count > 0) --m_Count;
  // When the last node goes, the pointers are cleared before the delete, so a destructor that
  // looks at the list finds it empty.
  if (m_Count == 0) Init();
  delete node;
}

int32_t rkList::Remove(rkListNode *node, rkListNode *successor) {
  if (node == nullptr || m_Count == 0) return 0;
  // The cursor must leave the node before it is freed. The caller picks the successor: the
  // following node, or the preceding one in RemoveTail.
  if (m_Current == node) m_Current = successor;
  Unlink(node);
  Dropped(node);
  return 1;
}

int32_t rkList::RemoveHead() { return m_Head ? Remove(m_Head, m_Head->m_Next) : 0; }

int32_t rkList::RemoveTail() { return m_Tail ? Remove(m_Tail, m_Tail->m_Prev) : 0; }

int32_t rkList::RemoveCurrent() {
  if (m_Current == nullptr) return 0;
  if (m_Current == m_Head) return RemoveHead();
  if (m_Current == m_Tail) return RemoveTail();
  return Remove(m_Current, m_Current->m_Next);
}

int32_t rkList::RemoveByID(uint32_t id) {
  for (rkListNode *node = m_Head; node != nullptr; node = node->m_Next)
    if (node->m_Object->m_ID == id) return Remove(node, node->m_Next);
  return 0;
}

int32_t rkList::RemoveByName(const char *name) {
  if (name == nullptr) return 0;
  for (rkListNode *node = m_Head; node != nullptr; node = node->m_Next) {
    const char *own = node->m_Object->m_Name;
    if (own != nullptr && std::strcmp(own, name) == 0) return Remove(node, node->m_Next);
  }
  return 0;
}

int32_t rkList::RemoveAll() {
  if (m_Head == nullptr || m_Count == 0) return 0;
  // From the head, RemoveCurrent takes the first node and steps the cursor on, so objects are
  // released front to back.
  m_Current = m_Head;
  while (m_Count > 0 && m_Current != nullptr) RemoveCurrent();
  return 1;
}

void rkList::CopyFrom(rkList &source) {
  if (&source == this) return;  // copying a list onto itself would only empty it
  rkContainer *noted = source.m_Current ? source.m_Current->m_Object : nullptr;
  uint32_t notedID = noted ? noted->m_ID : 0;
  rkList::RemoveAll();
  if (source.m_Head == nullptr) return;
  source.m_Current = source.m_Head;
  do {
    AddRear(source.m_Current->m_Object);
  } while (source.Next());
  m_Current = m_Head;
  source.m_Current = nullptr;
  if (noted == nullptr) return;
  // The copy loop walked with the source's own cursor, so that cursor is put back by ID. If two
  // nodes carry the same ID, it lands on the first.
  for (rkListNode *node = source.m_Head; node != nullptr; node = node->m_Next) {
    if (node->m_Object->m_ID == notedID) {
      source.m_Current = node;
      break;
    }
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
const uint32_t kMinSlots = 16;
}

rkArray::rkArray(const char *name, uint32_t initialCapacity)
    : rkContainer(name), m_Count(0), m_Capacity(0), m_Items(nullptr) {
  Resize(initialCapacity > kMinSlots ? initialCapacity : kMinSlots);
}

rkArray::~rkArray() {
  Clear();
  std::free(m_Items);
  m_Items = nullptr;
  m_Capacity = 0;
}

// If realloc fails, the old block and capacity stay in use. Slots cut off by shrinking get no
// Release, so callers must have emptied them first.
bool rkArray::Resize(uint32_t slots) {
  if (slots < kMinSlots) slots = kMinSlots;
  if (slots == m_Capacity && m_Items != nullptr) return true;
  void *fresh = std::realloc(m_Items, sizeof(rkContainer *) * static_cast<size_t>(slots));
  if (fresh == nullptr) return false;
  m_Items = static_cast<rkContainer **>(fresh);
  for (uint32_t i = m_Capacity; i < slots; ++i) m_Items[i] = nullptr;
  m_Capacity = slots;
  return true;
}

rkContainer *rkArray::Get(uint32_t index) const {
  if (m_Items == nullptr || index >= m_Capacity) return nullptr;
  return m_Items[index];
}

// Returns the capacity, also when the object is refused. In a fresh array of 16 slots, index 3
// gives a count of 4 and returns 16; index 20 then grows the array to 21 slots and returns 21.
uint32_t rkArray::Set(uint32_t index, rkContainer *object) {
  if (object == nullptr) return m_Capacity;
  // Growth that cannot reach the index (no memory, or an index with no slot after it) fails.
  if (index >= m_Capacity || m_Items == nullptr) {
    if (index == UINT32_MAX || !Resize(index + 1)) return m_Capacity;
  }
  // Held before the old occupant is released, so storing the same object again cannot drop its
  // last reference.
  object->Hold();
  rkContainer *old = m_Items[index];
  m_Items[index] = object;
  if (index >= m_Count) m_Count = index + 1;
  if (old != nullptr) old->Release();
  // Shrink to one past the highest used slot.
  uint32_t top = m_Capacity;
  while (top > 0 && m_Items[top - 1] == nullptr) --top;
  if (top < m_Capacity) {
    Resize(top);
    m_Count = top;
  }
  return m_Capacity;
}

uint32_t rkArray::Add(rkContainer *object) {
  // At the minimum capacity there may be free slots after m_Count, and the first of them is used.
  // With 16 of 16 taken, the object goes to index 16 and the capacity becomes 17.
  if (m_Capacity == kMinSlots && m_Count < kMinSlots) return Set(m_Count, object);
  return Set(m_Capacity, object);
}

void rkArray::Clear() {
  if (m_Items != nullptr) {
    for (uint32_t i = m_Capacity; i-- > 0;) {
      rkContainer *object = m_Items[i];
      if (object == nullptr) continue;
      // The slot is emptied before the release, so a destructor that reaches this array no longer
      // finds the dying object.
      m_Items[i] = nullptr;
      object->Release();
    }
  }
  m_Count = 0;
  Resize(kMinSlots);
}

// ---------------------------------------------------------------------------------------------

rkString::rkString(const char *text) : rkContainer(nullptr), m_Length(0), m_Text(nullptr) {
  SetString(text);
}

rkString::~rkString() {
  std::free(m_Text);
  m_Text = nullptr;
  m_Length = 0;
}

int32_t rkString::SetString(const char *text) {
  if (text == nullptr) text = "";
  size_t length = std::strlen(text);
  // The copy is made before the old text is freed, so text may point into the string's own buffer.
  // Without memory the string ends up with a null m_Text and length 0.
  char *copy = static_cast<char *>(std::malloc(length + 1));
  std::free(m_Text);
  m_Text = copy;
  m_Length = 0;
  if (copy != nullptr) {
    std::memcpy(copy, text, length + 1);
    m_Length = static_cast<int32_t>(length);
  }
  return 0;
}
