// The class tables of the command classes not built yet: each keeps its own Dtor and GetSize (and
// a forwarding class its Execute, a title class with a per-token parse its ParseTokens), and every
// other slot gets the stand-ins (command_frame.h), so that no slot names a retail address without
// a port. A class that is built fills its own table beside its Execute and drops its line here.
#include "game/script/commands/command_frame.h"
#include "game/script/commands/title_command_frame.h"


QR_UNBUILT_TITLE_COMMAND_CLASS_TABLE(Cmd591_CutsceneCameraMove);
QR_UNBUILT_TITLE_COMMAND_CLASS_TABLE(Cmd595_CutsceneCameraTargets);
