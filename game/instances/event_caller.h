// The common part of every event caller (trigger, object and script events): what message delivery
// reads. The event classes themselves are built with the events. Game fiber only.
#pragma once

#include <stddef.h>

#include "game/platform/module.h"

struct ReferenceRecord;

struct EventCaller {
  ReferenceRecord* reference;  // its own record, owning, made when first posted
  u16 class_code;              // 0x0103 trigger, 0x1801 object, 0x0100 script event
  u16 message_id;
  u32 node_classes;            // bit k: delivered to the target's node of class k
  ReferenceRecord* sender;     // holder of the sending context
  u32 table;                   // slot 1 the deleting destructor
};
static_assert(offsetof(EventCaller, node_classes) == 8);
static_assert(offsetof(EventCaller, table) == 16);
static_assert(sizeof(EventCaller) == 20);
