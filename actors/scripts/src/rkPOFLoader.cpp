// The POF collision script loader.
#include "rkPOFLoader.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "rkCrashManager.h"
#include "rkFile.h"

// Reads a POF text script into collision descriptors and files them with the crash manager. Load
// brings the whole file into m_Buffer, CheckHeader picks format and version, PrepareBuffer strips
// comments and turns line feeds into zeros, then LoadText0100 steps through the lines and lets
// Dispatch look up each first word in this table. The handlers share the loader's cursor: one that
// owns a block reads on through its closing brace, and the caller's loop resumes there. m_Cursor
// and m_Remaining must move together. The lookup stops at the null handler, so new keywords go
// above END.
const rkPOFKeyword g_POFKeywords[] = {
    {"Descriptor", rkPOFLoader_Descriptor},
    {"Actor", rkPOFLoader_Actor},
    {"Collision", rkPOFLoader_Collision},
    {"InterAction", rkPOFLoader_InterAction},
    {"Interference", rkPOFLoader_Interference},
    {"END", nullptr},
};

namespace {

bool IsBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool InList(const rkList *list, const rkActor *actor) {
  // A descriptor with fewer than two known actors brings a null here; the answer "no" files it as
  // a passive collision.
  if (actor == nullptr) return false;
  for (rkListNode *node = list->m_Head; node != nullptr; node = node->m_Next)
    if (node->m_Object == actor) return true;
  return false;
}

// Collision and InterAction blocks: one line "actor sequence activator" each.
void ReadSequenceBlock(rkPOFLoader *loader, rkCollisionDesc *desc, int32_t type,
                       const char *syntaxMessage) {
  // The search runs across line ends, so the brace may stand on the keyword's line or a later one.
  // Entries start on the line after it.
  loader->SkipPast('{');
  char words[3][256];
  while (loader->NextLine() == 0) {
    const char *line = loader->m_Cursor;
    // A closing brace anywhere in the line ends the block, even with an entry in front of it.
    if (std::strchr(line, '}') != nullptr) break;
    if (*line == 0) continue;
    // Too few words and an overlong word (-1) both end up here: the line is reported and the block
    // goes on. Words after the third are ignored.
    if (rkPOFReadWords(line, 3, words, rkPOFLoader::kWordMax, nullptr) != 3) {
      loader->Error(syntaxMessage, 0);
      continue;
    }
    rkActor *actor = loader->FindActor(words[0]);
    int32_t activator = loader->ReadActivator(words[2]);
    if (actor == nullptr) continue;
    // An interaction needs a known activator word. A collision line with an unknown one is still
    // added, carrying -1000.
    if (type == RKCOLL_IACT && activator == -1000) continue;
    desc->AddActorSequence(actor, words[1], type, activator);
  }
  // Moves past the brace, which the descriptor's own loop would otherwise take for the end of the
  // descriptor.
  loader->SkipPast('}');
}

}  // namespace

// Returns the number of words found, or -1 at the first one longer than maxLength, in which case
// rest is not set. maxLength must not exceed 255, since a slot holds 256 characters with the
// ending zero.
int32_t rkPOFReadWords(const char *line, int32_t count, char (*words)[256], int32_t maxLength,
                       const char **rest) {
  int32_t n = 0;
  const char *p = line;
  while (n < count) {
    while (*p != 0 && IsBlank(*p)) ++p;
    if (*p == 0) break;
    const char *start = p;
    while (*p != 0 && !IsBlank(*p)) ++p;
    if (p - start > maxLength) return -1;
    std::memcpy(words[n], start, static_cast<size_t>(p - start));
    words[n][p - start] = 0;
    ++n;
  }
  // Points just behind the last word: "Actor Car ( 0.5 - 1.0 )" with count 2 leaves " ( 0.5 - 1.0
  // )".
  if (rest != nullptr) *rest = p;
  return n;
}

rkPOFLoader::rkPOFLoader()
    : rkContainer("POFLOADER"),
      m_Buffer(nullptr),
      m_Cursor(nullptr),
      m_LinesSplit(0),
      m_Remaining(0),
      m_Format(1),
      m_Version(0.0f),
      m_Manager(nullptr),
      m_Size(0) {}

rkPOFLoader::~rkPOFLoader() { delete[] m_Buffer; }

// Without a dot anywhere in the name, .POF is added, and a to z become capitals: "car" opens
// "CAR.POF", "car.txt" opens "CAR.TXT". Whatever code the other Load fails with, this one returns
// -999.
int32_t rkPOFLoader::Load(const char *fileName, rkCrashManager *manager) {
  m_Manager = manager;
  size_t length = fileName == nullptr ? 0 : std::strlen(fileName);
  bool hasDot = length > 0 && std::strchr(fileName, '.') != nullptr;
  // The 4 is the extension still to come, so that the finished name fits in kWordMax.
  if (length == 0 || length + (hasDot ? 0 : 4) > static_cast<size_t>(kWordMax)) {
    Error("rkPOFLoader::Load -> Fichier introuvable ou non ouvrable", 0);
    return -999;
  }
  std::string name(fileName);
  if (!hasDot) name += ".POF";
  for (char &c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  rkFile *file = new rkFile();
  if (file->Open(name.c_str(), rkFile::RKFILE_READ | rkFile::RKFILE_WHOLEFILE |
                                   rkFile::RKFILE_READCACHE) != rkFile::RKFILE_OK) {
    Error("rkPOFLoader::Load -> Fichier introuvable ou non ouvrable", 0);
    file->Release();
    return -999;
  }
  int32_t result = Load(file, manager);
  file->Release();
  if (result != 0) {
    Error("rkPOFLoader::Load -> Impossible de charger le fichier", 0);
    return -999;
  }
  return 0;
}

int32_t rkPOFLoader::Load(rkFile *file, rkCrashManager *manager) {
  m_Manager = manager;
  // The loader can be used again: the old text is freed, and m_LinesSplit must return to 0 or
  // PrepareBuffer would refuse the new buffer.
  delete[] m_Buffer;
  m_Buffer = nullptr;
  m_Cursor = nullptr;
  m_Remaining = 0;
  m_LinesSplit = 0;
  m_Size = 0;
  if (file == nullptr) return -999;
  uint32_t size = file->GetSize();
  // One zero byte more than the file holds, so that string calls on a last line without a line
  // feed still stop.
  m_Buffer = new (std::nothrow) char[static_cast<size_t>(size) + 1];
  if (m_Buffer == nullptr) {
    Error("rkPOFLoader::Load -> Pas assez de RAM", 0);
    file->Close();
    return -997;
  }
  std::memset(m_Buffer, 0, static_cast<size_t>(size) + 1);
  m_Size = size;
  m_Cursor = m_Buffer;
  m_Remaining = size;
  if (size > 0) file->Read(m_Buffer, size);
  // Closed here, but releasing the file is left to the caller, as in the Load by name.
  file->Close();

  int32_t result = CheckHeader();
  if (result != 0) return result;
  if (m_Version != 1.0f) {
    Error("rkPOFLoader::Load -> Impossible de charger le fichier", 0);
    return -999;
  }
  if (m_Format == 2) return LoadBinary0100();
  if (m_Format == 1) return LoadText0100();
  return -999;
}

int32_t rkPOFLoader::CheckHeader() {
  if (m_Buffer == nullptr || m_Size == 0) {
    Error("rkPOFLoader::CheckHeader -> Buffer temporaire de lecture non initialise", 0);
    Error("rkPOFLoader::Load -> Identification du fichier en de l'entete", 0);
    return -998;
  }
  char head[21];
  size_t headLength = m_Size < 20 ? m_Size : 20;
  std::memcpy(head, m_Buffer, headLength);
  head[headLength] = 0;
  headLength = std::strlen(head);
  const char *pof = std::strstr(head, "POF");
  const char *format = nullptr;
  m_Format = 0;
  if (pof != nullptr) {
    // Anything may stand between "POF" and the format word; the first "txt" or "bin" within the
    // copied 20 bytes decides.
    for (const char *p = pof + 3; *p != 0 && format == nullptr; ++p) {
      if (std::strncmp(p, "txt", 3) == 0) {
        format = p;
        m_Format = 1;
      } else if (std::strncmp(p, "bin", 3) == 0) {
        format = p;
        m_Format = 2;
      }
    }
  }
  if (format == nullptr) {
    Error("rkPOFLoader::CheckHeader -> Entete de fichier non reconnue", 0);
    return -999;
  }
  m_Version = 0.0f;
  // Skips the three letters and one separator: in "POF txt 1.0" the format word is at 4 and the
  // number at 8. Without a number the version stays 0 and Load turns the file down.
  size_t versionAt = static_cast<size_t>(format - head) + 4;
  if (versionAt < headLength && std::sscanf(head + versionAt, "%f", &m_Version) != 1)
    m_Version = 0.0f;
  // The header line has to end in a carriage return; a file without one is refused with -998.
  char *cr = static_cast<char *>(std::memchr(m_Buffer, '\r', m_Size));
  if (cr == nullptr) {
    Error("rkPOFLoader::CheckHeader -> Changement de ligne foire", 0);
    Error("rkPOFLoader::Load -> Identification du fichier en de l'entete", 0);
    return -998;
  }
  char *next = cr + 1;
  if (next < m_Buffer + m_Size && *next == '\n') ++next;
  m_Cursor = next;
  m_Remaining = static_cast<uint32_t>(m_Buffer + m_Size - next);
  return 0;
}

int32_t rkPOFLoader::LoadBinary0100() {
  Error("rkPOFLoader::LoadBinary0100 -> Fonction non encore codee", 0);
  return 0;
}

// NextLine moves on before Dispatch looks, so the first line dispatched is the second one below
// the header.
int32_t rkPOFLoader::LoadText0100() {
  if (PrepareBuffer() != 0) {
    Error("rkPOFLoader::LoadText0100 -> Probleme durant la convertion du buffer", 0);
    Error("rkPOFLoader::Load -> Impossible de charger le fichier", 0);
    return -999;
  }
  while (NextLine() == 0) Dispatch(nullptr);
  return 0;
}

// Works in place, which is possible because the write index w never passes the read index i. Tabs
// and carriage returns vanish without leaving a space, so words must be parted by spaces. "Actor
// A\r\nEND" becomes "Actor A", a zero and "END".
int32_t rkPOFLoader::PrepareBuffer() {
  if (m_Buffer == nullptr || m_Cursor == nullptr || m_Remaining == 0 || m_LinesSplit != 0) {
    Error("rkPOFLoader::PrepareBuffer -> Le buffer n'existe pas ou est deja modifie", 0);
    return -998;
  }
  char *text = m_Cursor;
  const uint32_t n = m_Remaining;
  uint32_t w = 0;
  uint32_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '\t' || c == '\r') {
      ++i;
    } else if (c == '\n') {
      text[w++] = 0;
      ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      // The line feed goes with the comment: a line starting with // leaves no empty line, and
      // text in front of a comment runs on into the next line.
      char *lf = static_cast<char *>(std::memchr(text + i + 2, '\n', n - i - 2));
      if (lf == nullptr) {
        Error("rkPOFLoader::PrepareBuffer -> Le commentaire n'a pas de fin de ligne ???", 0);
        // An unclosed comment, here or in the block form below, swallows the rest of the text; the
        // load goes on with what came before it.
        i = n;
      } else {
        i = static_cast<uint32_t>(lf - text) + 1;
      }
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      uint32_t j = i + 1;
      while (j + 1 < n && !(text[j] == '*' && text[j + 1] == '/')) ++j;
      if (j + 1 >= n) {
        Error("rkPOFLoader::PrepareBuffer -> Le commentaire n'a pas de fin de bloc ???", 0);
        i = n;
      } else {
        i = j + 2;
      }
    } else {
      text[w++] = c;
      ++i;
    }
  }
  // Clears the leftovers behind the shortened text, up to the extra byte, so that the last line
  // ends in a zero too.
  std::memset(text + w, 0, static_cast<size_t>(m_Buffer + m_Size + 1 - (text + w)));
  m_Remaining = w;
  m_LinesSplit = 1;
  return 0;
}

// Moves to the start of the next line. When no zero is left within m_Remaining it returns -994 and
// the cursor stays, which is how the reading loops end.
int32_t rkPOFLoader::NextLine() {
  if (!TextRemains()) return -994;
  char *zero = static_cast<char *>(std::memchr(m_Cursor, 0, m_Remaining));
  if (zero == nullptr) return -994;
  m_Remaining -= static_cast<uint32_t>(zero + 1 - m_Cursor);
  m_Cursor = zero + 1;
  return 0;
}

// Both marks must stand on the same line, as the search stops at its zero. Longer text is cut to
// outputSize - 1 characters without an error.
int32_t rkPOFLoader::SearchTextInside(const char *text, char opening, char closing, char *output,
                                      int32_t outputSize) {
  if (text == nullptr || *text == 0 || opening == 0 || closing == 0 || output == nullptr ||
      outputSize <= 0) {
    Error("rkPOFLoader::SearchTextInside -> Parametres incorrects", 0);
    return -993;
  }
  const char *open = std::strchr(text, opening);
  if (open == nullptr) {
    Error("rkPOFLoader::SearchTextInside -> Recherche de debut de chaine impossible", 0);
    return -992;
  }
  // Starting one past the opening mark lets both marks be the same character, as with quotes.
  const char *close = std::strchr(open + 1, closing);
  if (close == nullptr) {
    Error("rkPOFLoader::SearchTextInside -> Recherche de fin de chaine impossible", 0);
    return -992;
  }
  size_t length = static_cast<size_t>(close - open - 1);
  if (length > static_cast<size_t>(outputSize - 1)) length = static_cast<size_t>(outputSize - 1);
  std::memcpy(output, open + 1, length);
  output[length] = 0;
  return 0;
}

int32_t rkPOFLoader::ReadActivator(const char *word) {
  if (word == nullptr || *word == 0) return -993;
  if (std::strcmp(word, "Launch") == 0) return RKCOLL_LAUNCH;
  if (std::strcmp(word, "Interrupt") == 0) return RKCOLL_INTERRUPT;
  if (std::strcmp(word, "Reset") == 0) return RKCOLL_RESET;
  return -1000;
}

// Searches across line ends, and leaves the cursor where it was if the character does not come.
void rkPOFLoader::SkipPast(char c) {
  if (!TextRemains()) return;
  char *found = static_cast<char *>(std::memchr(m_Cursor, c, m_Remaining));
  if (found == nullptr) return;
  m_Remaining -= static_cast<uint32_t>(found + 1 - m_Cursor);
  m_Cursor = found + 1;
}

// desc is null at the top level and the open descriptor inside a block; the handlers use it to
// refuse a keyword at the wrong level. A line with an unknown first word, END included, is passed
// over silently.
void rkPOFLoader::Dispatch(rkCollisionDesc *desc) {
  if (m_Cursor == nullptr || *m_Cursor == 0) return;
  char word[1][256];
  if (rkPOFReadWords(m_Cursor, 1, word, kWordMax, nullptr) != 1) return;
  for (const rkPOFKeyword *k = g_POFKeywords; k->m_Handler != nullptr; ++k) {
    if (std::strcmp(k->m_Keyword, word[0]) == 0) {
      k->m_Handler(this, desc);
      return;
    }
  }
}

rkActor *rkPOFLoader::FindActor(const char *name) {
  if (m_Manager == nullptr) return nullptr;
  if (std::strcmp(name, "MainActor") == 0) return m_Manager->m_PlayerActor;
  return m_Manager->FindActorByName(name);
}

void rkPOFLoader_Descriptor(rkPOFLoader *loader, rkCollisionDesc *desc) {
  if (loader == nullptr || desc != nullptr || !loader->TextRemains()) return;
  char name[rkPOFLoader::kNameMax + 1];
  if (loader->SearchTextInside(loader->m_Cursor, '"', '"', name, sizeof name) != 0) {
    loader->Error("rkPOFLoader_Descriptor -> Syntaxe de la ligne DESCRIPTOR incorrecte", 0);
    return;
  }
  rkCollisionDesc *built = new rkCollisionDesc(name);
  loader->SkipPast('{');
  while (loader->NextLine() == 0) {
    // Inner blocks have already consumed their own braces, so a brace met here closes the
    // descriptor.
    if (std::strchr(loader->m_Cursor, '}') != nullptr) break;
    loader->Dispatch(built);
  }
  rkCrashManager *manager = loader->m_Manager;
  int32_t kept = 0;
  // Filing has to wait for the whole block, because its Actor lines decide between the active and
  // the passive collisions.
  if (manager != nullptr) {
    if (InList(manager->ActiveActorsList, built->m_Actor1) &&
        InList(manager->ActiveActorsList, built->m_Actor2))
      kept = manager->AddActiveCollision(built);
    else
      kept = manager->AddPassiveCollision(built);
  }
  if (kept == 0) built->Release();  // merged into the manager's own, or no manager
  loader->SkipPast('}');
}

void rkPOFLoader_Actor(rkPOFLoader *loader, rkCollisionDesc *desc) {
  if (loader == nullptr || desc == nullptr || !loader->TextRemains()) return;
  char words[2][256];
  const char *rest = nullptr;
  float collision = 0.0f;
  float interaction = 0.0f;
  // In "Actor Car ( 0.5 - 1.0 )" the collision factor is 0.5 and the interaction factor 1.0. The
  // closing parenthesis is not checked.
  if (rkPOFReadWords(loader->m_Cursor, 2, words, rkPOFLoader::kNameMax, &rest) != 2 ||
      std::sscanf(rest, " ( %f - %f", &collision, &interaction) != 2) {
    loader->Error("rkPOFLoader_Actor -> Syntaxe de la ligne ACTOR incorrecte", 0);
    return;
  }
  rkActor *actor = loader->FindActor(words[1]);
  if (actor == nullptr) {
    loader->Error("rkPOFLoader_Actor -> Actor non trouve", 0);
    return;
  }
  // The first two actors take the two places; a further one takes none, though its factors are
  // still passed on.
  if (desc->m_Actor1 == nullptr)
    desc->m_Actor1 = actor;
  else if (desc->m_Actor2 == nullptr)
    desc->m_Actor2 = actor;
  desc->SetCollisionFactor(actor, collision);
  desc->SetInteractionFactor(actor, interaction);
}

void rkPOFLoader_Collision(rkPOFLoader *loader, rkCollisionDesc *desc) {
  if (loader == nullptr || desc == nullptr || !loader->TextRemains()) return;
  ReadSequenceBlock(loader, desc, RKCOLL_COLL,
                    "rkPOFLoader_Collision -> Syntaxe de la ligne de description d'une "
                    "collision incorrecte");
}

void rkPOFLoader_InterAction(rkPOFLoader *loader, rkCollisionDesc *desc) {
  if (loader == nullptr || desc == nullptr || !loader->TextRemains()) return;
  ReadSequenceBlock(loader, desc, RKCOLL_IACT,
                    "rkPOFLoader_InterAction -> Syntaxe de la ligne de description d'une "
                    "collision incorrecte");
}

// Steps over the block without using its content, so that its brace does not end the descriptor.
void rkPOFLoader_Interference(rkPOFLoader *loader, rkCollisionDesc *desc) {
  if (loader == nullptr || desc == nullptr || !loader->TextRemains()) return;
  loader->SkipPast('{');
  if (loader->NextLine() != 0) return;
  loader->SkipPast('}');
}
