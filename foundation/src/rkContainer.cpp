// Containers, the identifier generator and the report function.
#include "rkContainer.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Hands out and recycles numeric identifiers, keeps the name a container carries, and passes error
// reports to one global hook. A message goes from rkReport, which formats it, through the
// container's Error, which adds the name, to rkErrorBox and the hook. The generator serves
// released identifiers from a linked list before it advances its counter. inCount has to agree
// with that list, and both GetID and ReleaseID check this before they touch it.
const uint32_t kDefaultStyle = 0x30;
const size_t kReportSize = 2048;
const char kGeneratorCaption[] = "Problème rkIDGenerator";

rkReportHook g_ReportHook = nullptr;

// Null and empty names both become null, so a container without a name owns no memory. The copy
// comes from malloc and has to go back through free.
char *CopyName(const char *name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  size_t length = std::strlen(name);
  char *copy = static_cast<char *>(std::malloc(length + 1));
  if (copy != nullptr) std::memcpy(copy, name, length + 1);
  return copy;
}

}  // namespace

RK_API rkIDGenerator g_IDGenerator;

// Without a hook the message is dropped; the result is 1 either way.
int32_t rkErrorBox(const char *text, const char *caption, uint32_t style) {
  if (g_ReportHook != nullptr) g_ReportHook(text ? text : "", caption ? caption : "", style);
  return 1;
}

// The old hook is returned so that a caller can put it back later; null turns reports off.
rkReportHook rkSetReportHook(rkReportHook hook) {
  rkReportHook previous = g_ReportHook;
  g_ReportHook = hook;
  return previous;
}

// ---------------------------------------------------------------------------------------------

rkIDGenerator::rkIDGenerator() : m_NextID(1), m_UsedCount(0), inCount(0), freeIDListHead(nullptr) {}

rkIDGenerator::~rkIDGenerator() {
  ClearFreeList();
  inCount = 0;
}

// Leaves inCount alone, so the caller has to zero it too, or Consistent would fail from then on.
void rkIDGenerator::ClearFreeList() {
  rkFreeIDNode *node = freeIDListHead;
  while (node != nullptr) {
    rkFreeIDNode *next = node->m_Next;
    delete node;
    node = next;
  }
  freeIDListHead = nullptr;
}

bool rkIDGenerator::Consistent() {
  if ((inCount != 0) != (freeIDListHead != nullptr)) {
    rkErrorBox("Incohérence entre compteur inCount et pointeur de liste freeIDListHead",
               kGeneratorCaption, kDefaultStyle);
    return false;
  }
  return true;
}

// Zero means failure and is never a valid identifier. The last one released comes back first: with
// 1, 2 and 3 out, releasing 2 makes the next calls give 2, then 4.
uint32_t rkIDGenerator::GetID() {
  if (m_NextID == 0 && inCount == 0) return 0;  // identifier space used up
  if (!Consistent()) return 0;
  if (freeIDListHead != nullptr) {
    rkFreeIDNode *node = freeIDListHead;
    uint32_t id = node->m_ID;
    freeIDListHead = node->m_Next;
    delete node;
    --inCount;
    ++m_UsedCount;
    return id;
  }
  uint32_t id = m_NextID++;
  ++m_UsedCount;
  return id;
}

void rkIDGenerator::ReleaseID(uint32_t id) {
  if (!Consistent()) return;
  // Once the counter has wrapped to 0 every non-zero identifier has been handed out.
  if (id == 0 || (m_NextID != 0 && id >= m_NextID)) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Cet ID n'a pas pu être fourni : %ld, valeur ID maximale en cours : %ld",
                  static_cast<long>(id), static_cast<long>(m_NextID - 1));
    rkErrorBox(text, kGeneratorCaption, kDefaultStyle);
    return;
  }
  for (rkFreeIDNode *node = freeIDListHead; node != nullptr; node = node->m_Next)
    if (node->m_ID == id) return;  // given back twice: ignored
  if (m_UsedCount > 0) --m_UsedCount;
  // With nothing left in use, numbering restarts at 1. The list has to go as well, since its
  // identifiers would otherwise be handed out twice.
  if (m_UsedCount == 0) {
    inCount = 0;
    m_NextID = 1;
    ClearFreeList();
    return;
  }
  rkFreeIDNode *node = new (std::nothrow) rkFreeIDNode(freeIDListHead, id);
  if (node == nullptr) return;  // not kept for reuse
  freeIDListHead = node;
  ++inCount;
}

// ---------------------------------------------------------------------------------------------

rkContainer::rkContainer(const char *name)
    : m_Name(CopyName(name)), m_Owner(nullptr), m_RefCount(0), m_ID(0) {}

rkContainer::~rkContainer() {
  std::free(m_Name);
  m_Name = nullptr;
}

void rkContainer::SetName(const char *name) {
  char *copy = CopyName(name);  // copied first: name may be the current one
  std::free(m_Name);
  m_Name = copy;
}

void rkContainer::Error(const char *message, int32_t style) {
  char *text = static_cast<char *>(std::malloc(kReportSize));
  if (text == nullptr) return;
  std::snprintf(text, kReportSize, "Nom du Container : %s\n%s", m_Name ? m_Name : "",
                message ? message : "");
  rkErrorBox(text, "Erreur rkContainer !",
             style == 0 ? kDefaultStyle : static_cast<uint32_t>(style));
  std::free(text);
}

// The text is cut to 2047 characters here, and again in Error once the name stands in front.
void rkReport(rkContainer *who, int32_t style, const char *format, ...) {
  if (who == nullptr) return;
  char *text = static_cast<char *>(std::malloc(kReportSize));
  if (text == nullptr) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, kReportSize, format, args);
  va_end(args);
  who->Error(text, style);
  std::free(text);
}
