// The platform demo's modes. `--cube` runs RunCubeDemo, which the 3D part of the layer defines
// in cube.cpp of this folder; without it a weak stand-in says the mode is not built.
#pragma once

// Returns the program's exit code.
int RunCubeDemo(int argc, char **argv);
