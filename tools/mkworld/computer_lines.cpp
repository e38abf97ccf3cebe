// The on-board computer's own lines (petrol and garage, idle talk, race comments and laps, the
// module questions and the "no") and its five mouth pictures. The computer speaks one letter
// of its text every 50 ms, the step of its mouth tables: a vowel is a buzzing chord whose
// colour follows the vowel and shows that vowel's mouth, a consonant a short hiss with the
// mouth closed, a blank or a stop a silence. So every entry of a mouth table matches the part
// of the voice it is heard with.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "audio.h"
#include "mkworld.h"
#include "s8b_writer.h"
#include "tac_writer.h"

namespace mkworld {
namespace {

const int kRate = 22050;
const int kLetterSamples = kRate / 20;  // 50 ms

struct ComputerLine {
  const char *stem;  // under Synchro, without the extension
  const char *text;  // plain letters: the voice and the mouth follow them one by one
};

const ComputerLine kComputerLines[] = {
    {"KORET01", "attention il reste peu d essence"},
    {"KORET02", "oh oh plus d essence"},
    {"KORET03", "on va a la station"},
    {"KORET04", "le plein s il vous plait"},
    {"KORET05", "voila le plein est fait"},
    {"KORET20", "oh un pneu creve"},
    {"KORET21", "on va au garage"},
    {"KORET22", "le pneu est repare"},
    {"KORNA01", "on se promene"},
    {"KORNA02", "tu ne roules pas"},
    {"KORNA03", "je m ennuie un peu"},
    {"KORNA04", "on y va"},
    {"KORNA05", "clique sur la carte"},
    {"KORNX10", "vas y fonce"},
    {"KORNX11", "bravo continue"},
    {"KORNX12", "attention au virage"},
    {"KORNX13", "plus vite"},
    {"KORNX14", "tu les rattrapes"},
    {"KORNX15", "super course"},
    {"KORNX16", "reste sur la piste"},
    {"KORNX17", "allez allez"},
    {"KORNX20", "dernier tour"},
    {"KORNX21", "encore un tour"},
    {"KORNX22", "encore deux tours"},
    {"KORNX23", "encore trois tours"},
    {"KORNX24", "encore quatre tours"},
    {"KORNX01", "tu veux aller au circuit"},
    {"KOROX01", "tu veux aller chez les fantomes"},
    {"KORVX01", "tu veux aller en ville"},
    {"KORGX01", "tu veux aller au chateau"},
    {"KOREX01", "tu veux aller dans l espace"},
    {"KORLX01", "tu veux aller au labo"},
    {"KORCX01", "tu veux aller a la ferme"},
    {"KORMX01", "tu veux aller au garage"},
    {"KORXX01", "bon on continue"},
};

// The mouth of a letter: 1 A, 2 E, 3 I (and Y), 4 O, 5 U; 0 closed.
uint16_t MouthOf(char c) {
  switch (c) {
    case 'a': return 1;
    case 'e': return 2;
    case 'i':
    case 'y': return 3;
    case 'o': return 4;
    case 'u': return 5;
    default: return 0;
  }
}

// The first two resonances of each vowel (Hz), from A to U.
const float kFormants[5][2] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}};

void Letter(std::vector<float> &voice, char c, uint32_t *noise) {
  const size_t start = voice.size();
  voice.resize(start + kLetterSamples, 0.0f);
  const uint16_t mouth = MouthOf(c);
  for (int i = 0; i < kLetterSamples; ++i) {
    // Soft edges so that letters join without clicks.
    float edge = std::fmin(1.0f, std::fmin(i, kLetterSamples - 1 - i) / 120.0f);
    float t = (float)i / kRate, v = 0.0f;
    if (mouth != 0) {
      const float *f = kFormants[mouth - 1];
      v = 0.30f * std::sin(6.2831853f * 140.0f * t) + 0.20f * std::sin(6.2831853f * f[0] * t) +
          0.12f * std::sin(6.2831853f * f[1] * t);
    } else if (c >= 'a' && c <= 'z') {
      *noise = *noise * 1103515245u + 12345u;
      v = 0.05f * ((float)((*noise >> 16) & 0x7FFF) / 16384.0f - 1.0f);
    }
    voice[start + (size_t)i] = v * edge;
  }
}

bool WriteLine(const World &world, const ComputerLine &line) {
  std::vector<float> voice;
  std::vector<uint16_t> mouths;
  uint32_t noise = 7;
  for (const char *c = line.text; *c != '\0'; ++c) {
    Letter(voice, *c, &noise);
    mouths.push_back(MouthOf(*c));
  }
  std::string stem = std::string("Synchro\\") + line.stem;
  if (!WriteSound(world, stem + ".S8B", voice, kRate)) return false;
  if (!TacWriteFile(world.Path(stem + ".TAC"), mouths)) {
    fprintf(stderr, "mkworld: cannot write %s\n", stem.c_str());
    return false;
  }
  return true;
}

// The computer's mouth, 40 x 20 like its closed mouth: an opening of the vowel's shape.
Canvas Mouth(uint16_t vowel) {
  Canvas c(40, 20);
  const uint32_t lips = 0x602020, inside = 0x301010;
  switch (vowel) {
    case 1:  // A: wide open
      c.Ellipse(20, 10, 13, 8, lips);
      c.Ellipse(20, 10, 10, 5, inside);
      break;
    case 2:  // E: wide, half open
      c.Ellipse(20, 10, 15, 5, lips);
      c.Ellipse(20, 10, 12, 2.5, inside);
      break;
    case 3:  // I: a thin smile
      c.Rect(4, 8, 35, 12, lips);
      c.Rect(7, 10, 32, 10, inside);
      break;
    case 4:  // O: round
      c.Disc(20, 10, 8, lips);
      c.Disc(20, 10, 5, inside);
      break;
    default:  // U: small and round
      c.Disc(20, 10, 5, lips);
      c.Disc(20, 10, 2.5, inside);
  }
  return c;
}

bool WriteComputer(const World &world) {
  for (const ComputerLine &line : kComputerLines)
    if (!WriteLine(world, line)) return false;
  const char *const mouths[5] = {"Map\\OrdiA.bmp", "Map\\OrdiE.bmp", "Map\\OrdiI.bmp",
                                 "Map\\OrdiO.bmp", "Map\\OrdiU.bmp"};
  for (uint16_t vowel = 1; vowel <= 5; ++vowel)
    if (!Mouth(vowel).SaveBmp(world.Path(mouths[vowel - 1]))) return false;
  return true;
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(67, "the on-board computer's lines and mouths", mkworld::WriteComputer);
