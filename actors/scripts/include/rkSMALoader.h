// SMA scripts: the text files that declare actors on moveables of the scene, their action
// sequences with the stimuli that launch, interrupt or reset them, every action of a sequence
// (built through the action-type table), and which actors start active or passive. One loader
// reads one file into an actor manager; the actions it builds outlive it through their
// sequences, the actors through the manager's lists, the shared sound and video files through
// the actions and the manager's shared lists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rkContainer.h"

class QnDevice;
class QnMaterial;
class QnMoveable;
class QnObject;
class QnObjectArray;
class QnSceneManager;
class QnTexture;
class rkActionSequence;
class rkActor;
class rkActorManager;
class rkFile;
class rkList;
class rkSMALoader;
class rkSoundMixer;

#define RKSMA_KINDS 3        // resource kinds; the action readers use kind 1 (sound and video)
#define RKSMA_LINE_MAX 2047  // characters of a line
#define RKSMA_KEY_MAX 31     // characters of a block keyword or key
#define RKSMA_WORD_MAX 255   // characters of a name or word value

// One data file opened whole in memory, shared by every action of a load that names it. The
// container name is the path.
class rkSharedFile : public rkContainer {
 public:
  explicit rkSharedFile(const char *path);
  ~rkSharedFile() override;  // drops the file

  rkFile *m_File;  // one reference held
};

// Reader of one action type: (loader, action name or NULL, sequence, counter start, counter
// end, step, mode bits, the two Timing values, the end rule: 0 EndCounter, 1 NbSteps, 2 Timing).
// It reads the type's parameter block from the line after the ActionType line up to its closing
// line, which it leaves current.
typedef void (*rkSMAActionReader)(rkSMALoader *loader, const char *name,
                                  rkActionSequence *sequence, int32_t start, int32_t end,
                                  int32_t step, int32_t mode, uint32_t timing0, uint32_t timing1,
                                  int32_t endRule);

struct rkSMAActionType {
  const char *m_Name;
  rkSMAActionReader m_Reader;  // the last entry has both null
};

// The action types, in their order, then the end entry.
extern const rkSMAActionType g_SMAActionTypes[];

class rkSMALoader : public rkContainer {
 public:
  explicit rkSMALoader(const char *name = nullptr);  // null or empty: "SMALOADER"
  ~rkSMALoader() override;

  // Opens the file whole; -1000 when it cannot be opened, else the result of the open form.
  int32_t Load(const char *fileName, rkActorManager *manager, uint32_t sceneCount,
               QnSceneManager **scenes, QnDevice **device, rkSoundMixer *mixer);
  // Reads the open file (again only when its name differs from the last one) and loads it.
  // 0, or -1000 for a header not recognised or a binary file.
  int32_t Load(rkFile *file, rkActorManager *manager, uint32_t sceneCount,
               QnSceneManager **scenes, QnDevice **device, rkSoundMixer *mixer);
  // The same on text already in memory, known by the name given.
  int32_t LoadText(const char *name, const void *text, uint32_t size, rkActorManager *manager,
                   uint32_t sceneCount, QnSceneManager **scenes, QnDevice **device,
                   rkSoundMixer *mixer);

  // --- services of the action readers
  // The next line that is not blank nor a comment becomes current; at the end, an empty line
  // with AtEnd true.
  void NextLine();
  const char *CurrentLine() const { return m_Line; }
  bool AtEnd() const { return m_AtEnd; }
  bool LineCloses() const;  // the current line holds a '}'
  bool LineOpens() const;   // the current line holds a '{'
  // Number of the current line in the file, from 1.
  uint32_t LineNumber() const;
  // Reports message through Error, followed by the file name and the current line's number.
  void ReportLine(const char *message);

  // The first word of the current line into key; false for none or one longer than size - 1
  // (reported).
  bool FirstWord(char *key, uint32_t size);
  // The second word of the current line (a block header's name); false for none or one longer
  // than RKSMA_WORD_MAX (reported).
  bool SecondWord(char *word);
  // The value of a "key : value" line: the text after the colon that follows the first word
  // (white space allowed around it); NULL when no colon follows the key.
  const char *Value() const;
  // "%s : %s": the value's first word; false (word unchanged) for none or one longer than
  // RKSMA_WORD_MAX (reported).
  bool WordValue(char *word);
  // "%s : %ld" (int32 range: larger values are reported and not taken) and "%s : %f": false
  // with the value unchanged when it does not parse.
  bool IntValue(int32_t *value);
  bool FloatValue(float *value);
  // "%s : %f, %f, ..." and "%s : %ld,%ld,...": each number but the last followed directly by a
  // comma. Returns how many were read in order; the others are unchanged.
  int32_t FloatList(float *values, int32_t count);
  int32_t IntList(int32_t *values, int32_t count);

  QnMoveable *FindMoveable(const char *name);
  QnTexture *FindTexture(const char *name);
  QnMaterial *FindMaterial(const char *name);  // by exact name in each scene's materials
  rkContainer *FindResource(uint32_t kind, const char *name);
  rkList *FromFile(uint32_t kind) { return kind < RKSMA_KINDS ? m_FromFileLists[kind] : nullptr; }
  // The kind-1 file of that path: a resource already in use, else a new shared file on it.
  rkFile *SharedFile(const char *path);

  rkActorManager *GetManager() const { return m_Manager; }
  rkSoundMixer *GetMixer() const { return m_Mixer; }
  uint32_t GetSceneCount() const { return m_SceneCount; }
  QnSceneManager **GetScenes() const { return m_Scenes; }
  QnDevice **GetDevice() const { return m_Device; }

  // ActionType line: builds the action of the type named by the line's second word with these
  // values; 0, or -1 for a type not in the table (reported). Without a sequence the type's
  // reader reads its parameter block and builds nothing.
  int32_t ReadActionType(const char *name, rkActionSequence *sequence, int32_t start,
                         int32_t end, int32_t step, int32_t mode, uint32_t timing0,
                         uint32_t timing1, int32_t endRule);

  rkList *m_FromActorManager[RKSMA_KINDS];  // owned; "FromActorManager"
  rkList *m_FromFileLists[RKSMA_KINDS];     // owned; "FromFile"
  char m_FileName[256];
  char *m_Buffer;        // owned: the file, then 1024 zero bytes
  uint32_t m_Size;       // bytes of the file
  uint32_t m_Offset;     // where the next line starts
  char m_Line[RKSMA_LINE_MAX + 1];
  int32_t m_Form;        // 0 text, 1 otherwise
  rkActorManager *m_Manager;
  rkSoundMixer *m_Mixer;
  uint32_t m_SceneCount;
  QnSceneManager **m_Scenes;
  QnDevice **m_Device;
  rkList *ActorsList;    // owned; "Actors List"

 private:
  // Takes the file's bytes into the buffer and checks the header; 0 or -1000.
  int32_t TakeText(const char *name, const void *text, uint32_t size);
  int32_t Run(rkActorManager *manager, uint32_t sceneCount, QnSceneManager **scenes,
              QnDevice **device, rkSoundMixer *mixer);
  void ForgetText();
  void CopyLine();
  bool LineSkipped() const;
  // The first word of text into out (size bytes with its zero); false for none, or, reported
  // with tooLong, for a word that does not fit.
  bool TakeWord(const char *text, char *out, size_t size, const char *tooLong);
  void ReadActor();
  void ReadSequence(rkActor *actor);
  void ReadAction(rkActionSequence *sequence);
  void ReadActorList(bool active);
  // The first object of that name in the array of each scene in turn; none is reported as
  // "Find<what> : Can't find <what> <name>".
  QnObject *FindInScenes(QnObjectArray *(QnSceneManager::*array)(), const char *name,
                         const char *what);
  rkActor *DeclaredActor(const char *name);

  uint32_t m_LineStart;       // offset of the current line
  bool m_AtEnd;
  std::vector<uint32_t> m_LineEnds;  // offsets of the file's LF bytes, for line numbers
};
