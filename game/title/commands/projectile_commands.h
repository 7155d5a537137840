// The custom pickup and projectile commands (539, 540), which overwrite the settings of the acting
// object's slot in the title's pickup and projectile slot tables, and ShootCommand (548), which
// creates a projectile at a key point of the shooter, launches it along the key point's forward
// axis and binds it to its shooter, target and hit event; with their token parsers. Game fiber
// only.
#pragma once

#include "game/script/commands/title_command_frame.h"

void Cmd539_HX_SetPickup_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd539_HX_SetPickup_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd540_HX_SetProjectile_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd540_HX_SetProjectile_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd548_Shoot_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd548_Shoot_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
