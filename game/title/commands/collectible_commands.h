// The collectible and pickup commands: Mirlo fruit (513), health (520), crystals (535), gems
// (537), lives (92, 93, 585) and ammunition (636), with their token parsers. They write the game
// controller's progress fields and the player's status and ask the HUD to show the counters.
#pragma once

#include "game/script/commands/title_command_frame.h"

struct InstanceContext;

void Cmd513_HX_PickUpMirlo_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd513_HX_PickUpMirlo_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd520_HX_PickUpHealth_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd535_AddCrystal_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd537_AddGem_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd537_AddGem_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd92_AddLives_Execute(ScriptCommand* command, TimeClock* clock, BehaviourRunner* runner,
                            ExecutionState* level);
void Cmd92_AddLives_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void Cmd636_AddAmmo_ExecuteOn(ScriptCommand* command, GameNode* node);
void Cmd636_AddAmmo_ParseTokens(ScriptCommand* command, TokenListRef* tokens);

// AddToGunSecondCountCommand (16 bytes, no id builds it): adds +12 to the gun's second count.
void AddToGunSecondCountCommand_Dtor(ScriptCommand* command, u32 flags);
u32 AddToGunSecondCountCommand_GetSize(ScriptCommand* command);
void AddToGunSecondCountCommand_Execute(ScriptCommand* command, TimeClock* clock,
                                        BehaviourRunner* runner, ExecutionState* level);
void AddToGunSecondCountCommand_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
void AddToGunSecondCountCommand_ExecuteOn(ScriptCommand* command, GameNode* node);

// The active player character's InstanceContext: the game controller's slot (bits 8-11 of its
// mode word; 6 and above none), its counted reference and the reference's context; null for any
// missing link.
InstanceContext* ActivePlayerContext();
// The status word (u32 at +20 of the status record) of the agent record of `context`'s node of
// class `node_class`, null without that node or its records.
u32* NodeStatusWord(InstanceContext* context, u32 node_class);
