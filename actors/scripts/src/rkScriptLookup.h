// Look-ups the action classes share: sequences of an actor by name, without moving the cursor
// of the actor's sequence list (the actor step may be walking it).
#pragma once

#include <cstdint>

class rkActor;
class rkActionSequence;

// The first sequence of the actor whose name begins with prefix (exact: whose name equals it).
rkActionSequence *rkFindSequence(rkActor *actor, const char *prefix, uint32_t length, bool exact);
// True while the sequence is one of the actor's.
bool rkActorHoldsSequence(rkActor *actor, const rkActionSequence *sequence);
// A heap copy of text (new[]), NULL for NULL.
char *rkCopyText(const char *text);
