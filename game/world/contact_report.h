// The world's contact report: the instances a collision touched, in a ReferenceSet. Game fiber only.
#pragma once

struct InstanceContext;
struct ReferenceSet;

// An empty report referencing `instance` (null: none).
void InitContactReport(ReferenceSet* report, InstanceContext* instance);
