// The character's lines of the race start, the podium, the help, the map and the level choice,
// the podium's computer line with its mouth table, the dance music and the skid of a flying
// start. Each line is a few short French words, spoken by espeak-ng when that program is
// installed, else a short tune whose length follows the text (half a second to a second and a
// half), so that the screens that wait for a line do not wait long.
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

struct Line {
  const char *file;  // without the extension
  const char *text;
};

const Line kLines[] = {
    // race start: the flight over the grid, the racers, the level, what to do, the countdown
    {"Sounds\\KTRNX10", "C'est la course !"},
    {"Sounds\\KTRNX11", "Bienvenue au circuit !"},
    {"Sounds\\KTRNX12", "Regarde la piste !"},
    {"Sounds\\KTRNX13", "Voici les pilotes."},
    {"Sounds\\KTRNX20", "Voici Plop."},
    {"Sounds\\KTRNX21", "Voici Monstre."},
    {"Sounds\\KTRNX22", "Voici Fantôme."},
    {"Sounds\\KTRNX23", "C'est toi !"},
    {"Sounds\\KTRNY20", "Plop !"},
    {"Sounds\\KTRNY21", "Monstre !"},
    {"Sounds\\KTRNY22", "Fantôme !"},
    {"Sounds\\KTRNY23", "Et toi !"},
    {"Sounds\\KTRNX30", "Niveau un."},
    {"Sounds\\KTRNX31", "Niveau deux."},
    {"Sounds\\KTRNX32", "Niveau trois."},
    {"Sounds\\KTRNX40", "Pour rouler, la flèche du haut."},
    {"Sounds\\KTRNX41", "Clique quand tu es prêt !"},
    {"Sounds\\KTRNX50", "Prêt au départ ?"},
    {"Sounds\\KTRNX51", "Trois."},
    {"Sounds\\KTRNX52", "Deux."},
    {"Sounds\\KTRNX53", "Un."},
    {"Sounds\\KTRNX54", "Partez !"},
    // podium: congratulations, the places, what to click, race again
    {"Sounds\\KTRNX60", "Bravo !"},
    {"Sounds\\KTRNX61", "Tu as gagné !"},
    {"Sounds\\KTRNX62", "Quel champion !"},
    {"Sounds\\KTRNX65", "Tu es le meilleur !"},
    {"Sounds\\KTRNX66", "On danse !"},
    {"Sounds\\KTRNX70", "Premier :"},
    {"Sounds\\KTRNX71", "Deuxième :"},
    {"Sounds\\KTRNX72", "Troisième :"},
    {"Sounds\\KTRNX73", "Quatrième :"},
    {"Sounds\\KTRNX80", "Clique sur la porte pour partir."},
    {"Sounds\\KTRNX81", "On refait une course ?"},
    // help: the opening and the reminder, the race window's parts, the cockpit's parts, goodbye
    {"Sounds\\KTRAI01", "Clique sur ce que tu veux connaître."},
    {"Sounds\\KTRAI02", "Clique sur la voiture."},
    {"Sounds\\KTRAI20", "Là, on voit où sont les voitures."},
    {"Sounds\\KTRAI21", "Là, on voit qui gagne."},
    {"Sounds\\KTRAI22", "Là, on compte les tours."},
    {"Sounds\\KTRIC01", "Le point d'interrogation, c'est l'aide."},
    {"Sounds\\KTRIC02", "À bientôt !"},
    {"Sounds\\KTRIC03", "La carte montre où tu es."},
    {"Sounds\\KTRIC04", "Le volant fait tourner la voiture."},
    {"Sounds\\KTRIC05", "La flèche du haut pour avancer."},
    {"Sounds\\KTRIC06", "La flèche du bas pour freiner."},
    {"Sounds\\KTRIC07", "La flèche de gauche pour aller à gauche."},
    {"Sounds\\KTRIC08", "La flèche de droite pour aller à droite."},
    {"Sounds\\KTRIC09", "La radio joue de la musique."},
    {"Sounds\\KTRIC10", "L'ordinateur te donne des conseils."},
    {"Sounds\\KTRIC11", "Là, on voit l'essence."},
    {"Sounds\\KTRIC12", "La barre d'espace, c'est le klaxon."},
    {"Sounds\\KTRIC20", "Pour voir la voiture de dehors."},
    // the map: the opening and the reminder, its places, the level choice
    {"Sounds\\KTRCA01", "Voici la carte. Clique sur un endroit."},
    {"Sounds\\KTRCA02", "Clique sur la carte."},
    {"Sounds\\KTRCA03", "Clique sur un endroit pour savoir son nom."},
    {"Sounds\\KTRCA04", "C'est toi, dans ta voiture."},
    {"Sounds\\KTRCA05", "Le garage."},
    {"Sounds\\KTRCA06", "Le circuit."},
    {"Sounds\\KTRCA07", "La ferme."},
    {"Sounds\\KTRCA08", "Le château."},
    {"Sounds\\KTRCA09", "L'espace."},
    {"Sounds\\KTRCA10", "Le laboratoire."},
    {"Sounds\\KTRCA11", "La ville."},
    {"Sounds\\KTRCA12", "Choisis ta course."},
    {"Sounds\\KTRCA13", "Clique sur une échelle."},
    {"Sounds\\KTRCA20", "Le monde des fantômes."},
    {"Sounds\\WEXNI01", "Facile !"},
    {"Sounds\\WEXNI02", "Moyen !"},
    {"Sounds\\WEXNI03", "Difficile !"},
};

// The line before the countdown and its length.
const char *const kReady = "Sounds\\KTRNX50";
const double kReadySeconds = 0.8;

// The computer's comment at the podium.
const char *const kFinish = "Et voilà, la course est finie !";

using Samples = std::vector<float>;

// The tune of a text: notes from its letters, 0.04 s a letter, 0.5 to 1.5 s in all; the
// computer's voice an octave up.
Samples Tune(const std::string &text, bool computer) {
  double seconds = std::max(0.5, std::min(1.5, 0.04 * (double)text.size()));
  int notes = std::max(2, (int)(seconds / 0.15));
  size_t noteLength = (size_t)(seconds * kRate / notes);
  Samples s;
  uint32_t hash = 5381;
  for (char c : text) hash = hash * 33u + (uint8_t)c;
  for (int n = 0; n < notes; ++n) {
    hash = hash * 22695477u + 1u;
    double f = 196.0 * std::pow(2.0, (double)((hash >> 16) % 8) / 12.0) * (computer ? 2.0 : 1.0);
    for (size_t i = 0; i < noteLength; ++i) {
      double env = std::min(1.0, std::min((double)i, (double)(noteLength - i)) / 200.0);
      double t = (double)i / kRate;
      s.push_back((float)(0.3 * env * (std::sin(6.2831853 * f * t) + 0.3 * std::sin(12.566371 * f * t))));
    }
  }
  return s;
}

// The dance music: a bouncing bass and melody, four seconds.
Samples DanceMusic() {
  Samples s((size_t)(4.0 * kRate));
  const double melody[8] = {523, 659, 784, 659, 587, 698, 880, 698};
  for (size_t i = 0; i < s.size(); ++i) {
    double t = (double)i / kRate;
    int beat = (int)(t * 4);
    double bass = (beat % 2 ? 98.0 : 131.0), phase = t * 4 - beat;
    s[i] = (float)(0.25 * std::sin(6.2831853 * bass * t) * (1 - phase) +
                   0.15 * std::sin(6.2831853 * melody[beat % 8] * t));
  }
  return s;
}

// The skid: a falling whistle over noise, half a second.
Samples Skid() {
  Samples s((size_t)(0.5 * kRate));
  uint32_t noise = 12345;
  for (size_t i = 0; i < s.size(); ++i) {
    double t = (double)i / kRate;
    noise = noise * 1664525u + 1013904223u;
    double n = (double)((noise >> 9) & 0xFFFF) / 32768.0 - 1.0;
    s[i] = (float)((0.2 * std::sin(6.2831853 * (1800 - 1200 * t) * t) + 0.2 * n) * (1 - 2 * t * 0.9));
  }
  return s;
}

bool WriteSamples(const World &world, const std::string &name, const Samples &samples) {
  return WriteSound(world, name, samples, kRate);
}

bool WriteRaceLines(const World &world) {
  std::vector<std::string> texts;
  for (const Line &line : kLines) texts.push_back(line.text);
  texts.push_back(kFinish);
  const std::vector<Samples> voices = SpeakFrench(world, texts);
  for (size_t i = 0; i < sizeof(kLines) / sizeof(kLines[0]); ++i) {
    Samples voice = voices[i].empty() ? Tune(kLines[i].text, false) : voices[i];
    // The countdown's lights follow the line that asks whether the child is ready: it lasts
    // 0.8 s, spoken or not, whatever the voice's own pace, so that the race starts on time.
    if (std::string(kLines[i].file) == kReady) voice.resize((size_t)(kReadySeconds * kRate), 0.0f);
    if (!WriteSamples(world, std::string(kLines[i].file) + ".S8B", voice)) return false;
  }
  // The computer's comment of the finish, with its mouth.
  const Samples comment = voices.back().empty() ? Tune(kFinish, true) : voices.back();
  if (!WriteSamples(world, "Synchro\\KORNX25.S8B", comment)) return false;
  if (!TacWriteFile(world.Path("Synchro\\KORNX25.TAC"), MouthTable(comment))) return false;
  return WriteSamples(world, "Sounds\\Danse15.S8B", DanceMusic()) &&
         WriteSamples(world, "Sounds\\Derape1.S8B", Skid());
}

}  // namespace

MKWORLD_PART(67, "lines of the race and of the screens", WriteRaceLines);

}  // namespace mkworld
