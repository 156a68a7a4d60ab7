// pulsegen: the window program. It takes no command line.
#include "gui/program.h"

int main() { return gui::RunProgram(); }
