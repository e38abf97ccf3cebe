// The bump: the push apart, the shares, the crash sound, the crash and the penalties.
#include "rkActionBump.h"

#include <cmath>

#include "QnMoveable.h"
#include "rkActionRaceMan.h"
#include "rkActionSequence.h"
#include "rkActor.h"
#include "rkActorManager.h"
#include "rkList.h"
#include "rkSound.h"
#include "rkSoundMixer.h"

namespace {

// Pushes two colliding cars apart and, above a set closing speed, crashes them. SetCollisionInfo
// must first supply the other actor and the two squared distances. Execute then builds a normal
// from the other car towards its own, splits the overlap between the two, moves both and settles
// speeds and penalties. Racer data comes from the race list, whose CurrentRecord follows the last
// FindRacer, so each lookup stands right before its use.
const char *kCrashSound = "sounds\\choc.s8b";
const float kTiny = 0.0001f;

// The identifier of the mixer's sound of that name, registered ones first, then mixed ones.
int32_t SoundID(rkSoundMixer *mixer, const char *name) {
  rkList *lists[2] = {mixer->AvailableSoundsList, mixer->MixedSoundsList};
  for (rkList *list : lists) {
    // FindSound leaves its match as the list's m_Current, so the ID must be read before another
    // search on that list.
    if (list != nullptr && mixer->FindSound(list, name) == RKMIXER_FOUND &&
        list->m_Current != nullptr) {
      return static_cast<int32_t>(list->m_Current->m_Object->m_ID);
    }
  }
  return RKBUMP_NO_SOUND;
}

// The cruising speed of the actor's lane, or `fallback` when it is no racer.
float LaneSpeed(rkActionRaceMan *manager, rkActor *actor, float fallback) {
  if (manager == nullptr) return fallback;
  rkRaceList *racers = manager->m_RaceList;
  if (!racers->FindRacer(actor) || racers->CurrentRecord()->m_PathAction == nullptr) {
    return fallback;
  }
  return racers->CurrentRecord()->m_PathAction->m_MaxSpeed;
}

// A crash throws a car back: its speed from its push along the normal and its own speed.
float ThrownBack(float p, float v) {
  // p is positive when the car drives into the other: p = 3 with v = 5 gives -3, and a car
  // reversing at v = -5 gets -8. A negative p means it moves away: p = -2 with v = 5 gives 3.
  if (p < 0.0f) return v < 0.0f ? p : p + v;
  return v < 0.0f ? v - p : -p;
}

}  // namespace

rkActionBump::rkActionBump(rkActionSequence *sequence, float crashSpeed, int32_t bumpBack,
                           rkActionRaceMan *raceManager, const char *name, float addedDistance)
    : rkActionCollision(sequence, (name != nullptr && name[0] != '\0') ? name : "BUMP", 0, 0, 1,
                        RKACTION_JUMPNEXTRESET),
      m_RaceManager(raceManager),
      m_CrashSpeed(crashSpeed),
      m_AddedDistance(addedDistance),
      m_BumpBack(bumpBack),
      m_SoundID(RKBUMP_NO_SOUND),
      m_Mixer(nullptr) {
  if (m_Sequence != nullptr) m_Sequence->m_Group = RKSEQ_GROUP_AFTER;
  rkActorManager *manager = GetActorManager();
  m_Mixer = manager != nullptr ? manager->GetSoundMixer() : nullptr;
  rkActor *actor = GetActor();
  if (m_Mixer != nullptr && actor != nullptr) {
    // Every bump of an actor shares one crash sound of its name.
    m_SoundID = SoundID(m_Mixer, actor->m_Name);
    // A new sound gets its ID by a second lookup. If that finds nothing, m_SoundID stays
    // RKBUMP_NO_SOUND and Execute leaves the mixer alone.
    if (m_SoundID == RKBUMP_NO_SOUND) {
      m_Mixer->AddSound(actor->m_Name, kCrashSound);
      m_SoundID = SoundID(m_Mixer, actor->m_Name);
    }
  }
}

rkActionBump::~rkActionBump() {}

void rkActionBump::Execute() {
  rkActor *a = GetActor();
  rkActor *b = m_OtherActor;
  if (b == nullptr || a == nullptr) return;
  // With this flag set on the other car only the base step runs: no sound, push or penalty.
  if (b->m_Group1Done) {
    rkAction::Execute();
    return;
  }
  rkActorManager *manager = GetActorManager();

  // The mixer is touched only while the sound's state is 0, so a bump lasting several calls does
  // not restart it in another state.
  if (m_Mixer != nullptr && m_SoundID != RKBUMP_NO_SOUND &&
      m_Mixer->GetState(static_cast<uint32_t>(m_SoundID)) == 0) {
    const bool player = manager != nullptr &&
                        (a == manager->m_PlayerActor || b == manager->m_PlayerActor);
    if (player) {
      m_Mixer->Play(static_cast<uint32_t>(m_SoundID), RKSOUND_PLAY_RESTART);
    } else {
      m_Mixer->Stop(static_cast<uint32_t>(m_SoundID));
    }
  }

  float ax, ay, az, bx, by, bz, dax, day, daz, dbx, dby, dbz;
  a->GetPosition(ax, ay, az);
  b->GetPosition(bx, by, bz);
  a->GetDirection(dax, day, daz);
  b->GetDirection(dbx, dby, dbz);
  float s = 1.0f;

  if (m_AddedDistance != 0.0f) {
    float lx, ly, lz;
    b->GetLastPosition(lx, ly, lz);
    // Seen along the other car's direction, this car is now behind it but not behind its last
    // position, so the other one has driven past. It is put back there, and s flips the sign of
    // its push so that it still counts as closing.
    const bool behind = (ax - bx) * dbx + (az - bz) * dbz < 0.0f;
    const bool passed = (ax - lx) * dbx + (az - lz) * dbz >= 0.0f;
    if (behind && passed) {
      if (b->m_Moveable != nullptr) b->m_Moveable->SetPosition(lx, ly, lz, nullptr);
      s = -1.0f;
    }
  }

  // Both values are squares: 25 and 9 give R = 5, r = 3 and an overlap of 2. fmax keeps a negative
  // value out of the root.
  const float R = std::sqrt(std::fmax(m_CollisionValue, 0.0f));
  const float r = std::sqrt(std::fmax(m_CollisionFlag, 0.0f));
  const float overlap = r < R ? R - r : 0.0f;

  float n[3] = {ax - bx, ay - by, az - bz};
  float length = r;
  // Centres on one spot give no direction, so the normal falls back on this car's last movement,
  // then its facing, then the z axis. The length must change with it, or the division would not
  // give a unit vector.
  if (r < kTiny) {
    float lx, ly, lz;
    a->GetLastPosition(lx, ly, lz);
    n[0] = ax - lx;
    n[1] = ay - ly;
    n[2] = az - lz;
    length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    if (length < kTiny) {
      n[0] = dax;
      n[1] = day;
      n[2] = daz;
      length = std::sqrt(dax * dax + day * day + daz * daz);
    }
  }
  if (length < kTiny) {
    n[0] = 0.0f;
    n[1] = 0.0f;
    n[2] = 1.0f;
  } else {
    n[0] /= length;
    n[1] /= length;
    n[2] /= length;
  }

  const float va = a->m_Speed, vb = b->m_Speed;
  // Each push is positive when that car drives towards the other, so their sum is the closing
  // speed.
  const float pa = -(n[0] * dax + n[1] * day + n[2] * daz) * va;
  const float pb = s * (n[0] * dbx + n[1] * dby + n[2] * dbz) * vb;
  float rel = std::fabs(pa + pb);
  // A closing speed near zero counts as 1, which gives touching cars at rest an extra push of up
  // to 0.5 each.
  if (rel < kTiny) rel = 1.0f;
  const float total = std::fabs(pa) + std::fabs(pb);
  float wa = 0.5f, wb = 0.5f;
  if (total > 0.001f) {
    // Each car's share grows with the other's push: pa = 1 and pb = 3 give 0.75 and 0.25. This car
    // takes at least 0.2, while the other takes none when pa is 0.
    wa = std::fmax(std::fabs(pb) / total, 0.2f);
    wb = 1.0f - wa;
  }
  const float ka = LaneSpeed(m_RaceManager, a, rel);
  const float kb = LaneSpeed(m_RaceManager, b, rel);
  // A racer's extra push is capped by its path's m_MaxSpeed. For others LaneSpeed returns rel
  // itself, so rel / 2 wins: rel = 6 gives 3, but a cap of 2 gives 2.
  const float ma = std::fmin(ka, rel / 2.0f), mb = std::fmin(kb, rel / 2.0f);
  const float moveA = wa * overlap + ma;
  const float moveB = wb * overlap + m_AddedDistance + mb;

  if (a->m_Moveable != nullptr) a->m_Moveable->Translate(moveA * n[0], 0.0f, moveA * n[2], nullptr);
  if (b->m_Moveable != nullptr) {
    // The constructor puts the sequence in the AFTER group, so this branch runs only if the group
    // was changed later.
    if (m_Sequence != nullptr && m_Sequence->m_Group == RKSEQ_GROUP_BEFORE) {
      b->m_Moveable->Translate(0.0f, 0.0f, -moveB, b->m_Moveable);
    } else {
      b->m_Moveable->Translate(-moveB * n[0], 0.0f, -moveB * n[2], nullptr);
    }
  }

  if (rel > m_CrashSpeed) {
    if (m_RaceManager != nullptr) {
      const uint32_t end = rkActionTime() + RKRACE_PENALTY_MS;
      rkRaceList *racers = m_RaceManager->m_RaceList;
      if (racers->FindRacer(a)) racers->CurrentRecord()->m_PenaltyEnd = end;
      if (racers->FindRacer(b)) racers->CurrentRecord()->m_PenaltyEnd = end;
    }
    // Values other than 0 and 1 leave both speeds as they were, though the penalties still apply.
    if (m_BumpBack == 1) {
      a->m_Speed = ThrownBack(pa, va);
      b->m_Speed = ThrownBack(pb, vb);
    } else if (m_BumpBack == 0) {
      a->m_Speed = 0.0f;
      b->m_Speed = 0.0f;
    }
  }
  rkAction::Execute();
}
