// The cases of game-bench that live in files of their own.
#pragma once

#include <string>

// 30 computer cars racing on the circuit, actors only; 0 when it ran.
int RunCarsCase();

// The game's start on the copy of the world in folder (the current folder), with its view-zone
// and shared state files grown to 50 MB of damage when bigIni is set; 0 when it ran.
int RunStartCase(const std::string &folder, bool bigIni);
