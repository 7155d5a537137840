// The module test kit's game controller: the product's construction on a zeroed block, with a kit
// pad for player 1 (read), held as the game context's controller, the stream service serving; and
// the frame loop's part the flow needs: the global clock moved on and one flow step. Areas that use
// it name game/testkit/flow/*.cpp with the flow's sources.
#pragma once

#include "game/flow/flow_states.h"
#include "game/sound/game_pads.h"

namespace qt {

struct KitController {
  u8* controller;
  GamePad* pad;
};

KitController NewController();
// The pad's buttons this frame (the previous frame's kept as `previous`).
void HoldButtons(KitController& k, u32 buttons);
// The pad reads as connected (or not).
void PadRead(KitController& k, bool read);
// The global clock moved on by `ticks` (its delta that), then one flow step; the step's answer.
bool Frame(KitController& k, s32 ticks, bool movie = false);
// The current, previous and requested states.
u32 Current(const KitController& k);
u32 Previous(const KitController& k);
u32 Requested(const KitController& k);
// Makes `state` current as the flow step does (requested, then one frame of 0 ticks).
void Enter(KitController& k, u32 state);
// The HUD's full-screen picture slot (bank 2) holds the picture it wants, as a finished load
// leaves it (the picture loads are the flow's fakes here).
void LoadWantedPicture(KitController& k);
// Frames of `ticks` until the picture screen's first fully shown frame (the controller's marker
// equals its step counter), at most `frames`; whether it came.
bool RunToShownPicture(KitController& k, s32 ticks, u32 frames);
// The group of the full-screen picture, whose first widget the picture screens wait on: the highest
// group of the picture layout (41).
u64 PictureGroupMask(KitController& k);
// Each of `layouts` given a HUD group of its own, so that a layout one off shows none
// of its groups (the HUD's own layout table shares groups between neighbouring layouts): the
// lowest groups above 0 that hold widgets, outside `avoid` (groups other layouts the case reads
// keep); whether there were enough.
bool OwnLayoutGroups(KitController& k, const u32* layouts, u32 count, u64 avoid = 0);
template <u32 N>
bool OwnLayoutGroups(KitController& k, const u32 (&layouts)[N], u64 avoid = 0) {
  return OwnLayoutGroups(k, layouts, N, avoid);
}
// The HUD menu at `offset` stands shown on the exit page (Back from a top-level page).
void MenuAtExitPage(KitController& k, u32 offset);

}  // namespace qt
