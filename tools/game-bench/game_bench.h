// The cases of game-bench that live in files of their own.
#pragma once

#include <string>

// 30 computer cars racing on the circuit, actors only; 0 when it ran.
int RunCarsCase();

// The game's start on the copy of the world in folder (the current folder): on the world as
// written; with its view-zone and shared state files grown to 50 MB of damage; or after the
// launcher's preparation, on those files with the shared state file's [DEV] lines lost to the
// damage. 0 when it ran.
enum class StartCase { kPlain, kBigIni, kLauncher };
int RunStartCase(const std::string &folder, StartCase kind);
