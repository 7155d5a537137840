// The title controllers' two agent routines: the model and animation of a script slot, and a sound
// slot played attached to the instance or once where it stands. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ChunkFlagStore;
struct ChunkTable;
struct GameObject;
struct GameNode;
struct InstanceNodeType0;

// Gives the agent's model node the OGI model of `slot` and starts the slot's animation on its base
// slot (flags bit 0 handed to the player; a blend of `seconds` when above 0), or stops the base
// slot's animation when the slot has none. Nothing without an OGI id or a model node.
void SetAgentModelAndAnimation(InstanceNodeType0* agent, u16 slot, u32 flags, f32 seconds);
// Plays sound slot `slot` (0xFFFF none) of the agent's game object (its root parent's when it hangs
// from one), else of its further resource: attached when asked and the agent allows it, else once.
void PlayAgentSoundSlot(InstanceNodeType0* agent, u16 slot, bool attached);
// The game object of the last node up the agent's parent links.
GameObject* GetGameObjectAddress_FromInstance_(const InstanceNodeType0* agent);
// The flag set that holds the agent's persistent flag (its chunk's saved set when the type record's
// bit 7 is set, else the unsaved one) with the flag's index in `index`; null when the instance has
// no persistent flag (type bit 6 clear, no Agent or type record), `table` is null, no chunk of the
// instance's id is in it or the chunk has no such set.
ChunkFlagStore* AgentPersistentFlags(GameNode* agent, ChunkTable* table, u16* index);
