// rkSoundMixer: the two sound lists, the searches by identifier, name or object, the addressed
// operations and the poll.
#include "rkSoundMixer.h"

#include <cstring>
#include <new>

#include "rkFile.h"
#include "windows.h"

namespace {

// Identifiers are compared by value and names by exact, case-sensitive text. A null name on either
// side matches nothing.
inline bool Matches(rkContainer *object, uint32_t id) { return object->m_ID == id; }
inline bool Matches(rkContainer *object, const char *name) {
  return name && object->m_Name && std::strcmp(object->m_Name, name) == 0;
}
// The key's type decides at compile time; PlayKey uses this to log a missing sound for names but
// not for identifiers.
constexpr bool IsName(uint32_t) { return false; }
constexpr bool IsName(const char *) { return true; }

// The first node from the head whose sound has the key; NULL when there is none.
template <typename Key>
rkListNode *FindNode(rkList *list, Key key) {
  // A null list is treated as empty. If two sounds share a key, the one nearer the head wins.
  for (rkListNode *node = list ? list->m_Head : nullptr; node; node = node->m_Next)
    if (Matches(node->m_Object, key)) return node;
  return nullptr;
}

// A search that leaves the list's m_Current on the match, or NULL (an empty list is left as it
// is).
template <typename Key>
rkSound *Seek(rkList *list, Key key) {
  if (!list || !list->m_Head) return nullptr;
  // RemoveKey and ReloadKey depend on this side effect: their RemoveCurrent takes out the node
  // found here. The cast below requires that the lists hold nothing but rkSound objects.
  list->m_Current = FindNode(list, key);
  return list->m_Current ? static_cast<rkSound *>(list->m_Current->m_Object) : nullptr;
}

// By object: m_Current walks from the head and stays on the tail when the sound is not there.
rkSound *Seek(rkList *list, rkSound *sound) {
  // The comparison is by address, so two sounds with the same name stay distinct. After a miss
  // m_Current rests on an unrelated node, and callers must test the result before using
  // RemoveCurrent.
  if (!list || !list->m_Head) return nullptr;
  list->m_Current = list->m_Head;
  do {
    if (list->m_Current->m_Object == sound) return sound;
  } while (list->Next());
  return nullptr;
}

// A search that leaves m_Current where it is.
template <typename Key>
rkSound *Peek(rkList *list, Key key) {
  // The setters and getters use this form, so asking about a sound does not disturb a position
  // that other code keeps in the list.
  rkListNode *node = FindNode(list, key);
  return node ? static_cast<rkSound *>(node->m_Object) : nullptr;
}

inline void RemoveByKey(rkList *list, uint32_t id) { list->RemoveByID(id); }
inline void RemoveByKey(rkList *list, const char *name) { list->RemoveByName(name); }

inline const char *SourceName(rkFile *file) { return file ? file->GetName() : nullptr; }
inline const char *SourceName(const char *fileName) { return fileName; }

// The sound's own overloads do the work; the pair lets ReloadKey be written once for an open file
// and for a file name.
inline int32_t Load(rkSound *sound, rkFile *file, bool wav) {
  return wav ? sound->LoadWAV(file) : sound->LoadS8B(file);
}
inline int32_t Load(rkSound *sound, const char *fileName, bool wav) {
  return wav ? sound->LoadWAV(fileName) : sound->LoadS8B(fileName);
}

}  // namespace

// Both lists are created here and owned by the mixer. Times are in milliseconds, so the first poll
// in Update takes place no sooner than 100 ms after construction.
rkSoundMixer::rkSoundMixer(const char *name, int32_t reserved)
    : rkContainer(name),
      MixedSoundsList(new rkList("MixedSoundsList")),
      AvailableSoundsList(new rkList("AvailableSoundsList")),
      m_Reserved(reserved),
      m_LastPoll(timeGetTime()),
      m_PollPeriod(100) {}

rkSoundMixer::~rkSoundMixer() {
  delete MixedSoundsList;
  delete AvailableSoundsList;
  MixedSoundsList = AvailableSoundsList = nullptr;
}

// These searches move the given list's m_Current, so code that is walking the same list through it
// loses its place.
int32_t rkSoundMixer::FindSound(rkList *list, rkSound *sound) {
  return Seek(list, sound) ? RKMIXER_FOUND : RKMIXER_NOTFOUND;
}
int32_t rkSoundMixer::FindSound(rkList *list, const char *name) {
  return Seek(list, name) ? RKMIXER_FOUND : RKMIXER_NOTFOUND;
}
int32_t rkSoundMixer::FindSound(rkList *list, uint32_t id) {
  return Seek(list, id) ? RKMIXER_FOUND : RKMIXER_NOTFOUND;
}

int32_t rkSoundMixer::AddSound(rkSound *sound) {
  if (!sound) return RKMIXER_NOTFOUND;
  // Duplicates are recognised by address only. A second sound with an identifier or name already
  // in use is accepted, but searches by that key keep finding the earlier one.
  if (Seek(AvailableSoundsList, sound)) return RKMIXER_ALREADY;
  AvailableSoundsList->AddRear(sound);
  return 0;
}

template <typename Key>
int32_t rkSoundMixer::PlayKey(Key key, int32_t mode) {
  // A sound must be registered in AvailableSoundsList before it can be played. The return value 0
  // means it was found and asked to play; the result of the sound's own Play is not passed on.
  rkSound *sound = Seek(AvailableSoundsList, key);
  if (!sound) {
    if (IsName(key)) Error("rkSoundMixer::Play -> Impossible de trouver le son specifie", 0);
    return RKMIXER_NOTFOUND;
  }
  // A paused sound is still in MixedSoundsList, so this test keeps resuming it from adding a
  // second entry.
  if (!Seek(MixedSoundsList, key)) MixedSoundsList->AddRear(sound);
  sound->Play(mode);
  return 0;
}

int32_t rkSoundMixer::Play(uint32_t id, int32_t mode) { return PlayKey(id, mode); }
int32_t rkSoundMixer::Play(const char *name, int32_t mode) { return PlayKey(name, mode); }

template <typename Key>
int32_t rkSoundMixer::StopKey(Key key, bool pause) {
  // Registration is checked first, so an unknown key is an error, while a known sound that is not
  // in MixedSoundsList gives 0.
  if (!Seek(AvailableSoundsList, key)) {
    Error(pause ? "rkSoundMixer::Pause -> Impossible de trouver le son specifie"
                : "rkSoundMixer::Stop -> Impossible de trouver le son specifie",
          0);
    return RKMIXER_NOTFOUND;
  }
  // A registered sound that was not started through the mixer is left alone.
  if (rkSound *started = Seek(MixedSoundsList, key)) {
    if (pause) {
      // A paused sound keeps its entry: Update removes stopped sounds only, so the pause survives
      // polling.
      started->Pause();
    } else {
      started->Stop();
      // Only the entry among the started sounds goes; the sound stays registered and can be played
      // again with the same key.
      RemoveByKey(MixedSoundsList, key);
    }
  }
  return 0;
}

int32_t rkSoundMixer::Stop(uint32_t id) { return StopKey(id, false); }
int32_t rkSoundMixer::Stop(const char *name) { return StopKey(name, false); }
int32_t rkSoundMixer::Pause(uint32_t id) { return StopKey(id, true); }
int32_t rkSoundMixer::Pause(const char *name) { return StopKey(name, true); }

int32_t rkSoundMixer::Delay() {
  Error("rkSoundMixer::Delay -> non encore code", 0);
  return 0;
}

int32_t rkSoundMixer::Repeat() {
  Error("rkSoundMixer::Repeat -> non encore code", 0);
  return 0;
}

template <typename Key>
int32_t rkSoundMixer::RemoveKey(Key key) {
  // The started entry is handled first, while AvailableSoundsList still refers to the sound. Seek
  // has just set m_Current to its node, so no other search of this list may come between Seek and
  // RemoveCurrent.
  if (rkSound *started = Seek(MixedSoundsList, key)) {
    started->Stop();
    MixedSoundsList->RemoveCurrent();
  }
  // The early return also protects the list: after a failed search by object m_Current is on the
  // tail, and RemoveCurrent would take out the wrong sound.
  if (!Seek(AvailableSoundsList, key)) return RKMIXER_NOTREGISTERED;
  AvailableSoundsList->RemoveCurrent();  // drops the mixer's reference
  return 0;
}

int32_t rkSoundMixer::RemoveSound(uint32_t id) { return RemoveKey(id); }
int32_t rkSoundMixer::RemoveSound(const char *name) { return RemoveKey(name); }
// With a pointer key, RemoveKey uses the Seek overload that compares addresses, so exactly this
// object is removed even if others share its name.
int32_t rkSoundMixer::RemoveSound(rkSound *sound) { return RemoveKey(sound); }

// Reloads a registered sound. A started sound is stopped, reloaded and (mode 2) restarted from
// the beginning; with dropFinished, a started sound that has finished or loops is first taken
// out of MixedSoundsList and only reloaded. The result is the loader's: a file that does not
// load is answered with its failure code, and the sound, left empty, is not restarted. A sound
// in neither list: 0, nothing done.
template <typename Key, typename Source>
int32_t rkSoundMixer::ReloadKey(Key key, Source source, int32_t mode, bool wav,
                                bool dropFinished) {
  rkSound *sound = Seek(MixedSoundsList, key);
  // Position 0 is how a one-shot sound that has ended reports itself. Clearing the pointer sends
  // control to the search of AvailableSoundsList below, where the sound is stopped and reloaded
  // but not restarted.
  if (sound && dropFinished && (sound->GetPositionBytes() == 0 || sound->m_Loop != 0)) {
    MixedSoundsList->RemoveCurrent();
    sound = nullptr;
  }
  if (sound) {
    sound->Stop();
    const int32_t result = Load(sound, source, wav);
    // Although the mode asks for a resume, the sound is started with RESTART, because the old
    // position belonged to the data just replaced.
    if (result == 0 && mode == RKSOUND_PLAY_RESUME) sound->Play(RKSOUND_PLAY_RESTART);
    return result;
  }
  // A registered sound that was not started comes here. The mode is not consulted, so loading does
  // not make it audible.
  if ((sound = Seek(AvailableSoundsList, key))) {
    sound->Stop();
    return Load(sound, source, wav);
  }
  return 0;
}

int32_t rkSoundMixer::LoadWAV(const char *name, rkFile *file, int32_t mode) {
  return ReloadKey(name, file, mode, true, false);
}
int32_t rkSoundMixer::LoadWAV(const char *name, const char *fileName, int32_t mode) {
  return ReloadKey(name, fileName, mode, true, false);
}
int32_t rkSoundMixer::LoadWAV(uint32_t id, rkFile *file, int32_t mode) {
  return ReloadKey(id, file, mode, true, false);
}
// Addressing by identifier with a file name is the combination that passes dropFinished as true,
// here and in the matching LoadS8B. A finished or looping sound is therefore reloaded without
// being restarted, unlike in the other overloads.
int32_t rkSoundMixer::LoadWAV(uint32_t id, const char *fileName, int32_t mode) {
  return ReloadKey(id, fileName, mode, true, true);
}
int32_t rkSoundMixer::LoadS8B(const char *name, rkFile *file, int32_t mode) {
  return ReloadKey(name, file, mode, false, false);
}
int32_t rkSoundMixer::LoadS8B(const char *name, const char *fileName, int32_t mode) {
  return ReloadKey(name, fileName, mode, false, false);
}
int32_t rkSoundMixer::LoadS8B(uint32_t id, rkFile *file, int32_t mode) {
  return ReloadKey(id, file, mode, false, false);
}
int32_t rkSoundMixer::LoadS8B(uint32_t id, const char *fileName, int32_t mode) {
  return ReloadKey(id, fileName, mode, false, true);
}

template <typename Key, typename Source>
int32_t rkSoundMixer::LoadSoundKey(Key key, Source source, int32_t mode) {
  const char *name = SourceName(source);
  // The text .WAV is matched in capitals and anywhere in the name: HIT.WAV goes to LoadWAV, while
  // hit.wav goes to LoadS8B, as does a null name. The types of key and source then choose the
  // overload, and with it the dropFinished rule.
  if (name && std::strstr(name, ".WAV")) return LoadWAV(key, source, mode);
  return LoadS8B(key, source, mode);
}

int32_t rkSoundMixer::LoadSound(const char *name, rkFile *file, int32_t mode) {
  return LoadSoundKey(name, file, mode);
}
int32_t rkSoundMixer::LoadSound(const char *name, const char *fileName, int32_t mode) {
  return LoadSoundKey(name, fileName, mode);
}
int32_t rkSoundMixer::LoadSound(uint32_t id, rkFile *file, int32_t mode) {
  return LoadSoundKey(id, file, mode);
}
int32_t rkSoundMixer::LoadSound(uint32_t id, const char *fileName, int32_t mode) {
  return LoadSoundKey(id, fileName, mode);
}

// Setters and getters: a search of AvailableSoundsList that leaves its m_Current alone.
#define RKMIXER_FORWARD(Result, Operation, Missing, Call)                        \
  Result rkSoundMixer::Operation(const char *name) {                             \
    rkSound *sound = Peek(AvailableSoundsList, name);                            \
    return sound ? Result(Call) : Result(Missing);                               \
  }                                                                              \
  Result rkSoundMixer::Operation(uint32_t id) {                                  \
    rkSound *sound = Peek(AvailableSoundsList, id);                              \
    return sound ? Result(Call) : Result(Missing);                               \
  }
// The Call argument is pasted in as text and refers to the local names sound and value, so these
// must not be renamed. It is evaluated only when the search succeeded.
#define RKMIXER_FORWARD_SET(Operation, Type, Call)                               \
  int32_t rkSoundMixer::Operation(const char *name, Type value) {                \
    rkSound *sound = Peek(AvailableSoundsList, name);                            \
    return sound ? Call : RKMIXER_NOTFOUND;                                      \
  }                                                                              \
  int32_t rkSoundMixer::Operation(uint32_t id, Type value) {                     \
    rkSound *sound = Peek(AvailableSoundsList, id);                              \
    return sound ? Call : RKMIXER_NOTFOUND;                                      \
  }

// Volume, frequency, pitch, panning and length are read from stored fields. State and positions go
// through the sound's methods instead, since they change during playback and must be fetched anew;
// GetState may also mark a finished sound as stopped.
RKMIXER_FORWARD_SET(SetVolume, float, sound->SetVolume(value))
RKMIXER_FORWARD_SET(SetFrequence, int32_t, sound->SetFreqeunce(value))
RKMIXER_FORWARD_SET(SetPitch, float, sound->SetPitch(value))
RKMIXER_FORWARD_SET(SetPanning, float, sound->SetPanning(value))
RKMIXER_FORWARD(float, GetVolume, RKMIXER_NOSOUND_F, sound->m_Volume)
RKMIXER_FORWARD(int32_t, GetFrequence, RKMIXER_NOTFOUND, sound->m_Frequency)
RKMIXER_FORWARD(float, GetPitch, RKMIXER_NOSOUND_F, sound->m_Pitch)
RKMIXER_FORWARD(float, GetPanning, RKMIXER_NOSOUND_F, sound->m_Panning)
RKMIXER_FORWARD(int32_t, GetState, RKMIXER_NOTFOUND, sound->GetState())
RKMIXER_FORWARD(int32_t, GetLengthOfSound, RKMIXER_NOTFOUND, sound->m_Length)
RKMIXER_FORWARD(int32_t, GetPositionBytes, RKMIXER_NOTFOUND, sound->GetPositionBytes())
RKMIXER_FORWARD(int32_t, GetPositionSamples, RKMIXER_NOTFOUND, sound->GetPositionSamples())

#undef RKMIXER_FORWARD
#undef RKMIXER_FORWARD_SET

int32_t rkSoundMixer::Update() {
  if (!MixedSoundsList || !MixedSoundsList->m_Head) return 0;
  uint32_t now = timeGetTime();
  // Unsigned subtraction keeps the interval right when the millisecond clock wraps. With
  // m_LastPoll at 0xFFFFFFF0 and now at 0x40 the difference is 80, so with a period of 100 it is
  // still too early.
  if (uint32_t(now - m_LastPoll) < m_PollPeriod) return 0;
  // The time is recorded only when a poll really runs; doing so on the early returns would let
  // frequent calls postpone the poll forever.
  m_LastPoll = now;
  // Stopping a sound takes its node out of the list: the walk keeps its own next pointer.
  for (rkListNode *node = MixedSoundsList->m_Head, *next; node; node = next) {
    next = node->m_Next;
    rkSound *sound = static_cast<rkSound *>(node->m_Object);
    // GetState turns a one-shot sound that has played out into a stopped one, and Stop then drops
    // its entry from MixedSoundsList. Stop searches by identifier, so the sound must still be
    // registered and its identifier unique for the right entry to go.
    if (sound->GetState() == RKSOUND_STOPPED) Stop(sound->m_ID);
  }
  return 0;
}
