// The sounds of the world around the car: the engine loop, brakes, puncture and the ten horns,
// the ambient loops and thunder, the seven radio stations, the random effects of every zone
// letter, the character's visit and question lines and the on-board computer's road-rule lines
// with their mouth tables. Everything is synthesised: loops are whole numbers of cycles so that
// they join without a click; each line is its French text spoken by espeak-ng when that program
// is installed, else a short tune whose length follows the text. The sounds that play without a
// channel volume of their own (the brake, the puncture, the thunder, the knock of two cars, the
// opponents' engines) are made as loud as the channels' mix makes the others.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio.h"
#include "mkworld.h"
#include "s8b_writer.h"
#include "tac_writer.h"

namespace mkworld {
namespace {

const int kRate = 22050;
const float kTwoPi = 6.2831853f;

using Samples = std::vector<float>;  // -1..1

// A small deterministic noise source, so that every run writes the same files.
class Noise {
 public:
  explicit Noise(uint32_t seed) : m_State(seed * 2654435761u + 1) {}
  float Next() {
    m_State = m_State * 1664525u + 1013904223u;
    return (float)((m_State >> 8) & 0xFFFF) / 32768.0f - 1.0f;
  }

 private:
  uint32_t m_State;
};

int Count(float seconds) { return (int)(seconds * kRate); }

// Fade in and out over `ms` at both ends (not for loops).
void Fade(Samples &s, float ms) {
  int n = std::min((int)s.size() / 2, Count(ms / 1000.0f));
  for (int i = 0; i < n; ++i) {
    float g = (float)i / (float)n;
    s[i] *= g;
    s[s.size() - 1 - i] *= g;
  }
}

void Add(Samples &into, const Samples &s, size_t at = 0) {
  if (into.size() < at + s.size()) into.resize(at + s.size(), 0.0f);
  for (size_t i = 0; i < s.size(); ++i) into[at + i] += s[i];
}

Samples Tone(float seconds, float frequency, float volume, int harmonics = 1) {
  Samples s((size_t)Count(seconds));
  for (size_t i = 0; i < s.size(); ++i) {
    float t = (float)i / kRate, v = 0;
    for (int h = 1; h <= harmonics; ++h) v += std::sin(kTwoPi * frequency * h * t) / h;
    s[i] = volume * v;
  }
  return s;
}

// Noise through a one-pole low-pass (0 < smooth < 1: larger is darker).
Samples FilteredNoise(float seconds, float volume, float smooth, uint32_t seed) {
  Noise noise(seed);
  Samples s((size_t)Count(seconds));
  float y = 0;
  for (float &v : s) {
    y = y * smooth + noise.Next() * (1.0f - smooth);
    v = y * volume / (1.0f - smooth + 0.05f);
  }
  return s;
}

bool Write(const World &world, const std::string &name, const Samples &samples) {
  return WriteSound(world, name, samples, kRate);
}

// --- the car

// Scales every sample (the level of a sound heard without a channel volume).
Samples Scaled(Samples s, float gain) {
  for (float &v : s) v *= gain;
  return s;
}

// The engine: one second of a 110 Hz sawtooth with a little rumble, 110 whole cycles; its
// harmonics carry it on small loudspeakers, from the idle's half pitch up.
Samples Engine() {
  Samples s((size_t)kRate);
  for (size_t i = 0; i < s.size(); ++i) {
    float phase = std::fmod(110.0f * (float)i / kRate, 1.0f);
    float rumble = std::sin(kTwoPi * 55.0f * (float)i / kRate);
    s[i] = 0.35f * (2.0f * phase - 1.0f) + 0.15f * rumble;
  }
  return s;
}

Samples Brake() {
  Samples s = FilteredNoise(0.7f, 0.25f, 0.3f, 11);
  Samples squeal((size_t)Count(0.7f));
  for (size_t i = 0; i < squeal.size(); ++i) {
    float t = (float)i / kRate;
    squeal[i] = 0.25f * std::sin(kTwoPi * (1900.0f - 500.0f * t) * t);
  }
  Add(s, squeal);
  Fade(s, 30);
  return s;
}

// Two cars touching: a short thud with a rattle of noise.
Samples Crash() {
  Samples s = FilteredNoise(0.35f, 0.5f, 0.6f, 23);
  Samples thud = Tone(0.35f, 70.0f, 0.4f, 3);
  for (size_t i = 0; i < thud.size(); ++i) thud[i] *= std::exp(-8.0f * (float)i / kRate);
  Add(s, thud);
  Fade(s, 20);
  return s;
}

// The opponents' engine: the car's loop a fifth higher, a whole number of cycles long.
Samples RaceLoop() {
  Samples s((size_t)kRate);
  for (size_t i = 0; i < s.size(); ++i) {
    float phase = std::fmod(120.0f * (float)i / kRate, 1.0f);
    s[i] = 0.3f * (2.0f * phase - 1.0f) + 0.12f * std::sin(kTwoPi * 60.0f * (float)i / kRate);
  }
  return s;
}

Samples Puncture() {
  Samples s = FilteredNoise(0.9f, 0.6f, 0.1f, 12);
  for (size_t i = 0; i < s.size(); ++i) s[i] *= std::exp(-3.0f * (float)i / kRate);
  Samples bang = FilteredNoise(0.08f, 0.9f, 0.6f, 13);
  Add(s, bang);
  Fade(s, 5);
  return s;
}

// Horn n: a two-note chord, each horn its own pair of notes.
Samples Horn(int n) {
  const float kLow[10] = {330, 392, 294, 440, 262, 349, 415, 311, 370, 466};
  float low = kLow[(n - 1) % 10], high = low * (n % 2 ? 1.25f : 1.5f);
  Samples s = Tone(0.5f, low, 0.3f, 4);
  Add(s, Tone(0.5f, high, 0.25f, 4));
  Fade(s, 15);
  return s;
}

// --- ambience

// The countryside: soft wind and birdsong, two seconds that loop.
Samples Countryside() {
  Samples s = FilteredNoise(2.0f, 0.12f, 0.97f, 21);
  for (int bird = 0; bird < 5; ++bird) {
    Samples chirp((size_t)Count(0.12f));
    float base = 2600.0f + 350.0f * bird;
    for (size_t i = 0; i < chirp.size(); ++i) {
      float t = (float)i / kRate;
      chirp[i] = 0.15f * std::sin(kTwoPi * (base + 3000.0f * t) * t) * std::sin(kTwoPi * 4.0f * t);
    }
    Add(s, chirp, (size_t)Count(0.15f + 0.37f * bird));
  }
  s.resize((size_t)Count(2.0f));
  return s;
}

// The ghost world: two slow detuned low tones, whole cycles in two seconds.
Samples GhostAmbience() {
  Samples s = Tone(2.0f, 55.0f, 0.25f, 3);
  Add(s, Tone(2.0f, 82.5f, 0.15f, 2));
  Samples wail((size_t)Count(2.0f));
  for (size_t i = 0; i < wail.size(); ++i) {
    float t = (float)i / kRate;
    wail[i] = 0.1f * std::sin(kTwoPi * (440.0f * t + 20.0f * std::sin(kTwoPi * 0.5f * t) / (kTwoPi * 0.5f)));
  }
  Add(s, wail);
  return s;
}

// The circuit: crowd murmur with a far engine, two seconds.
Samples CircuitAmbience() {
  Samples s = FilteredNoise(2.0f, 0.25f, 0.85f, 31);
  Add(s, Tone(2.0f, 110.0f, 0.08f, 5));
  return s;
}

Samples Thunder() {
  Samples s = FilteredNoise(2.5f, 0.9f, 0.985f, 41);
  for (size_t i = 0; i < s.size(); ++i) {
    float t = (float)i / kRate;
    s[i] *= std::exp(-1.6f * t) * (1.0f + 0.5f * std::sin(kTwoPi * 3.0f * t));
  }
  Add(s, FilteredNoise(0.15f, 0.8f, 0.5f, 42));
  Fade(s, 5);
  return s;
}

// Station n: a looping tune of eight notes, three seconds; station 7 plays a ghostly one.
Samples Radio(int station) {
  const float kScale[8] = {262, 294, 330, 349, 392, 440, 494, 523};
  Samples s;
  for (int note = 0; note < 8; ++note) {
    int degree = (note * (station + 2) + station) % 8;
    float f = kScale[degree] * (station == 7 ? 0.5f : 1.0f);
    Samples tone = Tone(0.375f, f, 0.22f, station == 7 ? 1 : 3);
    Fade(tone, 10);
    Add(s, tone, s.size());
  }
  Add(s, Tone(3.0f, station == 7 ? 65.0f : 131.0f, 0.1f, 2));
  return s;
}

// Effect n of a letter: a short chirp, knock or whoosh that differs with the letter and number.
Samples Effect(char letter, int n) {
  uint32_t seed = (uint32_t)letter * 131u + (uint32_t)n;
  float length = 0.4f + 0.1f * (float)(seed % 6);
  Samples s;
  switch (seed % 3) {
    case 0: {  // a chirp
      s.resize((size_t)Count(length));
      float from = 300.0f + 90.0f * (float)(seed % 11), to = from * (letter == 'F' ? 0.5f : 2.0f);
      for (size_t i = 0; i < s.size(); ++i) {
        float t = (float)i / kRate;
        s[i] = 0.3f * std::sin(kTwoPi * (from + (to - from) * t / (2 * length)) * t);
      }
      break;
    }
    case 1:  // knocks
      for (int k = 0; k < 3; ++k) {
        Samples knock = FilteredNoise(0.06f, 0.8f, 0.8f, seed + (uint32_t)k);
        Add(s, knock, (size_t)Count(length * k / 3.0f));
      }
      break;
    default:  // a whoosh
      s = FilteredNoise(length, 0.5f, 0.6f, seed);
      for (size_t i = 0; i < s.size(); ++i)
        s[i] *= std::sin(3.14159f * (float)i / (float)s.size());
  }
  Fade(s, 10);
  return s;
}

// --- spoken lines

struct Line {
  const char *file;  // without ".S8B"; with its extension where the game spells it otherwise
  const char *text;  // what is said, in French
  bool computer;     // the on-board computer (a mouth table goes with it)
};

const Line kLines[] = {
    {"Sounds\\KTRIT01", "Bonjour ! Je suis Tiraso. Viens, on va se promener en voiture. "
                        "Clique sur la voiture pour savoir comment conduire.", false},
    {"Sounds\\KTRIT02", "On repart ! Regarde bien les panneaux.", false},
    {"Sounds\\KTRIT03", "Ah, ça fait du bien de rouler !", false},
    {"Sounds\\KTRIT04", "Où est-ce qu'on va maintenant ?", false},
    {"Sounds\\KTRIT05", "N'oublie pas de t'arrêter au stop.", false},
    {"Sounds\\KTRIT06", "Tu conduis très bien !", false},
    {"Sounds\\KTRIT07", "En route !", false},
    {"Sounds\\KTRIT08", "Attention aux animaux sur la route.", false},
    {"Sounds\\KTRIT09", "Klaxonne, pour voir qui se cache !", false},
    {"Sounds\\KTRQU01", "Tu veux vraiment t'arrêter de jouer ?", false},
    {"Sounds\\KTRQU02", "Pour dire oui, clique sur Oui. Pour dire non, clique sur Non.", false},
    {"Sounds\\Wmxqu01x.s8b", "Tu veux retourner dans ta voiture, aller à la carte, "
                              "ou rester sur le circuit ?", false},
    {"Synchro\\KORST02", "Bravo, tu t'es bien arrêté au stop.", true},
    {"Synchro\\KORST03", "Attention ! Au stop, il faut s'arrêter.", true},
    {"Synchro\\KORFE01", "Attention, un feu tricolore.", true},
    {"Synchro\\KORFE02", "Bravo, tu as attendu le feu vert.", true},
    {"Synchro\\KORFE03", "Oh là là ! Le feu était rouge.", true},
    {"Synchro\\KORFE04", "C'est vert, tu peux passer.", true},
    {"Synchro\\KORRP02", "Un rond-point : on tourne dans ce sens-là.", true},
    {"Synchro\\KORRP03", "Attention, tu tournes dans le mauvais sens !", true},
    {"Synchro\\KORCD01", "La ferme, c'est à droite.", true},
    {"Synchro\\KORCG01", "La ferme, c'est à gauche.", true},
    {"Synchro\\KORMG01", "Le garage, c'est à gauche.", true},
    {"Synchro\\KORMD01", "Le garage, c'est à droite.", true},
    {"Synchro\\KORND01", "Le circuit, c'est à droite.", true},
    {"Synchro\\KORNG01", "Le circuit, c'est à gauche.", true},
    {"Synchro\\KORFD01", "Le rond-point, c'est tout droit.", true},
    {"Synchro\\KORFG01", "Au rond-point, les fantômes sont à gauche.", true},
    {"Synchro\\KORLD01", "Le laboratoire, c'est à droite.", true},
    {"Synchro\\KORLG01", "Le laboratoire, c'est à gauche.", true},
    {"Synchro\\KORED01", "L'espace, c'est à droite.", true},
    {"Synchro\\KOREG01", "L'espace, c'est à gauche.", true},
    {"Synchro\\KORGD02", "Le château, au prochain carrefour à droite.", true},
    {"Synchro\\KORGD01", "Le château, c'est à droite.", true},
    {"Synchro\\KORVD01", "La ville, c'est à droite.", true},
    {"Synchro\\KOROD02", "Le monde des fantômes, au prochain carrefour à droite.", true},
    {"Synchro\\KOROG01", "Le monde des fantômes, c'est à gauche.", true},
    {"Synchro\\KORV201", "La ville, tout droit.", true},
    {"Synchro\\KORV101", "La ville, par ici.", true},
    {"Synchro\\KORRP01", "Attention, un rond-point.", true},
    {"Synchro\\KORLI01", "Doucement, ici on roule lentement.", true},
    {"Synchro\\KORND02", "Le circuit, au prochain carrefour à droite.", true},
    {"Synchro\\KORGG01", "Le château, c'est à gauche.", true},
    {"Synchro\\KOROD01", "Le monde des fantômes, c'est à droite.", true},
    {"Synchro\\KORMG02", "Le garage, au prochain carrefour à gauche.", true},
    {"Synchro\\KORMD02", "Le garage, au prochain carrefour à droite.", true},
};

// A tune for a line: one note per syllable-sized piece of the text (about 0.07 s a letter),
// its melody from the letters, 0.8 to 3 seconds in all.
Samples Tune(const Line &line) {
  std::string text = line.text;
  float seconds = std::max(0.8f, std::min(3.0f, 0.06f * (float)text.size()));
  int notes = std::max(3, (int)(seconds / 0.18f));
  float noteLength = seconds / (float)notes;
  Samples s;
  uint32_t hash = 2166136261u;
  for (char c : text) hash = (hash ^ (uint8_t)c) * 16777619u;
  const float kVoice[6] = {220, 247, 277, 294, 330, 370};
  for (int n = 0; n < notes; ++n) {
    hash = hash * 1103515245u + 12345u;
    float f = kVoice[(hash >> 16) % 6] * (line.computer ? 1.5f : 1.0f);
    Samples note = Tone(noteLength * 0.85f, f, 0.3f, line.computer ? 2 : 4);
    Fade(note, 12);
    Add(s, note, s.size());
    s.resize(s.size() + (size_t)Count(noteLength * 0.15f), 0.0f);
  }
  return s;
}

bool WriteLines(const World &world) {
  const size_t count = sizeof(kLines) / sizeof(kLines[0]);
  std::vector<std::string> texts;
  for (const Line &line : kLines) texts.push_back(line.text);
  std::vector<Samples> voices = SpeakFrench(world, texts);
  for (size_t i = 0; i < count; ++i) {
    const Line &line = kLines[i];
    const Samples &s = voices[i].empty() ? Tune(line) : voices[i];
    std::string file = line.file;
    if (file.find('.') == std::string::npos) file += ".S8B";
    if (!Write(world, file, s)) return false;
    if (line.computer && !TacWriteFile(world.Path(std::string(line.file) + ".TAC"), MouthTable(s))) {
      fprintf(stderr, "mkworld: cannot write %s.TAC\n", line.file);
      return false;
    }
  }
  return true;
}

bool WriteSounds(const World &world) {
  // The brake, the puncture, the thunder, the knock and the opponents' engines at about the
  // levels the channels give the car's engine, the horn and the effects.
  bool ok = Write(world, "Sounds\\Moteur.S8B", Engine()) &&
            Write(world, "Sounds\\Frein1.S8B", Scaled(Brake(), 0.25f)) &&
            Write(world, "Sounds\\PneuCrev.S8B", Scaled(Puncture(), 0.5f)) &&
            Write(world, "Sounds\\Amb_Camp.S8B", Countryside()) &&
            Write(world, "Sounds\\Amb_Fant.S8B", GhostAmbience()) &&
            Write(world, "Sounds\\Amb_Race.S8B", CircuitAmbience()) &&
            Write(world, "Sounds\\Tonerre1.S8B", Scaled(Thunder(), 0.5f)) &&
            Write(world, "Sounds\\choc.s8b", Scaled(Crash(), 0.3f)) &&
            Write(world, "Sounds\\RaceLoop.s8b", Scaled(RaceLoop(), 0.15f));
  for (int n = 1; ok && n <= 10; ++n) {
    char name[32];
    snprintf(name, sizeof(name), "Sounds\\Klaxon%02d.S8B", n);
    ok = Write(world, name, Horn(n));
  }
  // Station 1 is opened as "RADIO1" when the channel is made and as "Radio1" when tuned; one
  // file serves both where names are matched without regard to case.
  for (int n = 1; ok && n <= 7; ++n)
    ok = Write(world, n == 1 ? "Sounds\\RADIO1.S8B" : "Sounds\\Radio" + std::to_string(n) + ".S8B",
               Radio(n));
  struct Letter {
    char letter;
    int files;
  };
  const Letter kEffects[] = {{'X', 7}, {'F', 11}, {'C', 9}, {'E', 10}, {'L', 6},
                             {'V', 3}, {'M', 5},  {'G', 9}, {'D', 5}};
  for (const Letter &l : kEffects)
    for (int n = 1; ok && n <= l.files; ++n) {
      char name[32];
      snprintf(name, sizeof(name), "Sounds\\%c_EFF%02d.S8B", l.letter, n);
      ok = Write(world, name, Effect(l.letter, n));
    }
  return ok && WriteLines(world);
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(65, "sounds and lines of the world around the car", mkworld::WriteSounds);
