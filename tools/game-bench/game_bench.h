// The cases of game-bench that live in files of their own.
#pragma once

// 30 computer cars racing on the circuit, actors only; 0 when it ran.
int RunCarsCase();
