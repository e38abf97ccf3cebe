// The display configuration tool's texts, CVELMOR.INI, in the game's folder: the tool is started
// there, reads the game's Velmor.ini beside it for the INI folder, and so saves the VELMOR.C3D
// the game reads. One section per language; the texts are 8-bit (Windows-1252), and "\n" in
// WarnDX and Warning3D breaks the line. The words for a file the tool cannot read or write
// are the tool's own, with the names and causes it puts in.
#include <cstdio>
#include <string>
#include <vector>

#include <strings.h>

#include "ConfigFaultTexts.h"
#include "ini_writer.h"
#include "mkworld.h"

namespace mkworld {
namespace {

struct Texts {
  const char *section;
  const char *title, *cards, *manual, *cResolution, *cDetail, *resolution, *detail;
  const char *detMaxi, *detMid, *detMini, *colors, *warnDX, *warning3D, *saveOK;
};

const Texts kLanguages[] = {
    {"French", "Configuration de Velmor", "Cartes Graphiques :",
     "&Configurer manuellement", "R\xe9solution (conseill\xe9" "e) :",
     "Niveau de d\xe9tail (conseill\xe9) :", "R\xe9solution :", "Niveau de d\xe9tail :",
     "Maximum", "Moyen", "Minimum", "couleurs",
     "Ce jeu a besoin de DirectX 6.0 ou plus r\xe9" "cent.\\nInstallez-le, puis recommencez.",
     "Cette carte graphique ne peut pas faire marcher le jeu.\\nChoisissez une autre carte, "
     "ou quittez.",
     "La configuration est enregistr\xe9" "e."},
    {"English", "Velmor configuration", "Graphics cards:", "&Choose by hand",
     "Resolution (recommended):", "Level of detail (recommended):", "Resolution:",
     "Level of detail:", "Highest", "Medium", "Lowest", "colours",
     "This game needs DirectX 6.0 or later.\\nInstall it, then start again.",
     "This graphics card cannot run the game.\\nChoose another card, or quit.",
     "The configuration is saved."},
    {"German", "Velmor Einstellungen", "Grafikkarten:", "&Selbst einstellen",
     "Aufl\xf6sung (empfohlen):", "Detailstufe (empfohlen):", "Aufl\xf6sung:", "Detailstufe:",
     "H\xf6" "chste", "Mittlere", "Niedrigste", "Farben",
     "Dieses Spiel braucht DirectX 6.0 oder neuer.\\nBitte installieren und neu starten.",
     "Mit dieser Grafikkarte l\xe4uft das Spiel nicht.\\nW\xe4hlen Sie eine andere Karte oder "
     "beenden Sie.",
     "Die Einstellungen sind gespeichert."},
    {"Spanish", "Configuraci\xf3n de Velmor", "Tarjetas gr\xe1" "ficas:",
     "&Configurar a mano", "Resoluci\xf3n (recomendada):", "Nivel de detalle (recomendado):",
     "Resoluci\xf3n:", "Nivel de detalle:", "M\xe1ximo", "Medio", "M\xed" "nimo", "colores",
     "Este juego necesita DirectX 6.0 o posterior.\\nInst\xe1lelo y vuelva a empezar.",
     "Esta tarjeta gr\xe1" "fica no puede hacer funcionar el juego.\\nElija otra tarjeta o "
     "salga.",
     "La configuraci\xf3n est\xe1 guardada."},
    {"Italian", "Configurazione di Velmor", "Schede grafiche:",
     "&Configurare a mano", "Risoluzione (consigliata):", "Livello di dettaglio (consigliato):",
     "Risoluzione:", "Livello di dettaglio:", "Massimo", "Medio", "Minimo", "colori",
     "Questo gioco ha bisogno di DirectX 6.0 o successivo.\\nInstallalo, poi ricomincia.",
     "Questa scheda grafica non pu\xf2 far funzionare il gioco.\\nScegli un'altra scheda, o "
     "esci.",
     "La configurazione \xe8 salvata."},
    {"American", "Velmor setup", "Graphics cards:", "&Choose by hand",
     "Resolution (recommended):", "Level of detail (recommended):", "Resolution:",
     "Level of detail:", "Highest", "Medium", "Lowest", "colors",
     "This game needs DirectX 6.0 or later.\\nInstall it, then start again.",
     "This graphics card can't run the game.\\nChoose another card, or quit.",
     "Your settings are saved."},
};

bool WriteToolTexts(const World &world) {
  std::vector<std::string> lines;
  for (const Texts &t : kLanguages) {
    if (!lines.empty()) lines.push_back("");
    lines.push_back(std::string("[") + t.section + "]");
    const std::pair<const char *, const char *> keys[] = {
        {"Title", t.title},         {"3DCards", t.cards},     {"Manual", t.manual},
        {"CResolution", t.cResolution}, {"CDetail", t.cDetail}, {"Resolution", t.resolution},
        {"Detail", t.detail},       {"DetMaxi", t.detMaxi},   {"DetMid", t.detMid},
        {"DetMini", t.detMini},     {"Colors", t.colors},     {"WarnDX", t.warnDX},
        {"Warning3D", t.warning3D}, {"SaveOK", t.saveOK},
    };
    for (const auto &key : keys) lines.push_back(std::string(key.first) + "=" + key.second);
    // What the tool says of a file it cannot read or write: its own words in that language.
    for (const rkConfigFaultLanguage &faults : kConfigFaultLanguages) {
      if (strcasecmp(faults.section, t.section) != 0) continue;
      for (int i = 0; i < CONFIG_FAULT_COUNT; ++i)
        lines.push_back(std::string(kConfigFaultKeys[i]) + "=" + faults.texts[i]);
    }
  }
  std::string path = world.Path("CVELMOR.INI");
  if (!fixtures::WriteIniFile(path, lines)) {
    fprintf(stderr, "mkworld: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace

MKWORLD_PART(90, "the configuration tool's texts", WriteToolTexts);

}  // namespace mkworld
