// pulsegen: the window program. Its command line: gui/command_line.h.
#include "gui/command_line.h"

int main(int argc, char** argv) { return gui::Main(argc, argv); }
