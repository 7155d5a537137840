// What the title controllers use of the agents' sound support: the agent's further resource and
// the listener's acoustic setting. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstanceNodeType0;

// The game resource named by the agent's resource index (0 when it names none). Also known as
// `GetInstanceFallbackObject` and `ObjectNodeBase::OwnObject` (the node's own game object).
u32 GetAgentExtraResource(InstanceNodeType0* agent);
// The acoustic setting of the sound zone the listener stands in, else its chunk's; 0 when unset.
// Also known as `ListenerVoiceKind` (the voice kind of sounds the listener hears).
u32 GetListenerAcousticSetting();

struct GameNode;
// The agent node's sound range: first sound slot (+360), last (+361) and value (+364); its
// impact sound plays a slot of the range while the value is below 0.
void SetNodeSoundRange(GameNode* agent, u32 first, u32 last, f32 value);
