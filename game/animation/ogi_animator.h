// What the model node uses of an OGI model's animator (the animation code's). Game fiber only.
#pragma once

#include "game/platform/module.h"

struct ObjectPlace;
struct TimeClock;

// Evaluates the joint matrices for this frame (`mode` 1: in full); 1 when they were evaluated.
s32 AnimateOgi(u32 animator, u32 model, TimeClock* event, s32 mode, u32 word);
// Keeps the last joint matrices for a throttled frame; 1 when they are valid.
s32 ReuseJointMatrices(u32 animator, u32 model, s32 drawn, u32 word);
// Drops the joint matrices; answers the new evaluated bit.
s32 ForgetJointMatrices(u32 animator);
// Lets go of the animator's model.
void ReleaseAnimatorOgi(u32 animator);
// The placement the animator poses the model at.
void SetAnimatorPlace(u32 animator, ObjectPlace* place);
// Destroys and frees the animator.
void DeleteOgiAnimator(u32 animator);
