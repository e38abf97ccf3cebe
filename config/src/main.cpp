// The display configuration tool.
#include "ConfigApp.h"

CConfigApp theApp;

int main() { return theApp.Run(); }
