// The controls node's frame and the pad controls (node class 11, game/character/controls_node.h):
// the movement stick turned into a move relative to the camera or the chunk's frame and written
// into the character's input fields (its agent record), the digital actions copied, the follow
// camera's pad read. A field of the character's input whose bit its mask holds keeps its value.
// Game fiber only.
#pragma once

#include "game/camera/controls_handoff.h"
#include "game/core/math/vector.h"
#include "game/sound/controls_handler.h"

struct CharacterInput;
struct ControlsNode;
struct GamePad;
struct InstanceContext;
struct ObjectPlace;
struct PlayableCharacterContext;
struct TimeClock;

// The rotation (a quaternion) that turns the flat heading `forward` into `direction` about `up`.
Vector4 ControlsTurnToward(const Vector4* direction, const Vector4* up, const Vector4* forward);
// Writes the turn of `turn` (the angle as a share of a half turn, signed by the axis' height) and
// the move `move` (no longer than 1) into the character's input.
void ControlsGiveTurn(const Vector4* turn, const Vector4* move, CharacterInput* input);
// The character moves along the unit `direction` at `magnitude`: the turn toward it and the move
// in the character's frame; the move is kept as the character's wanted motion.
void ControlsMove(InstanceContext* character, PlayableCharacterContext* agent,
                  const Vector4* direction, f32 magnitude);
// The stick `v` turned by the 4x4 `rotation` and laid flat on the plane across the placement's
// up, keeping its length.
Vector4 ControlsStickInWorld(const ObjectPlace* place, const f32* rotation, const Vector4* v);
// The character moves by `velocity` (none below 5e-5 on every axis: its wanted motion cleared).
void ControlsMoveBy(const Vector4* velocity, InstanceContext* character,
                    PlayableCharacterContext* agent);
// The digital actions 0-2 and the difference of 4 and 3 copied from the pad (ReadActionInputs,
// game/sound/button_bindings.h), unless the character's follow camera is locked.
void ControlsReadButtons(ControlsHandler* c, const GamePad* pad, InstanceContext* character,
                         CharacterInput* input);
// A ride's frame: the digital masks (bits 3-5) last one frame; the stick in the follow camera's
// flat frame (a ride whose byte is set drives digital action 0 with the vertical stick instead).
void VehicleControlsFrame(VehicleControls* v, const TimeClock* event, const GamePad* pad,
                          InstanceContext* character);
// The character's own frame: the stick in the chunk's frame, laid on the character's ground.
void CharacterControlsFrame(ControlsHandler* c, const TimeClock* event, const GamePad* pad,
                            InstanceContext* character);
// The stick as a forward move and a turn.
void StickControlsFrame(ControlsHandler* c, const TimeClock* event, const GamePad* pad,
                        InstanceContext* character);
// The node's frame on a drawing frame: a held character moves by its movement node's last step
// over the frame time; otherwise the pad at +24 drives the handler (the ride's at +44 or the
// character's own) and the follow camera reads it. Then the node base's update.
s32 ControlsNodeUpdate(ControlsNode* node, TimeClock* event);
// The node's restart: the ride's handler deleted, not held.
void ControlsNodeStep(ControlsNode* node, TimeClock* event, s32 slot);
// The node's teardown: the ride's handler deleted, the character's own torn down, the node base.
void DestroyControlsNode(ControlsNode* node, u32 flags);
