// What the focus and agent-reference commands (focus_commands.cpp) share with the focus-position
// and key commands. Game fiber only.
#pragma once

#include "game/instances/instance_node.h"
#include "game/script/key_path.h"
#include "game/script/script_objects.h"
#include "game/script/token_list.h"

// Stores an instance the command found under a destination code: 0 the focus object, 1 agent
// reference 1, 2 agent reference 2, 3 the focus position (the instance's current position); 4 to 7
// store nothing.
void StoreFoundInstance(Agent* agent, InstanceContext* instance, u32 destination);

// The token parsers (focus_tokens.cpp): nothing in the game calls them; each applies the tokens of
// the list it knows to the payload.
#define QR_FOCUS_TOKEN_PARSERS(X)                                                                 \
  X(Cmd45_SetFocusToAgent) X(Cmd28_SetFocusToKey) X(Cmd146_SetFocusToLinkedObject)               \
  X(Cmd57_RequestAttachmentFocus) X(Cmd162_AddToFocusObjectByte) X(Cmd170_SetFocusObjectByte)     \
  X(Cmd60_SetFocusPosition) X(Cmd62_AddNoiseToFocusPosition)                                      \
  X(Cmd121_SetFocusPositionBesidePlayer) X(Cmd122_SetFocusPositionToAgent)                        \
  X(Cmd125_OffsetFocusPosition) X(Cmd169_SetFocusPositionAlong)                                   \
  X(Cmd204_SetFocusPositionOffset) X(Cmd205_SetFocusPositionAtAngle)                              \
  X(Cmd4_SetKey) X(Cmd173_SetKeyPathByte43)
#define QR_DECLARE_TOKEN_PARSER(name) \
  void name##_ParseTokens(ScriptCommand* command, TokenListRef* tokens);
QR_FOCUS_TOKEN_PARSERS(QR_DECLARE_TOKEN_PARSER)
#undef QR_DECLARE_TOKEN_PARSER
