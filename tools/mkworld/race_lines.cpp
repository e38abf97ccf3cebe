// The character's lines of the race start, the podium, the help, the map and the level choice,
// the podium's computer line with its mouth table, the dance music and the skid of a flying
// start. Each line is a short tune whose length follows its French text (half a second to a
// second and a half), so that the screens that wait for a line do not wait long.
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
    // race start
    {"Sounds\\KTRNX10", "C'est la course ! Regarde la piste."},
    {"Sounds\\KTRNX11", "Bienvenue sur le circuit !"},
    {"Sounds\\KTRNX12", "Voici le circuit de la course."},
    {"Sounds\\KTRNX13", "Voici tes concurrents."},
    {"Sounds\\KTRNX20", "Voici Plop."},
    {"Sounds\\KTRNX21", "Voici Monstre."},
    {"Sounds\\KTRNX22", "Voici Fantome."},
    {"Sounds\\KTRNX23", "Et voici toi !"},
    {"Sounds\\KTRNY20", "Plop !"},
    {"Sounds\\KTRNY21", "Monstre !"},
    {"Sounds\\KTRNY22", "Fantome !"},
    {"Sounds\\KTRNY23", "Et toi !"},
    {"Sounds\\KTRNX30", "Course facile."},
    {"Sounds\\KTRNX31", "Course moyenne."},
    {"Sounds\\KTRNX32", "Course difficile."},
    {"Sounds\\KTRNX40", "Appuie sur la fleche du haut pour avancer."},
    {"Sounds\\KTRNX41", "Clique quand tu es pret."},
    {"Sounds\\KTRNX50", "Attention au depart."},
    {"Sounds\\KTRNX51", "Trois."},
    {"Sounds\\KTRNX52", "Deux."},
    {"Sounds\\KTRNX53", "Un."},
    {"Sounds\\KTRNX54", "Partez !"},
    // podium
    {"Sounds\\KTRNX60", "Bravo !"},
    {"Sounds\\KTRNX61", "Super, tu as gagne !"},
    {"Sounds\\KTRNX62", "Quel champion !"},
    {"Sounds\\KTRNX65", "Tu es le meilleur pilote !"},
    {"Sounds\\KTRNX66", "On danse pour feter ca !"},
    {"Sounds\\KTRNX70", "Premier :"},
    {"Sounds\\KTRNX71", "Deuxieme :"},
    {"Sounds\\KTRNX72", "Troisieme :"},
    {"Sounds\\KTRNX73", "Quatrieme :"},
    {"Sounds\\KTRNX80", "Clique sur un pilote, ou sur la porte pour partir."},
    {"Sounds\\KTRNX81", "On refait une course ?"},
    // help
    {"Sounds\\KTRAI01", "Clique sur ce que tu veux connaitre."},
    {"Sounds\\KTRAI02", "Clique sur une partie de la voiture."},
    {"Sounds\\KTRAI20", "Le petit circuit montre ou sont les voitures."},
    {"Sounds\\KTRAI21", "Le classement des pilotes."},
    {"Sounds\\KTRAI22", "Le nombre de tours."},
    {"Sounds\\KTRIC01", "Le point d'interrogation, c'est l'aide."},
    {"Sounds\\KTRIC02", "A bientot !"},
    {"Sounds\\KTRIC03", "La carte montre ou tu es."},
    {"Sounds\\KTRIC04", "Le volant fait tourner la voiture."},
    {"Sounds\\KTRIC05", "La fleche du haut pour avancer."},
    {"Sounds\\KTRIC06", "La fleche du bas pour freiner."},
    {"Sounds\\KTRIC07", "La fleche de gauche pour tourner a gauche."},
    {"Sounds\\KTRIC08", "La fleche de droite pour tourner a droite."},
    {"Sounds\\KTRIC09", "La radio fait de la musique."},
    {"Sounds\\KTRIC10", "L'ordinateur te donne des conseils."},
    {"Sounds\\KTRIC11", "La jauge d'essence."},
    {"Sounds\\KTRIC12", "La barre d'espace pour klaxonner."},
    {"Sounds\\KTRIC20", "Pour voir la voiture de dehors."},
    // map and levels
    {"Sounds\\KTRCA01", "Voici la carte. Clique sur un endroit."},
    {"Sounds\\KTRCA02", "Clique sur la carte."},
    {"Sounds\\KTRCA03", "Clique sur un endroit pour savoir son nom."},
    {"Sounds\\KTRCA04", "C'est toi, dans ta voiture."},
    {"Sounds\\KTRCA05", "Le garage."},
    {"Sounds\\KTRCA06", "Le circuit."},
    {"Sounds\\KTRCA07", "La ferme."},
    {"Sounds\\KTRCA08", "Le chateau."},
    {"Sounds\\KTRCA09", "L'espace."},
    {"Sounds\\KTRCA10", "Le laboratoire."},
    {"Sounds\\KTRCA11", "La ville."},
    {"Sounds\\KTRCA12", "Choisis ta course."},
    {"Sounds\\KTRCA13", "Clique sur un clown."},
    {"Sounds\\KTRCA20", "Le monde des fantomes."},
    {"Sounds\\WEXNI01", "Facile !"},
    {"Sounds\\WEXNI02", "Moyen !"},
    {"Sounds\\WEXNI03", "Difficile !"},
};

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
  for (const Line &line : kLines)
    if (!WriteSamples(world, std::string(line.file) + ".S8B", Tune(line.text, false))) return false;
  // The computer's comment of the finish, with its mouth: open on every other 50 ms.
  Samples comment = Tune("Et voila, la course est finie !", true);
  if (!WriteSamples(world, "Synchro\\KORNX25.S8B", comment)) return false;
  std::vector<uint16_t> mouth;
  for (size_t at = 0; at < comment.size(); at += kRate / 20) mouth.push_back(mouth.size() % 2 ? 3 : 1);
  if (!TacWriteFile(world.Path("Synchro\\KORNX25.TAC"), mouth)) return false;
  return WriteSamples(world, "Sounds\\Danse15.S8B", DanceMusic()) &&
         WriteSamples(world, "Sounds\\Derape1.S8B", Skid());
}

}  // namespace

MKWORLD_PART(67, "lines of the race and of the screens", WriteRaceLines);

}  // namespace mkworld
