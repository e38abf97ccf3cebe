// The configuration tool's words for a file it cannot read or write: the keys of "CVELMOR.INI"
// that hold them in each language section, and the words the tool says when its texts file has
// none (an older file), in each language it ships. In each text "%1" stands for the file's full
// name, "%2" for the system's words for the cause and "%3" for the file's folder. The texts are
// 8-bit (Windows-1252). The demo world's writer writes these words into its texts file.
#pragma once

enum rkConfigFault {
  CONFIG_FAULT_SETTINGS_UNREADABLE,  // the game's settings file cannot be read: the tool stops
  CONFIG_FAULT_SAVE_UNREADABLE,      // the display configuration cannot be read: not saved
  CONFIG_FAULT_SAVE_UNWRITABLE,      // the display configuration may not be written: not saved
  CONFIG_FAULT_SAVE_FOLDER,          // its folder does not let the user make a file there
  CONFIG_FAULT_SAVE_FAILED,          // not saved, and the system names no cause
  CONFIG_FAULT_COUNT
};

inline constexpr const char *kConfigFaultKeys[CONFIG_FAULT_COUNT] = {
    "SettingsUnreadable", "SaveUnreadable", "SaveUnwritable", "SaveFolder", "SaveFailed",
};

struct rkConfigFaultLanguage {
  const char *section;  // the language's section of "CVELMOR.INI"
  const char *texts[CONFIG_FAULT_COUNT];
};

// English, also the words of a language the tool has none for.
inline constexpr const char *kEnglishConfigFaults[CONFIG_FAULT_COUNT] = {
    "The game's settings file %1 cannot be read (%2): let the user who runs the game read it, "
    "then start this tool again. Until then the tool cannot tell where the game reads its "
    "display configuration, and saves nothing.",
    "The configuration is not saved: the display configuration file %1 cannot be read (%2): "
    "let the user who runs the game read and write it, then save again.",
    "The configuration is not saved: the display configuration file %1 may not be written (%2): "
    "let the user who runs the game read and write it, then save again.",
    "The configuration is not saved in %1: its folder %3 does not let the user who runs the game "
    "make a file there (%2): let that user write in that folder, then save again.",
    "The configuration is not saved: %1 could not be written: check that its folder %3 is there "
    "and that the user who runs the game may write in it, then save again.",
};

inline constexpr rkConfigFaultLanguage kConfigFaultLanguages[] = {
    {"French",
     {"Le fichier de r\xe9glages du jeu %1 ne peut pas \xeatre lu (%2) : permettez \xe0 "
      "l'utilisateur qui lance le jeu de le lire, puis relancez cet outil. D'ici l\xe0, l'outil "
      "ne sait pas o\xf9 le jeu lit sa configuration d'affichage, et il n'enregistre rien.",
      "La configuration n'est pas enregistr\xe9" "e : le fichier de configuration d'affichage %1 "
      "ne peut pas \xeatre lu (%2) : permettez \xe0 l'utilisateur qui lance le jeu de le lire et "
      "de l'\xe9" "crire, puis enregistrez \xe0 nouveau.",
      "La configuration n'est pas enregistr\xe9" "e : le fichier de configuration d'affichage %1 "
      "ne peut pas \xeatre \xe9" "crit (%2) : permettez \xe0 l'utilisateur qui lance le jeu de le "
      "lire et de l'\xe9" "crire, puis enregistrez \xe0 nouveau.",
      "La configuration n'est pas enregistr\xe9" "e dans %1 : son dossier %3 ne permet pas \xe0 "
      "l'utilisateur qui lance le jeu d'y cr\xe9" "er un fichier (%2) : permettez \xe0 cet "
      "utilisateur d'\xe9" "crire dans ce dossier, puis enregistrez \xe0 nouveau.",
      "La configuration n'est pas enregistr\xe9" "e : %1 n'a pas pu \xeatre \xe9" "crit : "
      "v\xe9rifiez que son dossier %3 existe et que l'utilisateur qui lance le jeu peut y "
      "\xe9" "crire, puis enregistrez \xe0 nouveau."}},
    {"English",
     {kEnglishConfigFaults[0], kEnglishConfigFaults[1], kEnglishConfigFaults[2],
      kEnglishConfigFaults[3], kEnglishConfigFaults[4]}},
    {"German",
     {"Die Einstellungsdatei des Spiels %1 kann nicht gelesen werden (%2): Erlauben Sie dem "
      "Benutzer, der das Spiel startet, sie zu lesen, und starten Sie dieses Programm dann neu. "
      "Bis dahin wei\xdf das Programm nicht, wo das Spiel seine Anzeigeeinstellungen liest, und "
      "speichert nichts.",
      "Die Einstellungen sind nicht gespeichert: Die Datei der Anzeigeeinstellungen %1 kann "
      "nicht gelesen werden (%2): Erlauben Sie dem Benutzer, der das Spiel startet, sie zu lesen "
      "und zu schreiben, und speichern Sie dann erneut.",
      "Die Einstellungen sind nicht gespeichert: Die Datei der Anzeigeeinstellungen %1 darf "
      "nicht geschrieben werden (%2): Erlauben Sie dem Benutzer, der das Spiel startet, sie zu "
      "lesen und zu schreiben, und speichern Sie dann erneut.",
      "Die Einstellungen sind nicht in %1 gespeichert: Ihr Ordner %3 l\xe4sst den Benutzer, der "
      "das Spiel startet, dort keine Datei anlegen (%2): Erlauben Sie diesem Benutzer, in diesen "
      "Ordner zu schreiben, und speichern Sie dann erneut.",
      "Die Einstellungen sind nicht gespeichert: %1 konnte nicht geschrieben werden: Pr\xfc" "fen "
      "Sie, ob ihr Ordner %3 vorhanden ist und ob der Benutzer, der das Spiel startet, darin "
      "schreiben darf, und speichern Sie dann erneut."}},
    {"Spanish",
     {"El archivo de ajustes del juego %1 no se puede leer (%2): permita al usuario que ejecuta "
      "el juego leerlo y vuelva a iniciar esta herramienta. Hasta entonces, la herramienta no "
      "sabe d\xf3nde lee el juego su configuraci\xf3n de pantalla y no guarda nada.",
      "La configuraci\xf3n no est\xe1 guardada: el archivo de configuraci\xf3n de pantalla %1 no "
      "se puede leer (%2): permita al usuario que ejecuta el juego leerlo y escribirlo, y vuelva "
      "a guardar.",
      "La configuraci\xf3n no est\xe1 guardada: el archivo de configuraci\xf3n de pantalla %1 no "
      "se puede escribir (%2): permita al usuario que ejecuta el juego leerlo y escribirlo, y "
      "vuelva a guardar.",
      "La configuraci\xf3n no est\xe1 guardada en %1: su carpeta %3 no permite al usuario que "
      "ejecuta el juego crear un archivo en ella (%2): permita a ese usuario escribir en esa "
      "carpeta y vuelva a guardar.",
      "La configuraci\xf3n no est\xe1 guardada: no se pudo escribir %1: compruebe que su carpeta "
      "%3 existe y que el usuario que ejecuta el juego puede escribir en ella, y vuelva a "
      "guardar."}},
    {"Italian",
     {"Il file delle impostazioni del gioco %1 non pu\xf2 essere letto (%2): permetti "
      "all'utente che avvia il gioco di leggerlo, poi riavvia questo programma. Fino ad allora "
      "il programma non sa dove il gioco legge la sua configurazione dello schermo, e non salva "
      "niente.",
      "La configurazione non \xe8 salvata: il file della configurazione dello schermo %1 non "
      "pu\xf2 essere letto (%2): permetti all'utente che avvia il gioco di leggerlo e scriverlo, "
      "poi salva di nuovo.",
      "La configurazione non \xe8 salvata: il file della configurazione dello schermo %1 non "
      "pu\xf2 essere scritto (%2): permetti all'utente che avvia il gioco di leggerlo e "
      "scriverlo, poi salva di nuovo.",
      "La configurazione non \xe8 salvata in %1: la sua cartella %3 non permette all'utente che "
      "avvia il gioco di crearvi un file (%2): permetti a quell'utente di scrivere in quella "
      "cartella, poi salva di nuovo.",
      "La configurazione non \xe8 salvata: non \xe8 stato possibile scrivere %1: controlla che "
      "la sua cartella %3 esista e che l'utente che avvia il gioco possa scriverci, poi salva di "
      "nuovo."}},
    {"American",
     {kEnglishConfigFaults[0], kEnglishConfigFaults[1], kEnglishConfigFaults[2],
      kEnglishConfigFaults[3], kEnglishConfigFaults[4]}},
};
