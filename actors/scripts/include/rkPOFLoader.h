// POF collision scripts: a text file of collision descriptors, each naming two actors with
// their collision and interaction factors and, for a collision and for an interaction, the
// sequences of either actor to interrupt, reset or launch. The loader reads the whole file into
// one buffer, turns it into zero-terminated lines with the comments removed, and hands every
// descriptor it builds to the collision manager.
#pragma once

#include <cstdint>

#include "rkContainer.h"

class rkActor;
class rkCollisionDesc;
class rkCrashManager;
class rkFile;
class rkPOFLoader;

// Statement handler: (loader, the descriptor being built or null).
typedef void (*rkPOFHandler)(rkPOFLoader *loader, rkCollisionDesc *desc);

struct rkPOFKeyword {
  const char *m_Keyword;
  rkPOFHandler m_Handler;  // null ends the table
};

// "Descriptor", "Actor", "Collision", "InterAction", "Interference", then "END" (no handler).
extern const rkPOFKeyword g_POFKeywords[];

void rkPOFLoader_Descriptor(rkPOFLoader *loader, rkCollisionDesc *desc);
void rkPOFLoader_Actor(rkPOFLoader *loader, rkCollisionDesc *desc);
void rkPOFLoader_Collision(rkPOFLoader *loader, rkCollisionDesc *desc);
void rkPOFLoader_InterAction(rkPOFLoader *loader, rkCollisionDesc *desc);
void rkPOFLoader_Interference(rkPOFLoader *loader, rkCollisionDesc *desc);

class rkPOFLoader : public rkContainer {
 public:
  static constexpr int32_t kNameMax = 127;  // descriptor names, the two words of an Actor line
  static constexpr int32_t kWordMax = 255;  // other words; file names, extension included

  rkPOFLoader();
  ~rkPOFLoader() override;  // frees the buffer

  // Opens the file (".POF" appended to a name without any '.', the name in capitals) and reads
  // it. 0, or -999 when it cannot be opened or loaded.
  int32_t Load(const char *fileName, rkCrashManager *manager);
  // Reads the open file whole and closes it. 0, -997 (no memory), -998 (header not identified
  // or no line end) or -999.
  int32_t Load(rkFile *file, rkCrashManager *manager);
  int32_t CheckHeader();
  int32_t LoadText0100();
  int32_t LoadBinary0100();
  // Removes tabs, CRs and comments in place and turns LFs into zero bytes. 0 or -998.
  int32_t PrepareBuffer();
  // Moves the cursor to the byte after the next zero byte: 0, or -994 with the cursor unchanged.
  int32_t NextLine();
  // Copies what follows the first opening character of text up to the next closing character
  // into output (at most outputSize - 1 characters kept, the rest cut). 0, -993 (bad
  // arguments) or -992 (a character not found).
  int32_t SearchTextInside(const char *text, char opening, char closing, char *output,
                           int32_t outputSize = kNameMax + 1);
  // 2 "Launch", 0 "Interrupt", 1 "Reset"; -993 for no word, -1000 for any other word.
  int32_t ReadActivator(const char *word);

  // Helpers of the statement handlers.
  bool TextRemains() const { return m_Buffer != nullptr && m_Cursor != nullptr && m_Remaining > 0; }
  void SkipPast(char c);  // the cursor past the next c of the text; stays when there is none
  // Calls the handler of the first word of the current line, if it is a keyword.
  void Dispatch(rkCollisionDesc *desc);
  rkActor *FindActor(const char *name);  // "MainActor": the player actor

  char *m_Buffer;         // owned; the whole file and a zero byte
  char *m_Cursor;         // where reading stands
  int32_t m_LinesSplit;   // 1 once PrepareBuffer has run
  uint32_t m_Remaining;   // bytes from the cursor to the end of the text
  int32_t m_Format;       // 1 "txt", 2 "bin", 0 neither
  float m_Version;
  rkCrashManager *m_Manager;  // not owned

 private:
  uint32_t m_Size;  // bytes of the buffer, its zero byte not counted
};

// Splits a line into at most count blank-separated words of at most maxLength characters.
// Returns the number of words read, or -1 when a word is longer than maxLength. *rest, when
// given, receives the text after the last word read.
int32_t rkPOFReadWords(const char *line, int32_t count, char (*words)[256], int32_t maxLength,
                       const char **rest);
