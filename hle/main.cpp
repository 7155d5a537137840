// quillrun: the game program. Start-up, the run loop and the end of the run are in hle/app/startup.
#include "hle/app/startup.h"
#include "hle/module/module_abi.h"

int main(int argc, char** argv) {
  qr::startup::Hooks hooks;
  hooks.module = &qr_game_module;
  return qr::startup::Run(argc, argv, hooks);
}
