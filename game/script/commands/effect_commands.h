// The token parsers of the animation, particle, trail, wobble, sound, music, cutscene and rumble
// commands (animation_commands.cpp, particle_commands.cpp, sound_commands.cpp), and the animation
// start those commands share. Game fiber only.
#pragma once

#include "game/platform/module.h"

struct InstancePropsHolderBase;
struct ScriptCommand;
struct TokenListRef;

// Starts the animation of a Cmd9_DoAnimation record on its animator slot (blend, rate or duration,
// play flags, start value from the record, tagged words read against `props`), or stops the slot
// (the base slot for a missing animation) over the blend time.
void SetInstanceAnimation_(ScriptCommand* command, InstancePropsHolderBase* props, u32 animation,
                           u32 animator);

#define QR_EFFECT_COMMAND_PARSERS(X)                                                          \
  X(Cmd9_DoAnimation) X(Cmd56_ClearAnimation) X(Cmd74_ForceAnimationUpdate) X(Cmd10_DoParticle) \
  X(Cmd197_DUMMY_197) X(Cmd1_AddTrail) X(Cmd12_SetWobble) X(Cmd87_AlterWobblePhase)            \
  X(Cmd11_DoSound) X(Cmd215_SetSoundParams) X(Cmd86_SetSound) X(Cmd88_BeginMusic)              \
  X(Cmd89_EndContextMusic) X(Cmd176_FadeSoundGroup) X(Cmd180_QueueObjectVideo)                 \
  X(Cmd185_QueueVideo) X(Cmd214_ControllerRumble) X(Cmd181_VideoControllerUpdate)              \
  X(Cmd182_VideoControllerOp182) X(Cmd186_StartQueuedVideo) X(Cmd195_StopVideo)                \
  X(Cmd196_StopSound)
#define QR_DECLARE_EFFECT_PARSER(name) \
  void name##_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
QR_EFFECT_COMMAND_PARSERS(QR_DECLARE_EFFECT_PARSER)
#undef QR_DECLARE_EFFECT_PARSER
