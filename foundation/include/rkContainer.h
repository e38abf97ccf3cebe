// Base object of the foundation classes: name, owner, reference count and process-wide
// identifier, and the end point of every diagnostic (Error). Single-threaded, no locks.
#pragma once

#include <cstdint>

#include "rkApi.h"

// Result codes shared by the library's searches and readers.
#define RK_OK 0
#define RK_NOTFOUND (-999)
#define RK_FOUND (-998)
#define RK_FILENOTFOUND (-1000)
#define RK_BADFORMAT (-10000)

// The one report function of the program. Shows nothing and returns 1. When a report hook is
// set (tests), the hook receives every report before rkErrorBox returns.
typedef void (*rkReportHook)(const char *text, const char *caption, uint32_t style);
RK_API int32_t rkErrorBox(const char *text, const char *caption, uint32_t style);
// Installs the hook (NULL removes it); returns the previous hook.
RK_API rkReportHook rkSetReportHook(rkReportHook hook);

class RK_API rkFreeIDNode {
 public:
  rkFreeIDNode(rkFreeIDNode *next, uint32_t id) : m_Next(next), m_ID(id) {}
  virtual ~rkFreeIDNode() {}

  rkFreeIDNode *m_Next;  // next returned identifier, or NULL
  uint32_t m_ID;
};

// Hands out identifiers from 1 upward; returned ones are reused last-returned-first, and once
// every identifier has come back it starts again from 1.
class RK_API rkIDGenerator {
 public:
  rkIDGenerator();
  virtual ~rkIDGenerator();

  uint32_t GetID();              // 0 when none can be given
  void ReleaseID(uint32_t id);   // id is non-zero
  void ClearFreeList();          // leaves inCount as it is (callers set it)

  uint32_t m_NextID;             // identifier of the next fresh request; starts at 1
  uint32_t m_UsedCount;          // handed out and not given back
  uint32_t inCount;              // nodes on the free list
  rkFreeIDNode *freeIDListHead;  // owned; NULL exactly when inCount is 0

 private:
  bool Consistent();
  rkIDGenerator(const rkIDGenerator &) = delete;
  rkIDGenerator &operator=(const rkIDGenerator &) = delete;
};

RK_API extern rkIDGenerator g_IDGenerator;

class RK_API rkContainer {
 public:
  // A null or empty name leaves the container without a name.
  explicit rkContainer(const char *name = nullptr);
  virtual ~rkContainer();  // frees the name; does not give the identifier back
  // Reports "Nom du Container : <name>\n<message>" through rkErrorBox; style 0 means 0x30.
  virtual void Error(const char *message, int32_t style);

  void SetName(const char *name);

  // Drops one reference. At 0 with no owner the identifier goes back to g_IDGenerator and the
  // object is deleted; an owned object only counts down. The object may be gone on return.
  void Release() {
    if (m_RefCount > 0) --m_RefCount;
    if (m_RefCount == 0 && m_Owner == nullptr) {
      if (m_ID != 0) g_IDGenerator.ReleaseID(m_ID);
      delete this;
    }
  }
  // Takes one reference and gives the container an identifier when it has none yet, as a list
  // node or an array slot does when it keeps the container.
  void Hold() {
    ++m_RefCount;
    if (m_ID == 0) m_ID = g_IDGenerator.GetID();
  }

  char *m_Name;           // owned heap copy, or NULL for no name
  rkContainer *m_Owner;   // not owned; while set, the last release does not delete
  uint32_t m_RefCount;    // references held by lists, arrays and other holders
  uint32_t m_ID;          // from g_IDGenerator; 0 = none yet

 private:
  rkContainer(const rkContainer &) = delete;
  rkContainer &operator=(const rkContainer &) = delete;
};

// Formats into a heap buffer of 2048 bytes (cut to fit) and passes the text to the
// container's Error with the given style. The format helper of every class's reports.
RK_API void rkReport(rkContainer *who, int32_t style, const char *format, ...)
    __attribute__((format(printf, 3, 4)));
