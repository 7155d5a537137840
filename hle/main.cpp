// quillrun: the game program. Start-up, the run loop and the end of the run are in hle/app/startup.
#include "hle/app/startup.h"

int main(int argc, char** argv) { return qr::startup::Run(argc, argv, qr::startup::Hooks{}); }
