// The on-board computer's own lines (petrol and garage, idle talk, race comments and laps, the
// module questions and the "no") and its five mouth pictures. With espeak-ng installed the
// computer speaks each line in French and its mouth opens as wide as the voice is loud, step
// by step of 50 ms. Without it, the computer speaks one letter of its text every 50 ms: a vowel
// is a buzzing chord whose colour follows the vowel and shows that vowel's mouth, a consonant a
// short hiss with the mouth closed, a blank or a stop a silence. Either way every entry of a
// mouth table matches the part of the voice it is heard with.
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
  const char *stem;    // under Synchro, without the extension
  const char *text;    // plain letters: the buzzing voice and its mouth follow them one by one
  const char *spoken;  // the same in French, as espeak-ng says it
};

const ComputerLine kComputerLines[] = {
    {"KORET01", "attention il reste peu d essence", "Attention, il reste peu d'essence."},
    {"KORET02", "oh oh plus d essence", "Oh, plus d'essence !"},
    {"KORET03", "on va a la station", "À la station !"},
    {"KORET04", "le plein s il vous plait", "Le plein, merci !"},
    {"KORET05", "voila le plein est fait", "Voilà, c'est plein !"},
    {"KORET20", "oh un pneu creve", "Oh ! Un pneu crevé !"},
    {"KORET21", "on va au garage", "On va au garage."},
    {"KORET22", "le pneu est repare", "Le pneu est réparé."},
    {"KORNA01", "on se promene", "On se promène ?"},
    {"KORNA02", "tu ne roules pas", "Tu ne roules pas ?"},
    {"KORNA03", "je m ennuie un peu", "Je m'ennuie un peu."},
    {"KORNA04", "on y va", "On y va ?"},
    {"KORNA05", "clique sur la carte", "Clique sur la carte !"},
    {"KORNX10", "vas y fonce", "Vas-y, fonce !"},
    {"KORNX11", "bravo continue", "Bravo, continue !"},
    {"KORNX12", "attention au virage", "Attention au virage !"},
    {"KORNX13", "plus vite", "Plus vite !"},
    {"KORNX14", "tu les rattrapes", "Tu les rattrapes !"},
    {"KORNX15", "super course", "Super course !"},
    {"KORNX16", "reste sur la piste", "Reste sur la piste !"},
    {"KORNX17", "allez allez", "Allez, allez !"},
    {"KORNX20", "dernier tour", "Dernier tour !"},
    {"KORNX21", "encore un tour", "Encore un tour."},
    {"KORNX22", "encore deux tours", "Encore deux tours."},
    {"KORNX23", "encore trois tours", "Encore trois tours."},
    {"KORNX24", "encore quatre tours", "Encore quatre tours."},
    {"KORNX01", "tu veux aller au circuit", "Tu veux aller au circuit ?"},
    {"KOROX01", "tu veux aller chez les fantomes", "Tu veux aller chez les fantômes ?"},
    {"KORVX01", "tu veux aller en ville", "Tu veux aller en ville ?"},
    {"KORGX01", "tu veux aller au chateau", "Tu veux aller au château ?"},
    {"KOREX01", "tu veux aller dans l espace", "Tu veux aller dans l'espace ?"},
    {"KORLX01", "tu veux aller au labo", "Tu veux aller au labo ?"},
    {"KORCX01", "tu veux aller a la ferme", "Tu veux aller à la ferme ?"},
    {"KORMX01", "tu veux aller au garage", "Tu veux aller au garage ?"},
    {"KORXX01", "bon on continue", "Bon, on continue !"},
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

// A line as espeak-ng speaks it (`voice`) with the mouth table of its loudness, else the
// buzzing voice with a mouth per letter.
bool WriteLine(const World &world, const ComputerLine &line, const std::vector<float> &spoken) {
  std::vector<float> voice = spoken;
  std::vector<uint16_t> mouths = MouthTable(spoken);
  if (spoken.empty()) {
    mouths.clear();
    uint32_t noise = 7;
    for (const char *c = line.text; *c != '\0'; ++c) {
      Letter(voice, *c, &noise);
      mouths.push_back(MouthOf(*c));
    }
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
  std::vector<std::string> texts;
  for (const ComputerLine &line : kComputerLines) texts.push_back(line.spoken);
  const std::vector<std::vector<float>> voices = SpeakFrench(world, texts);
  for (size_t i = 0; i < texts.size(); ++i)
    if (!WriteLine(world, kComputerLines[i], voices[i])) return false;
  const char *const mouths[5] = {"Map\\OrdiA.bmp", "Map\\OrdiE.bmp", "Map\\OrdiI.bmp",
                                 "Map\\OrdiO.bmp", "Map\\OrdiU.bmp"};
  for (uint16_t vowel = 1; vowel <= 5; ++vowel)
    if (!Mouth(vowel).SaveBmp(world.Path(mouths[vowel - 1]))) return false;
  return true;
}

}  // namespace
}  // namespace mkworld

MKWORLD_PART(67, "the on-board computer's lines and mouths", mkworld::WriteComputer);
