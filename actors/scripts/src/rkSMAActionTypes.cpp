// The SMA action types: the keyword table and one reader per type. A reader reads its type's
// parameter block (the keys not given keep their defaults) and builds the action, which appends
// itself to the sequence. Without a sequence (its actor could not be built) the block is read
// and nothing is built.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QnMesh.h"
#include "QnObject.h"
#include "QnSceneManager.h"
#include "QuonFunctions.h"
#include "rkActionAccelWheel.h"
#include "rkActionAground.h"
#include "rkActionBump.h"
#include "rkActionFlagWait.h"
#include "rkActionMotion.h"
#include "rkActionSendStim.h"
#include "rkActionSeqControl.h"
#include "rkActionSequence.h"
#include "rkActionSound.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkDDDLoader.h"
#include "rkList.h"
#include "rkMeshInfo.h"
#include "rkSMALoader.h"
#include "rkString.h"
#include "rkVmd.h"

namespace {

// Turns the parameter block of an action keyword into an action object. g_SMAActionTypes pairs the
// keyword with its reader; the reader sets its defaults, runs ReadBlock with a function that
// matches the key of one line, then constructs the action from what was collected. They share the
// loader's current line: a value is taken from the line whose key has just matched, and ReadBlock
// stops on the closing line. The readers have the same ten parameters so that they fit the table;
// start, end and step are used by ReadPlayVMD alone, and the last three by none.
typedef char Word[RKSMA_WORD_MAX + 1];

// Reads the parameter block: calls key(name) for the first word of each of its lines.
template <typename KeyFunction>
void ReadBlock(rkSMALoader *loader, KeyFunction key) {
  // The current line is left before any is looked at, so the line the loader stands on at the call
  // is not taken for a key.
  loader->NextLine();
  // The end test stops a block that has no closing line. A key function that reads further lines
  // must stop on the last one it used, because the NextLine below moves on from there.
  while (!loader->AtEnd() && !loader->LineCloses()) {
    char name[RKSMA_KEY_MAX + 1];
    if (loader->FirstWord(name, sizeof name)) key(name);
    loader->NextLine();
  }
}

// The comparison is exact, case included: "maxwheel" is not "MaxWheel", and a line with an
// unmatched key is passed over without a message.
bool Is(const char *key, const char *name) { return std::strcmp(key, name) == 0; }

bool OneOf(const char *word, const char *a, const char *b, const char *c) {
  return Is(word, a) || Is(word, b) || Is(word, c);
}

// The sound actions receive the actor's name beside their own, or null when the sequence has no
// actor.
const char *SoundName(rkActionSequence *sequence) {
  return sequence->m_Actor != nullptr ? sequence->m_Actor->m_Name : nullptr;
}

// --- readers

void ReadAccelWheel(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                    int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  float maxWheel = 0.05f, incWheel = 0.0035f, maxSpeed = 0.5f, incSpeed = 0.025f,
        decMotor = 0.005f, decBrake = 0.04f;
  // The function runs once per line and captures the locals by reference, so the keys may come in
  // any order and a missing one leaves its default alone.
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "MaxWheel")) loader->FloatValue(&maxWheel);
    if (Is(key, "IncWheel")) loader->FloatValue(&incWheel);
    if (Is(key, "MaxSpeed")) loader->FloatValue(&maxSpeed);
    if (Is(key, "IncSpeed")) loader->FloatValue(&incSpeed);
    if (Is(key, "DecMotor")) loader->FloatValue(&decMotor);
    if (Is(key, "DecBrake")) loader->FloatValue(&decBrake);
  });
  if (sequence == nullptr) return;
  new rkActionAccelWheel(sequence, name, maxWheel, incWheel, maxSpeed, incSpeed, decMotor,
                         decBrake);
}

void ReadActivate(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                  int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // No key is expected, but the block must still be walked through so that the loader ends on its
  // closing line.
  ReadBlock(loader, [](const char *) {});
  if (sequence != nullptr) new rkActionActivate(sequence, name);
}

// ActorSetFlag and ActorTestFlag.
template <typename Action>
void ReadFlag(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
              int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // Stands when the script gives no ActorName. The name is handed on as text; no actor is looked
  // up here.
  Word actorName = "OwnerActor";
  int32_t flag = 0, value = 0;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "ActorName")) loader->WordValue(actorName);
    if (Is(key, "NumFlag")) loader->IntValue(&flag);
    if (Is(key, "Value")) loader->IntValue(&value);
  });
  // Both action classes must accept these arguments in this order. The flag number is made
  // unsigned only here, because IntValue fills an int32_t.
  if (sequence != nullptr)
    new Action(sequence, actorName, static_cast<uint32_t>(flag), value, name);
}

void ReadAground(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                 int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word meshName = "", dddFile = "", quadInfo = "", verticesInfo = "", nearFacesInfo = "";
  float over = 0.0f, delta = 0.0f, spinMax = 0.0f, spinMin = 0.0f, walkScale = 0.0f;
  int32_t smooth = 1;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "MeshInfo")) loader->WordValue(meshName);
    if (Is(key, "DDDFile")) loader->WordValue(dddFile);
    if (Is(key, "QuadInfo")) loader->WordValue(quadInfo);
    if (Is(key, "VerticesInfo")) loader->WordValue(verticesInfo);
    if (Is(key, "NearFacesInfo")) loader->WordValue(nearFacesInfo);
    if (Is(key, "Over")) loader->FloatValue(&over);
    if (Is(key, "Delta")) loader->FloatValue(&delta);
    if (Is(key, "SpinMax")) loader->FloatValue(&spinMax);
    if (Is(key, "SpinMin")) loader->FloatValue(&spinMin);
    if (Is(key, "WalkScale")) loader->FloatValue(&walkScale);
    if (Is(key, "Smooth")) loader->IntValue(&smooth);
  });
  if (sequence == nullptr) return;
  // Only the loader's first scene is used; without a scene the DDD file is not read at all.
  QnSceneManager *scene = loader->GetSceneCount() > 0 ? loader->GetScenes()[0] : nullptr;
  // Stays null when there is no scene, no object of that name or an object that is not a mesh. The
  // ground and the action are built all the same, with the null mesh.
  QnMesh *mesh = nullptr;
  if (scene != nullptr) {
    // The file is built into the scene before the lookup by name, so that a mesh it brings can be
    // found.
    rkDDDLoader *ddd = new rkDDDLoader("TheDDDLoader", dddFile);
    ddd->Build(scene, nullptr, nullptr);
    delete ddd;
    QnObject *object = scene->GetObjectByName(meshName);
    // The class test has to come before the cast, since GetObjectByName can return an object of
    // another class.
    if (object != nullptr && QuonIsChildClassOf(object, QNCID_MESH))
      mesh = static_cast<QnMesh *>(object);
  }
  // Each file key stands in another role than its name says, as the ground reader expects.
  rkMeshInfo *ground = new rkMeshInfo(mesh, verticesInfo, quadInfo, nearFacesInfo, 2);
  new rkActionAground(sequence, ground, over, delta, spinMax, spinMin, walkScale, smooth, name);
}

void ReadBounce(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  int32_t counter = 1;
  float grade = 1.0f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Counter")) loader->IntValue(&counter);
    if (Is(key, "Grade")) loader->FloatValue(&grade);
  });
  if (sequence == nullptr) return;
  // The constructor takes only the sequence and the name, so the rest is filled in afterwards.
  rkActionBounce *bounce = new rkActionBounce(sequence, name);
  // Counter goes into both fields: "Counter 3" gives a count of 3 and a maximum of 3.
  bounce->m_BounceCount = counter;
  bounce->m_MaxBounces = counter;
  bounce->m_Grade = grade;
  // Both heights are fixed here; no key of the block changes them.
  bounce->m_Height = 1.0f;
  bounce->m_BaseHeight = 1.0f;
}

void ReadBump(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
              int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  float crashSpeed = 0.3f, addedDistance = 5.0f;
  // Only "Yes", "True" and "Back", spelled so, switch it on; a missing key or another word gives
  // 0.
  Word back = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "CrashSpeed")) loader->FloatValue(&crashSpeed);
    if (Is(key, "BumpBack")) loader->WordValue(back);
    if (Is(key, "AddedDistance")) loader->FloatValue(&addedDistance);
  });
  if (sequence != nullptr)
    new rkActionBump(sequence, crashSpeed, OneOf(back, "Yes", "True", "Back") ? 1 : 0, nullptr,
                     name, addedDistance);
}

void ReadGoto(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
              int32_t, int32_t, int32_t mode, uint32_t, uint32_t, int32_t) {
  float start[3] = {0.0f, 0.0f, 0.0f};
  float end[3] = {0.0f, 0.0f, 0.0f};
  bool absolute = false;
  int32_t delay = 0;
  float step = 0.05f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "StartPosition")) {
      loader->FloatList(start, 3);
      // The presence of the key decides, not its value: a StartPosition of 0 0 0 also makes the
      // move absolute.
      absolute = true;
    }
    if (Is(key, "EndPosition")) loader->FloatList(end, 3);
    if (Is(key, "Delay")) loader->IntValue(&delay);
    if (Is(key, "Step3D")) loader->FloatValue(&step);
  });
  if (sequence == nullptr) return;
  // One flag of each pair is set. StartPosition with Delay 2000 gives absolute and timed;
  // EndPosition alone gives relative and stepped.
  const int32_t flags = (absolute ? RKGOTO_ABSOLUTE : RKGOTO_RELATIVE) |
                        (delay != 0 ? RKGOTO_TIMED : RKGOTO_STEPPED);
  rkActionGoto *move = new rkActionGoto(sequence, flags, mode, name);
  for (int i = 0; i < 3; ++i) {
    move->m_Start[i] = start[i];
    move->m_End[i] = end[i];
  }
  // Delay and step are both stored, but a Delay other than 0 has already chosen the timed move,
  // even if Step3D is given.
  move->m_Delay = static_cast<uint32_t>(delay);
  move->m_Step3D = step;
}

void ReadListeningSeq(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                      int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word seqName = "";
  // A block that names only the sequence asks for listening on and no reset.
  int32_t listening = 1, reset = 0;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "SeqName")) loader->WordValue(seqName);
    if (Is(key, "Listening")) loader->IntValue(&listening);
    if (Is(key, "ResetSeq")) loader->IntValue(&reset);
  });
  if (sequence != nullptr) new rkActionListeningSeq(sequence, seqName, listening, reset, name);
}

void ReadPassivate(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                   int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // Without the key, or with a word other than "Show", "True" or "Yes", the action gets 0.
  Word show = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Show")) loader->WordValue(show);
  });
  if (sequence != nullptr)
    new rkActionPassivate(sequence, OneOf(show, "Show", "True", "Yes") ? 1 : 0, name);
}

// PauseSeq, PlaySeq, ResetSeq, StartSeq (SeqName) and RandomStartSeq (Sequences).
template <typename Action>
void ReadSeqList(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                 int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // The word is passed on as it was read: nothing here splits it or checks that a sequence of that
  // name exists.
  Word names = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "SeqName")) loader->WordValue(names);
  });
  if (sequence != nullptr) new Action(sequence, names, name);
}

// Kept apart from ReadSeqList only because its key is Sequences; a SeqName line is ignored here.
void ReadRandomStartSeq(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                        int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word names = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Sequences")) loader->WordValue(names);
  });
  if (sequence != nullptr) new rkActionRandStartSeq(sequence, names, name);
}

// The four sound types: nothing is built without a mixer.
void ReadPlaySound(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                   int32_t, int32_t, int32_t mode, uint32_t, uint32_t, int32_t) {
  Word sound = "";
  float volume = 1.0f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Sound")) loader->WordValue(sound);
    if (Is(key, "Volume")) loader->FloatValue(&volume);
  });
  // Tested after the block is read, so that the loader moves on equally with or without a mixer,
  // and before SharedFile is asked for a file that would not be played.
  if (sequence == nullptr || loader->GetMixer() == nullptr) return;
  new rkActionPlaySound(sequence, SoundName(sequence), loader->SharedFile(sound),
                        loader->GetMixer(), volume, mode, name);
}

void ReadPitchSound(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                    int32_t, int32_t, int32_t mode, uint32_t, uint32_t, int32_t) {
  Word sound = "";
  // The limits are passed on as read; nothing here makes sure that a minimum lies below its
  // maximum.
  float minSpeed = 0.0f, maxSpeed = 1.0f, minPitch = 1.0f, maxPitch = 2.0f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Sound")) loader->WordValue(sound);
    if (Is(key, "MinSpeed")) loader->FloatValue(&minSpeed);
    if (Is(key, "MaxSpeed")) loader->FloatValue(&maxSpeed);
    if (Is(key, "MinPitch")) loader->FloatValue(&minPitch);
    if (Is(key, "MaxPitch")) loader->FloatValue(&maxPitch);
  });
  if (sequence == nullptr || loader->GetMixer() == nullptr) return;
  new rkActionPitchSound(sequence, SoundName(sequence), loader->SharedFile(sound),
                         loader->GetMixer(), minSpeed, maxSpeed, minPitch, maxPitch, mode, name);
}

void ReadPlaySound3D(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                     int32_t, int32_t, int32_t mode, uint32_t, uint32_t, int32_t) {
  Word sound = "";
  float distance = 40.0f, volume = 1.0f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Sound")) loader->WordValue(sound);
    if (Is(key, "Distance")) loader->FloatValue(&distance);
    if (Is(key, "Volume")) loader->FloatValue(&volume);
  });
  if (sequence == nullptr || loader->GetMixer() == nullptr) return;
  // The sign of the distance is dropped, so -40 and 40 give the same action.
  new rkActionPlaySound3D(sequence, SoundName(sequence), loader->SharedFile(sound),
                          loader->GetMixer(), volume, mode, std::fabs(distance), name);
}

void ReadStopSound(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                   int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word sound = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Sound")) loader->WordValue(sound);  // read, not used
  });
  if (sequence == nullptr || loader->GetMixer() == nullptr) return;
  // Gets the actor's name but no file, so the Sound key cannot choose one sound among several.
  new rkActionStopSound(sequence, SoundName(sequence), loader->GetMixer(), name);
}

void ReadPlayVMD(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                 int32_t start, int32_t end, int32_t step, int32_t mode, uint32_t, uint32_t,
                 int32_t) {
  Word video = "", textureName = "";
  uint32_t cache = 0;
  // The first picture defaults to the start given by the caller, so a block without FirstPic
  // begins there.
  int32_t firstPicture = start, fps = 12;
  float distance = -1.0f;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "VMDName")) loader->WordValue(video);
    if (Is(key, "TEXName")) loader->WordValue(textureName);
    // Takes the word "FullCache" or a decimal number; strtol makes 0 of a word that does not start
    // with a number.
    if (Is(key, "Cache")) {
      Word word = "";
      if (loader->WordValue(word))
        cache = Is(word, "FullCache") ? rkVmd::InMemory
                                      : static_cast<uint32_t>(std::strtol(word, nullptr, 10));
    }
    if (Is(key, "FirstPic")) loader->IntValue(&firstPicture);
    if (Is(key, "Fps")) loader->IntValue(&fps);
    // The line is read as a word first and, unless that is "Always", read again as a number:
    // "Distance 40" gives 40, "Distance Always" gives -1, which is also the default.
    if (Is(key, "Distance")) {
      Word word = "";
      if (loader->WordValue(word) && Is(word, "Always"))
        distance = -1.0f;
      else
        loader->FloatValue(&distance);
    }
  });
  if (sequence == nullptr) return;
  QnTexture *texture = loader->FindTexture(textureName);
  // A video needs a texture to be shown on; if the name is not found, no action is built and no
  // message is given here.
  if (texture == nullptr) return;
  new rkActionPlayVMD(sequence, loader->SharedFile(video), cache, loader->GetDevice(), texture,
                      firstPicture, start, end, step, mode, static_cast<uint32_t>(fps),
                      distance, name);
}

void ReadRandomWait(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                    int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // Without keys the wait lies between 0 and 1000. The two limits are neither ordered nor checked
  // here.
  int32_t minDelay = 0, maxDelay = 1000;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "MinDelay")) loader->IntValue(&minDelay);
    if (Is(key, "MaxDelay")) loader->IntValue(&maxDelay);
  });
  if (sequence != nullptr)
    new rkActionRandomWait(sequence, static_cast<uint32_t>(minDelay),
                           static_cast<uint32_t>(maxDelay), name);
}

// StimulusValue, Param1, Param2 and Distance of both send types.
struct StimulusKeys {
  int32_t type = 0, param1 = 0, param2 = 0;
  float distance = 0.0f;
  // Called first for every line by both send readers, which then test their own key; as no key is
  // shared, a line is used once.
  void Read(rkSMALoader *loader, const char *key) {
    if (Is(key, "StimulusValue")) loader->IntValue(&type);
    if (Is(key, "Param1")) loader->IntValue(&param1);
    if (Is(key, "Param2")) loader->IntValue(&param2);
    if (Is(key, "Distance")) loader->FloatValue(&distance);
  }
};

// Null means unknown for now: both callers then keep the name instead of the actor.
rkActor *KnownActor(rkSMALoader *loader, const char *name) {
  return loader->GetManager() != nullptr ? loader->GetManager()->FindActorByName(name)
                                         : nullptr;
}

void ReadSendStimulus(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                      int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // Known receivers go into the first list as actors, the others into the second as names, so that
  // one block can mix both.
  rkList *actors = new rkList("ActorsList");
  rkList *names = new rkList("ActorsNameList");
  StimulusKeys keys;
  ReadBlock(loader, [&](const char *key) {
    keys.Read(loader, key);
    // Only the receiver list needs more than its own line; for another key the work is already
    // done.
    if (!Is(key, "ActorsReceptor")) return;
    // A nested list of receivers, one name per line, up to its own closing line.
    loader->NextLine();
    // Stops on the nested closing line. ReadBlock then steps past it, so it is not taken for the
    // end of the whole block.
    while (!loader->AtEnd() && !loader->LineCloses()) {
      Word receiver;
      // The opening line of the list is passed over here, otherwise its first word would become a
      // receiver.
      if (!loader->LineOpens() && loader->FirstWord(receiver, sizeof receiver)) {
        if (rkActor *actor = KnownActor(loader, receiver))
          actors->AddRear(actor);
        else
          names->AddRear(new rkString(receiver));
      }
      loader->NextLine();
    }
  });
  // Without any receiver there is nothing to send to, so nothing is built and both lists are
  // deleted below.
  if (sequence != nullptr && (actors->m_Count > 0 || names->m_Count > 0)) {
    // A distance of 0, which is also the default, chooses the plain action; another value chooses
    // the one with a distance, and its sign is dropped.
    if (keys.distance != 0.0f) {
      new rkActionSendStimDistance(sequence, actors, names,
                                   std::fabs(static_cast<double>(keys.distance)), keys.type,
                                   keys.param1, keys.param2, name);
    } else {
      new rkActionSendStim(sequence, actors, names, keys.type, keys.param1, keys.param2, name);
    }
  }
  // The action holds its own references on the two lists.
  if (actors->m_RefCount == 0) delete actors;
  // The count is 0 when no action took the list; then this method still owns it. Each list is
  // tested by itself.
  if (names->m_RefCount == 0) delete names;
}

void ReadSendStimulusSolo(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                          int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word receptorName = "";
  StimulusKeys keys;
  ReadBlock(loader, [&](const char *key) {
    keys.Read(loader, key);
    if (Is(key, "ActorReceptor")) loader->WordValue(receptorName);
  });
  // Unlike the list form, this one is built even if the receiver is unknown or not named.
  if (sequence == nullptr) return;
  rkActor *receptor = KnownActor(loader, receptorName);
  // Just one of the two is passed as non-null: the actor if it is known now, otherwise its name.
  const char *later = receptor == nullptr ? receptorName : nullptr;
  if (keys.distance != 0.0f) {
    new rkActionSendStimSoloDistance(sequence, receptor, later,
                                     static_cast<double>(keys.distance), keys.type, keys.param1,
                                     keys.param2, name);
  } else {
    new rkActionSendStimSolo(sequence, receptor, later, keys.type, keys.param1, keys.param2,
                             name);
  }
}

void ReadSetMaterialColors(rkSMALoader *loader, const char *name, rkActionSequence *sequence,
                           int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word materialName = "";
  bool named = false;
  // The array sizes must match the counts given to IntList below, 4 for Diffuse and 3 for the
  // other two, or values would be written outside the arrays.
  int32_t diffuse[4] = {255, 255, 255, 255};
  int32_t specular[3] = {230, 230, 230};
  int32_t emissive[3] = {0, 0, 0};
  float power = 20.0f;
  ReadBlock(loader, [&](const char *key) {
    // Once a name has been read, named stays true even if a later MaterialName line gives none.
    if (Is(key, "MaterialName")) named = loader->WordValue(materialName) || named;
    if (Is(key, "Diffuse")) loader->IntList(diffuse, 4);
    if (Is(key, "Specular")) loader->IntList(specular, 3);
    if (Is(key, "Emissive")) loader->IntList(emissive, 3);
    if (Is(key, "Power")) loader->FloatValue(&power);
  });
  if (sequence == nullptr) return;
  // Without a name no lookup is made; the action is still built, with a null material.
  QnMaterial *material = named ? loader->FindMaterial(materialName) : nullptr;
  new rkActionSetMaterialColors(sequence, material, diffuse, specular, emissive, power,
                                loader->GetDevice(), name);
}

void ReadWait(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
              int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  int32_t delay = 0;
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Delay")) loader->IntValue(&delay);
  });
  if (sequence != nullptr) new rkActionWait(sequence, static_cast<uint32_t>(delay), name);
}

void ReadWaitSeq(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                 int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  Word seqName = "", status = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "SeqName")) loader->WordValue(seqName);
    if (Is(key, "WaitStatus")) loader->WordValue(status);
  });
  // Only the exact word "Play" waits for playing; a missing WaitStatus or another word means stop.
  if (sequence != nullptr)
    new rkActionWaitSeq(sequence, seqName, Is(status, "Play") ? RKWAITSEQ_PLAY : RKWAITSEQ_STOP,
                        name);
}

void ReadWarning(rkSMALoader *loader, const char *name, rkActionSequence *sequence, int32_t,
                 int32_t, int32_t, int32_t, uint32_t, uint32_t, int32_t) {
  // The title has a text of its own, so a block may give just the Message.
  Word title = "SMA Warning !!", message = "";
  ReadBlock(loader, [&](const char *key) {
    if (Is(key, "Title")) loader->WordValue(title);
    if (Is(key, "Message")) loader->WordValue(message);
  });
  // The message goes before the title, the reverse of the order above. Both are plain text, so the
  // compiler would not notice a swap.
  if (sequence != nullptr) new rkActionWarning(sequence, message, title, name);
}

// Strafe and Towards: no line is read, nothing is built.
void ReadNothing(rkSMALoader *, const char *, rkActionSequence *, int32_t, int32_t, int32_t,
                 int32_t, uint32_t, uint32_t, int32_t) {}

}  // namespace

// The entries are not in strict alphabetical order (PlaySound stands before PitchSound), so a
// search has to go through them one by one. It must compare whole words, as PlaySound also begins
// PlaySound3D. The null pair marks the end and has to stay last.
const rkSMAActionType g_SMAActionTypes[] = {
    {"AccelWheel", ReadAccelWheel},
    {"Activate", ReadActivate},
    {"ActorSetFlag", ReadFlag<rkActionActorSetFlag>},
    {"ActorTestFlag", ReadFlag<rkActionActorTestFlag>},
    {"Aground", ReadAground},
    {"Bounce", ReadBounce},
    {"Bump", ReadBump},
    {"Goto", ReadGoto},
    {"ListeningSeq", ReadListeningSeq},
    {"Passivate", ReadPassivate},
    {"PauseSeq", ReadSeqList<rkActionPauseSeq>},
    {"PlaySeq", ReadSeqList<rkActionPlaySeq>},
    {"PlaySound", ReadPlaySound},
    {"PitchSound", ReadPitchSound},
    {"PlaySound3D", ReadPlaySound3D},
    {"PlayVMD", ReadPlayVMD},
    {"RandomStartSeq", ReadRandomStartSeq},
    {"RandomWait", ReadRandomWait},
    {"ResetSeq", ReadSeqList<rkActionResetSeq>},
    {"SendStimulus", ReadSendStimulus},
    {"SendStimulusSolo", ReadSendStimulusSolo},
    {"SetMaterialColors", ReadSetMaterialColors},
    {"StartSeq", ReadSeqList<rkActionStartSeq>},
    {"StopSound", ReadStopSound},
    {"Strafe", ReadNothing},
    {"Towards", ReadNothing},
    {"Wait", ReadWait},
    {"WaitSeq", ReadWaitSeq},
    {"Warning", ReadWarning},
    {nullptr, nullptr},
};
