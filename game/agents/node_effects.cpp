/*
 * Writes an effect trigger's offset in place and silences the voice a node keeps, where kNoVoice
 * marks a node with nothing to stop.
 */
#include "game/agents/node_effects.h"

#include "game/instances/instance_node.h"
#include "game/libc/string.h"
#include "game/sound/instance_sounds.h"
#include "game/platform/ports.h"

void SetTrailOffset(u8* trigger, const Vector4* offset) {
  memcpy(trigger + 96, offset, sizeof(Vector4));
  // Copying the word through memcpy lets the trigger have any alignment.
  u64 word;
  memcpy(&word, trigger, sizeof word);
  word |= u64{1} << 37;
  memcpy(trigger, &word, sizeof word);
}

void StopNodeVoice(InstanceNodeType0* node) {
  if (node->sound_voice == kNoVoice) return;
  StopInstanceSound(node->sound_voice);
  node->sound_voice = kNoVoice;
}

QR_RETAIL_PORT(0x0023F068, SetTrailOffset);
QR_RETAIL_PORT(0x0023E2C0, StopNodeVoice);
