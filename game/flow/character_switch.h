// The character switch: which of the playable characters the player controls (the main character)
// and which is the second one; the pad input, the follow camera and the globals that name the
// player move with it, and the progress records the choice. Character types come from script data:
// 6 and above name none. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct GameNode;
struct InstanceContext;

// The character's ride or mode node: the first present of slots 13, 14, 15, 12, 16, 17, 20, 18, 19;
// null when none is. Also known as `FUN_00172280`.
GameNode* AgentNodeOf2(InstanceContext* context);
// The character of `type` loses the pad and its movement; with `release_camera` its follow camera
// is taken off the registry and the camera's target deactivated. 0 for none or an empty reference.
// Also known as `GameController::DisableCharacter` and `FUN_00178040`.
u32 GameController_DisableCharacter(u8* controller, u32 type, u32 ignored, u32 release_camera);
// With `make_main` the present main character is disabled and `type` gets the pad, the follow
// camera and the player's globals; without, it replaces the second character. 0, changing nothing,
// for none or an empty reference. Also known as `GameController::SwitchCharacter` and
// `FUN_00177ba8`.
u32 GameController_SwitchCharacter(u8* controller, u32 type, u32 make_main, u32 camera);
// The first character after the main one (cyclically over 0..5, five in all, never the main one)
// that stands in the chunk being played's focus chunk becomes the main character; 0 when none
// does. Also known as `GameController::SwitchToCharacterInFocus` and `FUN_001771b0`.
u32 GameController_SwitchToCharacterInFocus(u8* controller);
// Gives control back to the main character (the one in focus when there is none); a second
// character of before the call stays the second and loses the pad. Also known as
// `GameController::EnableCharacters` and `FUN_0017c248`.
void GameController_EnableCharacters(u8* controller, u32 camera);
