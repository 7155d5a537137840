// Builders of the chunk-streaming tests: a manager on a clock of its own, loaders by name, links
// between them (with box hulls), readers over link bytes, and recording stand-ins of the two
// sub-loaders' load and unload operations (installed into their class tables) so that the state
// machine can be driven call by call:
//
//   qt::UseKitSubLoaderOps();                       // "Sm2Start", "Sm2Poll", "Rm2Unload", ...
//   qt::SetReturn("Sm2Poll", 1);                   // still loading
//   ChunkLoadingManager* m = qt::NewStreamingManager(5);
//   ChunkLoader* a = qt::NewLoader(m, "a", 0);
//   qt::Link(a, "b", kLinkViewKeepingBit);
#pragma once

#include "game/loading/binary_reader.h"
#include "game/loading/chunk_links.h"
#include "game/loading/chunk_streaming.h"
#include "game/testkit/loading/loading_kit.h"

namespace qt {

// A manager (mode 0..15, flags ORed in) on a fresh clock at tick 0, stored at the manager global.
ChunkLoadingManager* NewStreamingManager(u32 mode, u32 flags = 0);
// The manager's clock moved on by `ticks`.
void AdvanceStreamingClock(ChunkLoadingManager* manager, s32 ticks);
// A string on the game heap.
GameString KitName(const char* text);
ChunkLoader* NewLoader(ChunkLoadingManager* manager, const char* name, u32 level);
// A link of `from` to the chunk named `to`, with the view flags and link flags, pushed to the
// front.
ChunkLink* Link(ChunkLoader* from, const char* to, u32 view_flags, u32 link_flags = 0);
// A hull-list node holding the box between the corners, appended to the link's list.
LinkHullList* AddBoxHull(ChunkLink* link, const Vector4& lo, const Vector4& hi);

// Fills slots 2 to 5 of both sub-loader tables with recorders named "Sm2Start", "Sm2Poll",
// "Sm2Unload", "Sm2UnloadPoll" and "Rm2Start", "Rm2Poll", "Rm2Unload", "Rm2UnloadPoll": the starts
// answer 1, the polls 0 (done), unless the test answers otherwise; the SM2 start makes no chunk.
// Both sides' steps become the base step.
void UseKitSubLoaderOps();

}  // namespace qt
