// Frames of play on the title disc's level, run inside a game module: 60 a call (a second of
// play), each the base game context's begin, update and end of a frame (the run state settled,
// the frame clock stepped, the homeless contexts and messages seen to; the chunks' update over the
// title chunk, shown and focused as the title loads it; the physics world's step, empty as on that
// disc; the end of the frame) on a running game. The frame clock runs in fixed steps of 1/60 s,
// so both builds see the same times. Not run here, because they need the host's renderer, pads,
// sound or a disc: the title's own hooks (the game controller's Playing step and the HUD), the
// renderer controller, the pads' update, the sound update and the present. The workload's clock
// controller, physics world, run state and fixed-step mode are put in place for its call and the
// previous ones put back, so the other workloads of the benchmark keep theirs.
#include "game/core/class_table.h"
#include "game/core/clock.h"
#include "game/core/heap.h"
#include "game/flow/frame_steps.h"
#include "game/flow/run_state.h"
#include "game/guest_map.h"
#include "game/loading/chunk_data.h"
#include "game/physics/physics_world.h"
#include "game/platform/module.h"
#include "game/world/chunk_list.h"

namespace {

constexpr s32 kFieldRate = 60;
constexpr u32 kFramesACall = 60;  // a second of play: a frame alone is too short to time well

struct Frame {
  GameContextPrototype* context;
  GameClockController* clock;
  PhysicsWorld* world;
  ChunkData* chunk;
};
Frame g_frame;

// The title's hooks of the context, which this workload does not run (the game controller's).
void NoHook(GameContextPrototype*, u32) {}
ClassEntry g_context_table[8];

// The frame clock as the game makes it at start-up, but for the host's clock start: the workload
// steps it in fixed steps instead of from the host's clock.
GameClockController* FrameClock() {
  auto* c = static_cast<GameClockController*>(MemoryAllocate(sizeof(GameClockController)));
  if (c == nullptr) __builtin_trap();
  *c = GameClockController{};
  FUN_00191e48(c->clocks);
  c->field_rate = kFieldRate;
  game_clock::GlobalClock().delta = 0;
  FUN_00191f38();
  c->allowance = 78;
  c->ticks_per_second = 576000;
  c->tick_shift = 6;
  game_clock::GlobalClock().flags = kClockRunning | kClockRestart;
  game_clock::GlobalClock().time = 0;
  FUN_00191f70(c->clocks);
  return c;
}

void SetUp() {
  const u32 hooks[] = {context_slot::kGameBeginFrame, context_slot::kGameUpdate, context_slot::kGameEndFrame};
  for (u32 slot : hooks) FillClassSlot(ClassSlotFill{GuestAddress(g_context_table), slot, 0, ClassMethod(&NoHook)});
  auto* context = static_cast<GameContextPrototype*>(MemoryAllocate(sizeof(GameContextPrototype)));
  auto* world = static_cast<PhysicsWorld*>(MemoryAllocate(sizeof(PhysicsWorld)));
  auto* chunk = static_cast<ChunkData*>(MemoryAllocate(sizeof(ChunkData)));
  if (context == nullptr || world == nullptr || chunk == nullptr) __builtin_trap();
  GameContextPrototype::Construct(context);
  context->table = GuestAddress(g_context_table);
  g_frame.context = context;
  g_frame.clock = FrameClock();
  g_frame.world = FUN_00292e00(world);
  ChunkList* list = GetChunkListData_();
  g_frame.chunk = CreateChunkData(chunk, list, "title");
  g_frame.chunk->flags = (g_frame.chunk->flags & ~kChunkStateMask) | (kChunkShown << kChunkStateShift);
  ChunkListAdd(list, g_frame.chunk);
  SetChunkDataReference(&list->focus, g_frame.chunk);
}

}  // namespace

QR_EXPORT("playing_frame") void PlayingFrameWorkload() {
  if (g_frame.context == nullptr) SetUp();
  const u32 clock = qr::guest::GameClockController(), world = qr::guest::PhysicsWorld();
  const u32 state = qr::guest::GameState(), fixed = game_clock::FixedStepFlag();
  qr::guest::GameClockController() = GuestAddress(g_frame.clock);
  qr::guest::PhysicsWorld() = GuestAddress(g_frame.world);
  qr::guest::GameState() = kRunRunning;
  game_clock::FixedStepFlag() = 1;
  for (u32 i = 0; i < kFramesACall; ++i) {
    GameContextPrototype::BeginFrame(g_frame.context, 0);
    GameContextPrototype::UpdatePrototype(g_frame.context, 0);
    GameContextPrototype::EndFrame(g_frame.context, 0);
  }
  game_clock::FixedStepFlag() = fixed;
  qr::guest::GameState() = state;
  qr::guest::PhysicsWorld() = world;
  qr::guest::GameClockController() = clock;
}
