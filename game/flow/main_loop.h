// The top of the game: the module entry's body, the game's main function with its start-up, the
// main loop (one game frame an iteration until the run state says exit), the command line's
// arguments and the module's static initialisers. Game fiber only.
#pragma once

#include "game/flow/game_context.h"
#include "game/platform/module.h"

inline constexpr u32 kMaxArguments = 256;  // entry 0 and at most 255 tokens

// The module's own list of ported static initialisers, run once (later calls do nothing).
void RunStaticInitialisers();
// The game context, made once from the arguments (argc > 1: the first min(argc, 256) entries of
// argv) or else from the retail command-line text split into tokens. Null only when the heap
// refused the context.
GameContext* ParseArguments(s32 argc, const u32* argv);
// Splits the text at `address` in place into tokens (tab, line feed, carriage return and space
// separate them, runs count as one, each token ends with a NUL in place) stored from entry 1 of
// `array` on (entry 0 left as it is); answers 1 + the tokens. Address 0 gives none.
s32 SplitCommandLine(u32 address, u32* array);
// The frame clock made when there is none: 50 fields a second for a PAL display, else 60.
void MakeFrameClock();
// One game frame an iteration (begin-frame step, update slot 7, draw step, render step) until the
// run state is exit at the top of an iteration: then 0.
s32 MainLoop(GameContext* context);
// Start-up, then the main loop; 0 once the run state is exit (1 when there is no game context).
s32 Main(s32 argc, const u32* argv);
// The entry's body: the heap break at the heap's start, Main, its result to the host's exit.
// Also known as `entry_0`.
[[noreturn]] void EntryBody();
