// The SMA script loader: header, lines and comments, the Actor, ActionSequence, Action,
// ActiveActors and PassiveActors blocks, and the look-ups the action readers use.
#include "rkSMALoader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "QnMaterial.h"
#include "QnMoveable.h"
#include "QnSceneManager.h"
#include "QnTexture.h"
#include "rkAction.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkFile.h"
#include "rkList.h"
#include "rkStimulus.h"

// Run indexes the manager's SharedBeforeLoad and SharedAfterLoad arrays with kinds counted up to
// RKSMA_KINDS, so the two counts must stay equal.
static_assert(RKSMA_KINDS == RKSHARED_KINDS, "the loader and the manager share every kind");

namespace {

const uint32_t kPadding = 1024;  // zero bytes after the text
const uint32_t kHeaderLength = 12;  // "SMA txt 1.00": reading starts after it, whatever follows
const rkFileMode kWholeFile =
    rkFile::RKFILE_READ | rkFile::RKFILE_WHOLEFILE | rkFile::RKFILE_READCACHE;
// Pi times 1/180: an angle in degrees times this gives radians, so 90 becomes about 1.5708.
const float kDegrees = 3.1415927f * 0.0055555557f;
// ReadActor copies this many values into the actor's m_Flags in one go, so that array must hold at
// least as many.
const int kFlags = 8;  // script flags of an actor

// Line ends count as blanks here. That matters for the header, which TakeText examines before the
// text is split into lines.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Stops at the terminating zero, so p must point into a zero-terminated string; an all-blank
// string gives a pointer to its end.
const char *SkipBlanks(const char *p) {
  while (*p != 0 && IsBlank(*p)) ++p;
  return p;
}

// The word at p (after blanks): its start and length.
const char *WordAt(const char *p, size_t *length) {
  p = SkipBlanks(p);
  // Only a blank or the terminator ends a word, so punctuation stays in it: "Moveable: x" starts
  // with the word "Moveable:", colon included.
  const char *end = p;
  while (*end != 0 && !IsBlank(*end)) ++end;
  *length = static_cast<size_t>(end - p);
  return p;
}

// "%ld" into the int32 range: false when nothing parses; *outOfRange for a number beyond it.
bool ParseInt(const char *p, int32_t *value, const char **end, bool *outOfRange) {
  *outOfRange = false;
  char *stop = nullptr;
  // strtoll sets errno on overflow but never clears it, so a stale ERANGE from earlier would make
  // a good number look out of range.
  errno = 0;
  const long long read = std::strtoll(p, &stop, 10);
  if (stop == p) return false;
  *end = stop;
  // *end is already set at this point, so a caller can step over a number that is out of range and
  // go on with the next item, as ReadStimuli does. *value is left untouched.
  if (errno == ERANGE || read < INT32_MIN || read > INT32_MAX) {
    *outOfRange = true;
    return false;
  }
  *value = static_cast<int32_t>(read);
  return true;
}

// "%f", read the same whatever the process locale.
bool ParseFloat(const char *p, float *value, const char **end) {
  p = SkipBlanks(p);
  bool negative = false;
  // from_chars accepts a leading minus but no plus, so the sign is taken off by hand and put back
  // at the end.
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  }
  // Without this test "+-5" or "--5" would still parse, because from_chars would take the second
  // sign as its own.
  if (*p == '+' || *p == '-') return false;
  float read = 0.0f;
  const char *last = p + std::strlen(p);
  const std::from_chars_result result = std::from_chars(p, last, read);
  // On failure neither *value nor *end is written, so callers keep the default they had put there.
  if (result.ec == std::errc::invalid_argument || result.ptr == p) return false;
  if (result.ec == std::errc::result_out_of_range) {
    // Too large or too small for a float: what the C reader gives, infinity or zero.
    read = std::strtof(std::string(p, result.ptr).c_str(), nullptr);
  }
  *value = negative ? -read : read;
  *end = result.ptr;
  return true;
}

// Compares names exactly, case included, and returns the first match; unnamed entries are passed
// over. The cast is unchecked, so the list must contain nothing but rkActor objects.
rkActor *ListActor(rkList *list, const char *name) {
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next) {
    const char *n = node->m_Object->m_Name;
    if (n != nullptr && std::strcmp(n, name) == 0) return static_cast<rkActor *>(node->m_Object);
  }
  return nullptr;
}

bool InList(const rkList *list, const rkContainer *object) {
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
    if (node->m_Object == object) return true;
  return false;
}

}  // namespace

// --- rkSharedFile

rkSharedFile::rkSharedFile(const char *path) : rkContainer(path), m_File(new rkFile()) {
  // This reference belongs to the wrapper and is given back in its destructor. SharedFile hands
  // out the bare m_File pointer, so the wrapper is what keeps the file alive for its users.
  m_File->Hold();
  if (path != nullptr) m_File->Open(path, kWholeFile);
}

rkSharedFile::~rkSharedFile() { m_File->Release(); }

// --- rkSMALoader

rkSMALoader::rkSMALoader(const char *name)
    : rkContainer(name != nullptr && name[0] != 0 ? name : "SMALOADER"),
      m_FileName{},
      m_Buffer(nullptr),
      m_Size(0),
      m_Offset(0),
      m_Line{},
      m_Form(0),
      m_Manager(nullptr),
      m_Mixer(nullptr),
      m_SceneCount(0),
      m_Scenes(nullptr),
      m_Device(nullptr),
      ActorsList(new rkList("Actors List")),
      m_LineStart(0),
      m_AtEnd(true) {
  // Two lists per kind: what the manager offers for reuse, and what the current script has used or
  // created. FindResource moves entries from the first to the second.
  for (int kind = 0; kind < RKSMA_KINDS; ++kind) {
    m_FromActorManager[kind] = new rkList("FromActorManager");
    m_FromFileLists[kind] = new rkList("FromFile");
  }
}

rkSMALoader::~rkSMALoader() {
  delete[] m_Buffer;
  delete ActorsList;  // actors no manager list took are destroyed here
  for (int kind = 0; kind < RKSMA_KINDS; ++kind) {
    delete m_FromActorManager[kind];
    delete m_FromFileLists[kind];
  }
}

int32_t rkSMALoader::Load(const char *fileName, rkActorManager *manager, uint32_t sceneCount,
                          QnSceneManager **scenes, QnDevice **device, rkSoundMixer *mixer) {
  rkFile *file = new rkFile();
  // Held for the length of the call; both ways out below release it.
  file->Hold();
  if (fileName == nullptr || file->Open(fileName, kWholeFile) != rkFile::RKFILE_OK) {
    file->Release();
    return -1000;
  }
  const int32_t result = Load(file, manager, sceneCount, scenes, device, mixer);
  file->Release();
  return result;
}

int32_t rkSMALoader::Load(rkFile *file, rkActorManager *manager, uint32_t sceneCount,
                          QnSceneManager **scenes, QnDevice **device, rkSoundMixer *mixer) {
  if (file == nullptr) return -1000;
  // Closing the file frees its name: a copy is kept.
  const std::string name = file->GetName() != nullptr ? file->GetName() : "";
  // The text is kept between calls: when the name matches the one already held, the file is not
  // read again and only Run is repeated. ForgetText forces a fresh read. The comparison covers
  // just the characters m_FileName can store, so a name that was cut when stored still matches
  // itself.
  if (m_Buffer == nullptr || std::strncmp(name.c_str(), m_FileName, sizeof m_FileName - 1) != 0) {
    const uint32_t size = file->GetSize();
    // One byte more than the size, so that an empty file still gets a real allocation.
    char *text = new (std::nothrow) char[static_cast<size_t>(size) + 1];
    if (text == nullptr) {
      file->Close();
      Error("rkSMALoader::Load -> Pas assez de memoire", 0);
      return -1000;
    }
    if (size > 0) file->Read(text, size);
    file->Close();
    const int32_t result = TakeText(name.c_str(), text, size);
    delete[] text;
    // TakeText drops its buffer when it fails, so the next call with the same name reads the file
    // again instead of running on a half-accepted text.
    if (result != 0) return result;
  }
  return Run(manager, sceneCount, scenes, device, mixer);
}

int32_t rkSMALoader::LoadText(const char *name, const void *text, uint32_t size,
                              rkActorManager *manager, uint32_t sceneCount,
                              QnSceneManager **scenes, QnDevice **device, rkSoundMixer *mixer) {
  if (name == nullptr) name = "";
  if (m_Buffer == nullptr || std::strncmp(name, m_FileName, sizeof m_FileName - 1) != 0) {
    // An empty text may come with a null pointer; the literal stands in for it. TakeText then
    // refuses it, because no "SMA" word is found.
    const int32_t result = TakeText(name, size > 0 ? text : "", size);
    if (result != 0) return result;
  }
  return Run(manager, sceneCount, scenes, device, mixer);
}

// With m_Buffer null, both Load and LoadText take the next text whatever its name. The line ends
// go as well, since they are offsets into the freed buffer.
void rkSMALoader::ForgetText() {
  delete[] m_Buffer;
  m_Buffer = nullptr;
  m_FileName[0] = 0;
  m_Size = 0;
  m_LineEnds.clear();
}

// Makes a private copy of the text, checks the header and cuts the copy into zero-terminated lines
// in place. Returns 0, or -1000 with nothing kept. Run can then walk the same buffer any number of
// times, because reading does not change it.
int32_t rkSMALoader::TakeText(const char *name, const void *text, uint32_t size) {
  ForgetText();
  std::snprintf(m_FileName, sizeof m_FileName, "%s", name);
  m_Buffer = new (std::nothrow) char[static_cast<size_t>(size) + kPadding];
  if (m_Buffer == nullptr) {
    Error("rkSMALoader::Load -> Pas assez de memoire", 0);
    ForgetText();
    return -1000;
  }
  // The zeroed padding is what stops the word scans of the header: they look for a terminator, not
  // for m_Size.
  std::memset(m_Buffer, 0, static_cast<size_t>(size) + kPadding);
  if (size > 0) std::memcpy(m_Buffer, text, size);
  m_Size = size;

  // Header: "SMA txt 1.00"; the first word must begin with "SMA", the second selects the form.
  size_t length = 0;
  const char *first = WordAt(m_Buffer, &length);
  // Only the first three letters are compared, so a longer first word that begins with "SMA"
  // passes too.
  if (length < 3 || std::strncmp(first, "SMA", 3) != 0) {
    Error("rkSMALoader::Load -> Fichier SMA on reconnu", 0);
    ForgetText();
    return -1000;
  }
  size_t formLength = 0;
  const char *form = WordAt(first + length, &formLength);
  m_Form = formLength == 3 && std::strncmp(form, "txt", 3) == 0 ? 0 : 1;
  if (m_Form != 0) {
    // Binary scripts have no reader: refused whole rather than read as text.
    Error("rkSMALoader::Load -> Fichier SMA binaire non lisible", 0);
    ForgetText();
    return -1000;
  }
  // Lines: CR, LF and any NUL byte end a line, tabs are spaces.
  for (uint32_t i = 0; i < m_Size; ++i) {
    // Line ends are recorded in rising order of offset, which the binary search in LineNumber
    // depends on.
    char &c = m_Buffer[i];
    if (c == '\n') {
      m_LineEnds.push_back(i);
      c = 0;
    } else if (c == '\r') {
      // A CR followed by LF is not recorded, so the pair counts as one line end, at the LF. Both
      // bytes still become zero, which leaves an empty line between them that NextLine skips. The
      // test sees the LF intact because the loop has not reached it yet.
      if (i + 1 >= m_Size || m_Buffer[i + 1] != '\n') m_LineEnds.push_back(i);
      c = 0;
    } else if (c == '\t') {
      c = ' ';
    }
  }
  return 0;
}

// Walks the text from the top and dispatches on the first word of each line outside a block. The
// block readers consume lines through the same m_Line and m_Offset and return with the closing
// line current, so the NextLine at the foot of the loop moves past it. Lines with an unknown first
// word are ignored.
int32_t rkSMALoader::Run(rkActorManager *manager, uint32_t sceneCount, QnSceneManager **scenes,
                         QnDevice **device, rkSoundMixer *mixer) {
  // After "SMA txt 1.00" the offset lands on the zero that ended the header line, so the first
  // line read is empty and gets skipped. A text shorter than the header starts at its end.
  m_Offset = std::min(kHeaderLength, m_Size);
  m_AtEnd = false;
  m_Manager = manager;
  m_Mixer = mixer;
  if (manager != nullptr) {
    for (int kind = 0; kind < RKSMA_KINDS; ++kind) {
      if (manager->SharedBeforeLoad[kind] != nullptr)
        m_FromActorManager[kind]->CopyFrom(*manager->SharedBeforeLoad[kind]);
    }
  }
  // With no scene array the count is forced to zero, so the look-ups never index a null pointer.
  m_SceneCount = scenes != nullptr ? sceneCount : 0;
  m_Scenes = scenes;
  m_Device = device;
  NextLine();
  // The body runs before m_AtEnd is tested. If the text has no usable line, m_Line is empty,
  // FirstWord fails and the loop ends at once.
  do {
    char word[RKSMA_KEY_MAX + 1];
    if (FirstWord(word, sizeof word)) {
      if (std::strcmp(word, "Actor") == 0) {
        ReadActor();
      } else if (std::strcmp(word, "ActiveActors") == 0) {
        ReadActorList(true);
      } else if (std::strcmp(word, "PassiveActors") == 0) {
        ReadActorList(false);
      }
    }
    NextLine();
  } while (!m_AtEnd);
  // Everything this script used goes to the manager's SharedAfterLoad lists before the loader's
  // own lists are emptied, so reused and new resources stay shared for later loads. Kinds for
  // which the manager has no list are simply dropped from the loader.
  if (manager != nullptr) {
    for (int kind = 0; kind < RKSMA_KINDS; ++kind) {
      if (manager->SharedAfterLoad[kind] != nullptr) {
        for (rkListNode *node = m_FromFileLists[kind]->m_Head; node != nullptr;
             node = node->m_Next)
          manager->SharedAfterLoad[kind]->AddRear(node->m_Object);
      }
      m_FromActorManager[kind]->RemoveAll();
      m_FromFileLists[kind]->RemoveAll();
    }
  }
  return 0;
}

// --- lines

void rkSMALoader::CopyLine() {
  // Remembered before m_Offset moves on, because LineNumber needs the start of the current line,
  // not of the next.
  m_LineStart = m_Offset;
  const char *start = m_Buffer + m_Offset;
  // The search is bounded by the text size; a last line without a line end runs to the end of the
  // text.
  const char *zero = static_cast<const char *>(std::memchr(start, 0, m_Size - m_Offset));
  const uint32_t length =
      zero != nullptr ? static_cast<uint32_t>(zero - start) : m_Size - m_Offset;
  // Steps over the whole line and its terminator, even when only part of it is kept below, so the
  // tail of a long line is not read as a line of its own.
  m_Offset = std::min(m_Size, m_Offset + length + 1);
  const uint32_t kept = std::min<uint32_t>(length, RKSMA_LINE_MAX);
  std::memcpy(m_Line, start, kept);
  m_Line[kept] = 0;
  if (kept < length) ReportLine("rkSMALoader::NextLine -> Ligne trop longue, coupee");
}

// "//" anywhere drops the whole line, including what stands before it: "Step : 2 // slow" sets
// nothing.
bool rkSMALoader::LineSkipped() const {
  return std::strstr(m_Line, "//") != nullptr || *SkipBlanks(m_Line) == 0;
}

// Makes the next usable line current. m_AtEnd is raised only by a call that finds no text left,
// not by the one that delivers the last line, so that line is still processed.
void rkSMALoader::NextLine() {
  if (m_Buffer == nullptr || m_Offset >= m_Size) {
    m_Line[0] = 0;
    // Placed at the end of the text, so a message reported from here on names the last line.
    m_LineStart = m_Size;
    m_AtEnd = true;
    return;
  }
  CopyLine();
  while (m_Offset < m_Size && LineSkipped()) {
    if (m_Line[0] == '/' && m_Line[1] == '*') {
      // A comment block: up to and including the next "*/", line ends included.
      uint32_t i = m_Offset;
      while (i + 1 < m_Size && !(m_Buffer[i] == '*' && m_Buffer[i + 1] == '/')) ++i;
      m_Offset = i + 1 < m_Size ? i + 2 : m_Size;
      if (m_Offset >= m_Size) break;
    }
    CopyLine();
  }
  if (LineSkipped()) m_Line[0] = 0;  // a comment or blank line ends the file: nothing to read
}

// A brace anywhere in the line counts. The block loops test this before looking at the key, so a
// key on the same line as '}' is not read.
bool rkSMALoader::LineCloses() const { return std::strchr(m_Line, '}') != nullptr; }

bool rkSMALoader::LineOpens() const { return std::strchr(m_Line, '{') != nullptr; }

uint32_t rkSMALoader::LineNumber() const {
  return static_cast<uint32_t>(
             std::lower_bound(m_LineEnds.begin(), m_LineEnds.end(), m_LineStart) -
             m_LineEnds.begin()) +
         1;
}

void rkSMALoader::ReportLine(const char *message) {
  rkReport(this, 0, "%s (fichier %s, ligne %u)", message, m_FileName, LineNumber());
}

// Copies the first word of text into out, whose size includes the terminator. A word that does not
// fit is reported and refused, not cut, so a shortened name can never match the wrong object. On
// false, out is unchanged.
bool rkSMALoader::TakeWord(const char *text, char *out, size_t size, const char *tooLong) {
  size_t length = 0;
  const char *word = WordAt(text, &length);
  if (length == 0 || size == 0) return false;
  if (length > size - 1) {
    ReportLine(tooLong);
    return false;
  }
  std::memcpy(out, word, length);
  out[length] = 0;
  return true;
}

bool rkSMALoader::FirstWord(char *key, uint32_t size) {
  return TakeWord(m_Line, key, size, "rkSMALoader -> Mot trop long, ignore");
}

// Reads the name in lines such as "Actor Bob". No colon is expected: in "Actor : Bob" the second
// word would be ":".
bool rkSMALoader::SecondWord(char *word) {
  size_t length = 0;
  const char *first = WordAt(m_Line, &length);
  return TakeWord(first + length, word, RKSMA_WORD_MAX + 1,
                  "rkSMALoader -> Nom trop long, ignore");
}

// Returns the text after the colon, or null when there is none. The colon must be set apart from
// the key by a blank: "Step : 2" and "Step :2" work, while "Step: 2" makes "Step:" the key and
// finds no colon after it.
const char *rkSMALoader::Value() const {
  size_t length = 0;
  const char *key = WordAt(m_Line, &length);
  if (length == 0) return nullptr;
  const char *p = SkipBlanks(key + length);
  if (*p != ':') return nullptr;
  return SkipBlanks(p + 1);
}

bool rkSMALoader::WordValue(char *word) {
  const char *value = Value();
  return value != nullptr &&
         TakeWord(value, word, RKSMA_WORD_MAX + 1, "rkSMALoader -> Mot trop long, ignore");
}

// Leaves *value alone on failure, which lets callers preset a default and ignore the result.
bool rkSMALoader::IntValue(int32_t *value) {
  const char *p = Value();
  if (p == nullptr) return false;
  const char *end = nullptr;
  bool outOfRange = false;
  if (ParseInt(p, value, &end, &outOfRange)) return true;
  if (outOfRange) ReportLine("rkSMALoader -> Nombre hors limites, ignore");
  return false;
}

bool rkSMALoader::FloatValue(float *value) {
  const char *p = Value();
  const char *end = nullptr;
  return p != nullptr && ParseFloat(p, value, &end);
}

// Returns how many numbers were stored; entries past that keep their old content. A comma must
// follow a number directly: "1, 2 , 3" gives 2, because a blank comes after the 2.
int32_t rkSMALoader::FloatList(float *values, int32_t count) {
  const char *p = Value();
  if (p == nullptr) return 0;
  int32_t read = 0;
  while (read < count) {
    const char *end = nullptr;
    if (!ParseFloat(p, &values[read], &end)) break;
    ++read;
    if (*end != ',') break;
    p = end + 1;
  }
  return read;
}

int32_t rkSMALoader::IntList(int32_t *values, int32_t count) {
  const char *p = Value();
  if (p == nullptr) return 0;
  int32_t read = 0;
  while (read < count) {
    const char *end = nullptr;
    bool outOfRange = false;
    // A number out of range ends the list here, so the count covers only the values before it.
    if (!ParseInt(p, &values[read], &end, &outOfRange)) {
      if (outOfRange) ReportLine("rkSMALoader -> Nombre hors limites, ignore");
      break;
    }
    ++read;
    if (*end != ',') break;
    p = end + 1;
  }
  return read;
}

// --- look-ups

QnObject *rkSMALoader::FindInScenes(QnObjectArray *(QnSceneManager::*array)(),
                                    const char *name, const char *what) {
  // Scenes are tried in the order they were given and the first match wins. The getter passed in
  // decides the real type of the result, so the casts in FindMoveable and FindTexture are right
  // only with their own getters.
  for (uint32_t i = 0; i < m_SceneCount; ++i) {
    if (m_Scenes[i] == nullptr || name == nullptr) continue;
    if (QnObject *found = (m_Scenes[i]->*array)()->FindByName(name)) return found;
  }
  char text[RKSMA_WORD_MAX + 64];
  std::snprintf(text, sizeof text, "Find%s : Can't find %s <%s>", what, what,
                name != nullptr ? name : "");
  ReportLine(text);
  return nullptr;
}

QnMoveable *rkSMALoader::FindMoveable(const char *name) {
  return static_cast<QnMoveable *>(
      FindInScenes(&QnSceneManager::GetMoveableArray, name, "Moveable"));
}

QnTexture *rkSMALoader::FindTexture(const char *name) {
  return static_cast<QnTexture *>(FindInScenes(&QnSceneManager::GetTextureArray, name, "Texture"));
}

// Unlike the moveable and texture look-ups, a miss is not reported here: the caller just gets
// null.
QnMaterial *rkSMALoader::FindMaterial(const char *name) {
  if (name == nullptr) return nullptr;
  for (uint32_t i = 0; i < m_SceneCount; ++i) {
    if (m_Scenes[i] == nullptr) continue;
    QnObjectArray *materials = m_Scenes[i]->GetMaterialArray();
    for (int k = 0; k < materials->GetCount(); ++k) {
      QnObject *material = materials->Seek(k);
      if (material != nullptr && material->GetName() != nullptr &&
          std::strcmp(material->GetName(), name) == 0)
        return static_cast<QnMaterial *>(material);
    }
  }
  return nullptr;
}

// Looks first among the resources this script has already used, then among those the manager
// offered. An offered one that is found is moved to the first group, so a second request finds it
// there and Run passes it to SharedAfterLoad. Returns null when neither has the name.
rkContainer *rkSMALoader::FindResource(uint32_t kind, const char *name) {
  if (kind >= RKSMA_KINDS || name == nullptr) return nullptr;
  for (rkListNode *node = m_FromFileLists[kind]->m_Head; node != nullptr; node = node->m_Next) {
    const char *n = node->m_Object->m_Name;
    if (n != nullptr && std::strcmp(n, name) == 0) return node->m_Object;
  }
  rkList *handed = m_FromActorManager[kind];
  for (rkListNode *node = handed->m_Head; node != nullptr; node = node->m_Next) {
    const char *n = node->m_Object->m_Name;
    if (n == nullptr || std::strcmp(n, name) != 0) continue;
    rkContainer *found = node->m_Object;
    // Added to the new list before it leaves the old one, so the object is in a list at every
    // moment and does not depend on the one being removed.
    m_FromFileLists[kind]->AddRear(found);
    // RemoveCurrent works on m_Current, so the list is pointed at this node first. The walk must
    // stop after that, as the node is no longer part of the list.
    handed->m_Current = node;
    handed->RemoveCurrent();
    return found;
  }
  return nullptr;
}

// Each path is opened once per script: the first request creates the wrapper and later ones get
// the same file. The caller borrows the pointer, and whether the file could be opened is not
// checked here.
rkFile *rkSMALoader::SharedFile(const char *path) {
  // The cast gives null for an object of the same name that is no rkSharedFile; a new wrapper is
  // then made.
  if (rkSharedFile *shared = dynamic_cast<rkSharedFile *>(FindResource(1, path)))
    return shared->m_File;
  rkSharedFile *shared = new rkSharedFile(path);
  m_FromFileLists[1]->AddRear(shared);
  return shared->m_File;
}

// Sees just the actors whose blocks have been read so far, so a script must declare an actor above
// any line that refers to it by name.
rkActor *rkSMALoader::DeclaredActor(const char *name) { return ListActor(ActorsList, name); }

// --- blocks

void rkSMALoader::ReadActor() {
  char name[RKSMA_WORD_MAX + 1];
  const bool named = SecondWord(name);
  rkActor *actor = nullptr;
  float position[3] = {0.0f, 0.0f, 0.0f};
  float rotation[3] = {0.0f, 0.0f, 0.0f};
  bool placed = false;
  bool turned = false;
  int32_t flags[kFlags] = {};
  NextLine();
  while (!m_AtEnd && !LineCloses()) {
    char key[RKSMA_KEY_MAX + 1];
    if (FirstWord(key, sizeof key)) {
      if (std::strcmp(key, "Moveable") == 0) {
        char moveableName[RKSMA_WORD_MAX + 1];
        if (WordValue(moveableName)) {
          QnMoveable *moveable = FindMoveable(moveableName);
          // An actor the manager already knows by this name is reused, even if the moveable was
          // not found; a new one is made only when there is a moveable to attach.
          rkActor *found =
              named && m_Manager != nullptr ? m_Manager->FindActorByName(name) : nullptr;
          if (found == nullptr && moveable != nullptr)
            found = new rkActor(m_Manager, moveable, named ? name : nullptr);
          if (found != nullptr) {
            actor = found;
            ActorsList->AddRear(actor);
          }
        }
      } else if (std::strcmp(key, "InitPosition") == 0) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        // All three numbers are needed; with fewer the line is ignored and the moveable keeps its
        // place.
        if (FloatList(v, 3) == 3) {
          std::copy(v, v + 3, position);
          placed = true;
        }
      } else if (std::strcmp(key, "InitRotation") == 0) {
        float v[3] = {0.0f, 0.0f, 0.0f};
        if (FloatList(v, 3) == 3) {
          std::copy(v, v + 3, rotation);
          turned = true;
        }
      } else if (std::strcmp(key, "Flag") == 0) {
        int32_t v[2] = {0, 0};
        // "Flag : 3, 1" sets flag 3 to 1. An index outside 0 to 7 is ignored, since it would write
        // past the array.
        if (IntList(v, 2) == 2 && v[0] >= 0 && v[0] < kFlags) flags[v[0]] = v[1];
      } else if (std::strcmp(key, "ActionSequence") == 0) {
        ReadSequence(actor);
      }
    }
    NextLine();
  }
  if (actor == nullptr) return;
  if (QnMoveable *moveable = actor->m_Moveable) {
    if (placed) moveable->SetPosition(position[0], position[1], position[2]);
    if (turned) {
      static const float kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      // The turns are made one after another about x, y and z. Rotations do not commute, so
      // changing this order changes the final pose.
      for (int i = 0; i < 3; ++i) {
        if (rotation[i] != 0.0f)
          moveable->Rotate(kAxes[i][0], kAxes[i][1], kAxes[i][2], rotation[i] * kDegrees);
      }
    }
  }
  // All eight flags are written, so those the block does not mention become 0, also on an actor
  // that existed before.
  std::copy(flags, flags + kFlags, actor->m_Flags);
}

namespace {

// "Key : 400, 401": the items after the first colon, split at commas.
void ReadStimuli(rkSMALoader *loader, rkList *list) {
  const char *p = std::strchr(loader->CurrentLine(), ':');
  if (p == nullptr) return;
  ++p;
  for (;;) {
    int32_t type = 0;
    const char *end = nullptr;
    bool outOfRange = false;
    if (ParseInt(p, &type, &end, &outOfRange)) {
      // An out-of-range item is reported and skipped, but the rest of the list still counts: "400,
      // 9999999999, 401" adds 400 and 401.
      list->AddRear(new rkStimulus(type, 0, 0));
    } else if (outOfRange) {
      loader->ReportLine("rkSMALoader::ReadSequence -> Stimulus hors limites, ignore");
    } else {
      return;
    }
    if (*end != ',') return;
    p = end + 1;
  }
}

}  // namespace

// Without an actor no sequence can be made, yet the block is still read line by line so that the
// enclosing actor block resumes at the right place.
void rkSMALoader::ReadSequence(rkActor *actor) {
  char name[RKSMA_WORD_MAX + 1];
  const bool named = SecondWord(name);
  rkActionSequence *sequence = nullptr;
  bool discarded = false;
  if (actor != nullptr) {
    // The sequence is created before its block is read, because the stimulus lines and the action
    // readers fill it directly.
    sequence = new rkActionSequence(actor, named ? name : nullptr, 0, 0, 0);
  } else {
    ReportLine("rkSMALoader::ReadSequence -> Sequence sans Actor, ignoree");
  }
  int32_t immediate = 0;
  int32_t mode = RKSEQ_NORMAL;
  NextLine();
  while (!m_AtEnd && !LineCloses()) {
    char key[RKSMA_KEY_MAX + 1];
    if (FirstWord(key, sizeof key)) {
      if (sequence != nullptr) {
        if (std::strcmp(key, "ImmediateStart") == 0) {
          IntValue(&immediate);
        } else if (std::strcmp(key, "LaunchStims") == 0) {
          ReadStimuli(this, sequence->LaunchList);
        } else if (std::strcmp(key, "InterruptStims") == 0) {
          ReadStimuli(this, sequence->InterruptList);
        } else if (std::strcmp(key, "ResetStims") == 0) {
          ReadStimuli(this, sequence->ResetList);
        } else if (std::strcmp(key, "Mode") == 0) {
          char word[RKSMA_WORD_MAX + 1];
          if (WordValue(word)) {
            if (std::strcmp(word, "Normal") == 0) mode = RKSEQ_NORMAL;
            if (std::strcmp(word, "Loop") == 0) mode = RKSEQ_LOOP;
          }
        } else if (std::strcmp(key, "Action") == 0) {
          ReadAction(sequence);
          // The action readers are what fill the sequence, so a zero count here means that the
          // action just read added nothing and none came before it.
          if (sequence->m_Count == 0) {
            // No action was built: the sequence goes, the rest of its block is not read.
            actor->RemoveSequence(sequence);
            sequence = nullptr;
            discarded = true;
          }
        }
      } else if (!discarded && std::strcmp(key, "Action") == 0) {
        ReadAction(nullptr);  // read through, so that its closing lines stay its own
      }
    }
    NextLine();
  }
  if (sequence == nullptr) return;
  // Mode and launch wait until the block is complete, so a sequence with ImmediateStart starts
  // with its stimuli, actions and mode in place wherever that line stood.
  sequence->m_Mode = mode;
  if (immediate != 0) sequence->Launch();
}

// Collects the counters and the mode, then builds the action as soon as the ActionType line is
// met. Settings must therefore stand above that line; those below it come too late. The sequence
// may be null, in which case the readers are still called and have to cope with it.
void rkSMALoader::ReadAction(rkActionSequence *sequence) {
  char name[RKSMA_WORD_MAX + 1];
  const bool named = SecondWord(name);
  int32_t start = 0;
  int32_t endCounter = 1;
  int32_t step = 1;
  int32_t steps = 1;
  int32_t mode = RKACTION_JUMPNEXTRESET;
  int32_t timing[2] = {1000, 12};
  // Says where the end counter comes from: 0 the EndCounter line, 1 NbSteps, 2 Timing. Of NbSteps
  // and Timing the later line wins, and either one overrides EndCounter wherever it stands.
  int32_t endRule = 0;
  static const struct {
    const char *word;
    int32_t bits;
  } kModes[] = {{"Normal", RKACTION_NORMAL},     {"Reset", RKACTION_RESET},
                {"Loop", RKACTION_LOOP},         {"PingPong", RKACTION_PINGPONG},
                {"JumpNext", RKACTION_JUMPNEXT}, {"JumpNextReset", RKACTION_JUMPNEXTRESET}};
  NextLine();
  while (!m_AtEnd && !LineCloses()) {
    char key[RKSMA_KEY_MAX + 1];
    if (FirstWord(key, sizeof key)) {
      if (std::strcmp(key, "StartCounter") == 0) {
        IntValue(&start);
      } else if (std::strcmp(key, "EndCounter") == 0) {
        IntValue(&endCounter);
      } else if (std::strcmp(key, "Step") == 0) {
        IntValue(&step);
      } else if (std::strcmp(key, "NbSteps") == 0) {
        IntValue(&steps);
        endRule = 1;
      } else if (std::strcmp(key, "Timing") == 0) {
        // Preset with the current pair, so "Timing : 2000" changes the first number and keeps 12
        // as the second.
        int32_t v[2] = {timing[0], timing[1]};
        const int32_t read = IntList(v, 2);
        if (read >= 1) timing[0] = v[0];
        if (read >= 2) timing[1] = v[1];
        endRule = 2;
      } else if (std::strcmp(key, "Mode") == 0) {
        char word[RKSMA_WORD_MAX + 1];
        if (WordValue(word)) {
          for (const auto &m : kModes)
            if (std::strcmp(word, m.word) == 0) mode = m.bits;
        }
      } else if (std::strcmp(key, "ActionType") == 0) {
        const uint32_t a = static_cast<uint32_t>(timing[0]);
        const uint32_t b = static_cast<uint32_t>(timing[1]);
        int32_t end = endCounter;
        // The end is inclusive: start 10 with 5 steps ends at 14. The sum is done unsigned so that
        // extreme values wrap instead of overflowing a signed integer.
        if (endRule == 1) end = static_cast<int32_t>(static_cast<uint32_t>(start) +
                                                     static_cast<uint32_t>(steps) - 1u);
        // For Timing 2000, 25 and start 10 the end is 10 + 50000 / 1000 = 60. The division drops
        // the remainder, so 1500, 25 adds 37.
        if (endRule == 2)
          end = static_cast<int32_t>(static_cast<uint32_t>(start) + (a * b) / 1000u);
        ReadActionType(named ? name : nullptr, sequence, start, end, step, mode, a, b, endRule);
      }
    }
    NextLine();
  }
}

// Must be called while the ActionType line is still current, since the type is its second word.
// Returns 0 once a reader was called, whether or not it built anything, and -1 after reporting an
// unknown type.
int32_t rkSMALoader::ReadActionType(const char *name, rkActionSequence *sequence, int32_t start,
                                    int32_t end, int32_t step, int32_t mode, uint32_t timing0,
                                    uint32_t timing1, int32_t endRule) {
  char type[RKSMA_WORD_MAX + 1] = "";
  SecondWord(type);
  // The table ends with an entry whose name is null; a new action type must go before it.
  for (const rkSMAActionType *entry = g_SMAActionTypes; entry->m_Name != nullptr; ++entry) {
    if (std::strcmp(entry->m_Name, type) == 0) {
      entry->m_Reader(this, name, sequence, start, end, step, mode, timing0, timing1, endRule);
      return 0;
    }
  }
  char text[RKSMA_WORD_MAX + 64];
  std::snprintf(text, sizeof text, "ActionType not Found : %s", type);
  ReportLine(text);
  return -1;
}

// Applies to actors declared earlier in the script; names not found are passed over without a
// message.
void rkSMALoader::ReadActorList(bool active) {
  NextLine();
  while (!m_AtEnd && !LineCloses()) {
    char name[RKSMA_WORD_MAX + 1];
    // Every first word in this block is taken as an actor name, so the line with the opening brace
    // has to be left out explicitly.
    if (!LineOpens() && FirstWord(name, sizeof name)) {
      rkActor *actor = DeclaredActor(name);
      if (actor != nullptr && m_Manager != nullptr) {
        if (!active) {
          // An actor that is already in one of the manager's lists is activated through the
          // manager; only one it does not hold yet is added as new.
          m_Manager->AddPassiveActor(actor);
        } else if (InList(m_Manager->ActiveActorsList, actor) ||
                   InList(m_Manager->PassiveActorsList, actor)) {
          m_Manager->ActivateActor(actor);
        } else {
          m_Manager->AddActiveActor(actor);
        }
      }
    }
    NextLine();
  }
}
