// pulsegen-wav: writes the WAV image that the window's Start would play.
#include "cli/command.h"

int main(int argc, char** argv) { return cli::Main(argc, argv); }
