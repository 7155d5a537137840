// quillrun-modtool: the modders' command-line tool, one command per run.
#include "modtool/cli/command_line.h"

int main(int argc, char** argv) { return qr::modimport::cli::Main(argc, argv); }
