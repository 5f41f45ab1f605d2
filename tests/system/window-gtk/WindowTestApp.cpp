// The program under test: the same entry as zembroview, so that the command line, the window,
// the listener and the fallback without a display are the real ones. Its own file name gives its
// message boxes a caption of their own. Tests pass --port 0, and the program prints the port the
// system chose.
#include "app/Application.h"

int main(int argc, char** argv) { return zv::RunApplication(argc, argv); }
