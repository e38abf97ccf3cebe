// Look-ups the action classes share.
#include "rkScriptLookup.h"

#include <cstring>
#include <new>

#include "rkActionSequence.h"
#include "rkActor.h"

// Walks an actor's sequence list node by node from m_Head, and copies text. Null arguments end in
// null or false. The search returns the first match in list order, so when several names share a
// prefix the order of the list decides.
rkActionSequence *rkFindSequence(rkActor *actor, const char *prefix, uint32_t length,
                                 bool exact) {
  if (actor == nullptr || actor->SequencesList == nullptr || prefix == nullptr) return nullptr;
  for (rkListNode *node = actor->SequencesList->m_Head; node != nullptr; node = node->m_Next) {
    const char *name = node->m_Object->m_Name;
    if (name == nullptr) continue;
    // length counts in the prefix form only: "ASeqBump" with 8 also finds "ASeqBump1", while exact
    // ignores length.
    if (exact ? std::strcmp(name, prefix) == 0 : std::strncmp(name, prefix, length) == 0) {
      return static_cast<rkActionSequence *>(node->m_Object);
    }
  }
  return nullptr;
}

bool rkActorHoldsSequence(rkActor *actor, const rkActionSequence *sequence) {
  if (actor == nullptr || actor->SequencesList == nullptr || sequence == nullptr) return false;
  for (rkListNode *node = actor->SequencesList->m_Head; node != nullptr; node = node->m_Next) {
    // Compared by address; the sequence asked about is never read through.
    if (node->m_Object == sequence) return true;
  }
  return false;
}

char *rkCopyText(const char *text) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  char *copy = new (std::nothrow) char[length + 1];
  if (copy != nullptr) std::memcpy(copy, text, length + 1);
  return copy;
}
