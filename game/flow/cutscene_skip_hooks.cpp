// The flow's hooks into the cutscene skip: who the skip drives, its stall and its end with the
// summary lines. Agent names come from disc data: they are copied within the line's bytes only.
#include "game/flow/cutscene_skip_hooks.h"

#include "game/agents/place_sync.h"
#include "game/animation/animation_player.h"
#include "game/animation/joint_nodes.h"
#include "game/core/game_string.h"
#include "game/cutscenes/cutscene_skip_state.h"
#include "game/guest_map.h"
#include "game/instances/chunk_node_lists.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/instances/instance_node.h"
#include "game/loading/chunk_data.h"
#include "game/objects/game_object.h"
#include "game/platform/float.h"
#include "game/platform/say.h"

namespace {
// One diagnostic line of at most `room` - 2 bytes before its newline, cut as the C library's
// snprintf would cut it. Each kind of line has its own buffer, so the lines of one call all stay
// readable after they were said.
class SkipLine {
 public:
  template <u32 kRoom>
  explicit SkipLine(char (&buffer)[kRoom]) : text_(buffer), most_(kRoom - 2) {}
  SkipLine& Text(const char* text) {
    for (u32 i = 0; text[i] != 0; ++i) Put(text[i]);
    return *this;
  }
  SkipLine& Decimal(u32 value) {
    char reversed[10];
    u32 n = ReversedDecimalDigits(value, reversed);
    while (n > 0) Put(reversed[--n]);
    return *this;
  }
  // "%.2f" of a value from 0 to 2^31 hundredths: the nearest hundredth, ties to even.
  SkipLine& TwoDecimals(f64 value) {
    const f64 hundredths = value * 100.0;
    const f64 floor = __builtin_floor(hundredths);
    u32 n = floor >= 0.0 && floor < 4294967295.0 ? static_cast<u32>(floor) : 0;  // range checked
    const f64 rest = hundredths - floor;
    if (rest > 0.5 || (rest == 0.5 && (n & 1u) != 0)) ++n;
    Decimal(n / 100);
    Put('.');
    Put(static_cast<char>('0' + n / 10 % 10));
    Put(static_cast<char>('0' + n % 10));
    return *this;
  }
  u32 size() const { return used_; }
  bool full() const { return used_ >= most_; }
  void Say() {
    text_[used_] = '\n';
    text_[used_ + 1] = 0;
    ::Say(text_);
  }

 private:
  void Put(char c) {
    if (used_ < most_) text_[used_++] = c;
  }
  char* text_;
  u32 most_;
  u32 used_ = 0;
};

char g_given_back_line[128];
char g_summary_line[256];
char g_agents_line[2049];  // 2,048 bytes with the terminator, and the newline

// The agent's name: its object node's game object's name, "?" when a link is missing. Printable
// ASCII as it stands, any other byte as '?'.
void AppendAgentName(SkipLine& line, u32 context) {
  auto* c = GuestPointer<InstanceContext>(context);
  GameNode* node = c != nullptr ? GetGameNode_(&c->nodes, 1) : nullptr;
  const u32 object =
      node != nullptr ? reinterpret_cast<InstanceNodePrototype*>(node)->game_object : 0;
  const GameObject* o = GuestPointer<GameObject>(object);
  const char* name = o != nullptr ? GuestPointer<char>(o->name.text) : nullptr;
  char one[2] = {'?', 0};
  if (name == nullptr) {
    line.Text(one);
    return;
  }
  for (u32 i = 0; name[i] != 0 && !line.full(); ++i) {
    const u8 b = static_cast<u8>(name[i]);
    one[0] = b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '?';
    line.Text(one);
  }
}

bool DrivenBySkip(GameNode* node) {
  const CutsceneSkipState& s = SkipState();
  if (node == nullptr || node->owner == nullptr || (s.skipping & 1u) == 0) return false;
  return IsSkipAgent(GuestAddress(node->owner));
}
}  // namespace

bool CutsceneSkips(GameNode* node) { return DrivenBySkip(node); }

bool CutsceneEndsWaits(GameNode* node) {
  return SkipState().waits_closed == 0 && DrivenBySkip(node);
}

u8 CutsceneSkipping() { return SkipState().skipping; }

bool CutsceneSkipStalled() {
  const CutsceneSkipState& s = SkipState();
  return s.skipping != 0 && s.stalled_frames >= kSkipStallFrames;
}

void EndCutsceneSkip() {
  CutsceneSkipState& s = SkipState();
  if (s.skipping == 0) return;
  if (s.stalled_frames >= kSkipStallFrames) {
    SkipLine(g_given_back_line)
        .Text("[qr.cutscene] skip given back: the agents waited ")
        .Decimal(s.stalled_frames)
        .Text(" frames on nothing they drive; the cutscene plays on")
        .Say();
  }
  s.skipping = 0;
  const f64 seconds = static_cast<f64>(s.waits_ended) * static_cast<f64>(qr::guest::TimeToTicks());
  SkipLine(g_summary_line)
      .Text("[qr.cutscene] skip over after ")
      .Decimal(s.skip_frames)
      .Text(" frames (")
      .Decimal(s.held_frames)
      .Text(" held for the agents' answers; ")
      .Decimal(s.agent_count)
      .Text(" agents; ")
      .TwoDecimals(seconds)
      .Text(" s of the cutscene's waits ended)")
      .Say();
  LogAgents("skipped");
  ResetSkipRecord();
}

void LogAgents(const char* label) {
  const CutsceneSkipState& s = SkipState();
  SkipLine line(g_agents_line);
  line.Text("[qr.cutscene] ").Text(label).Text(", ").Decimal(s.agent_count).Text(" agents:");
  for (u32 i = 0; i < s.agent_count && line.size() >= 1 && line.size() <= 2045; ++i) {
    line.Text(" ");
    AppendAgentName(line, s.agents[i]);
  }
  line.Say();
}

namespace {
constexpr u32 kNodeAnimator = 36;    // of the animation node (class 3): its OgiAnimator
constexpr u32 kPlayerBlendAllowance = 1u << 4;  // a queued player's blend may overlap the last

u32 WordAt(u32 address) { return address != 0 ? *GuestPointer<u32>(address) : 0; }
s32 Min(s32 a, s32 b) { return a < b ? a : b; }
s32 Max(s32 a, s32 b) { return a > b ? a : b; }
}  // namespace

s32 AnimationLeft(InstanceContext* context, s32 t) {
  GameNode* node = context != nullptr ? GetGameNode_(&context->nodes, 3) : nullptr;
  const u32 animator = node != nullptr ? WordAt(GuestAddress(node) + kNodeAnimator) : 0;
  if (animator == 0) return 0;
  const s32 left =
      FloatToInt(GetAnimationProgress(animator, kAnimatorBaseSlot) * qr::guest::TicksToTime()) + 1;
  const auto* root = GuestPointer<const JointNode>(GuestPointer<const OgiAnimator>(animator)->root);
  const auto* list = GuestPointer<const JointAnimationList>(root != nullptr ? root->animations : 0);
  const auto* p = GuestPointer<const AnimationPlayer>(list != nullptr ? list->joints : 0);
  if (p == nullptr || p->next == 0 || (p->flags & kPlayerLoops) != 0) return left;
  s32 h = p->length - p->elapsed;
  s32 f = 0;
  for (p = GuestPointer<const AnimationPlayer>(p->next); p != nullptr;
       p = GuestPointer<const AnimationPlayer>(p->next)) {
    s32 allowance = 0;
    if ((p->flags & kPlayerBlendAllowance) != 0) {
      allowance = p->blend_ticks + ((p->flags & kPlayerStarted) != 0 ? p->blend_start - t : 0);
    }
    f = Max(f, Min(allowance, h));
    h = p->length - p->elapsed;
    if ((p->flags & kPlayerLoops) != 0) return left;
  }
  return Min(Max(f, h) + 1, left);
}

bool NearWaitPasses(const NearWait* wait) {
  auto* first = GuestPointer<InstanceContext>(WordAt(wait->agent_node));
  auto* second = GuestPointer<InstanceContext>(wait->target);
  const u8* condition = GuestPointer<const u8>(wait->condition);
  if (first == nullptr || second == nullptr || condition == nullptr) return false;
  if (first->place == nullptr || second->place == nullptr) return false;
  SyncPlacePosition(first->place);
  SyncPlacePosition(second->place);
  const Vector4& a = first->place->position;
  const Vector4& b = second->place->position;
  const f32 dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const f32 d = dx * dx + dy * dy + dz * dz;
  const f32 threshold = *reinterpret_cast<const f32*>(condition + 8);
  return (condition[2] & 1u) != 0 ? threshold > d : threshold < d;
}

namespace {
constexpr u32 kGatheredClasses = 0x984Au;   // node classes 1, 3, 6, 11, 12 and 15
constexpr u32 kAgentLeader = 1648;  // of an agent's controller list (byte +0 = 1): its leader
constexpr u32 kAgentNodeMoves = 1u << 3;    // of the agent node's flags
constexpr u32 kBodyAsleep = 1u << 3;        // of a physics body's byte +24
constexpr u32 kContextHidden = 1u;          // of a context's flags

bool IsAgentNode(const GameNode* node) {
  return node != nullptr && node->table == qr::guest::kInstanceNodeType0Methods;
}

// Whether the skip's sub-frame takes the node of class `k`.
bool Taken(GameNode* node, u32 k) {
  if (node->owner != nullptr && IsSkipAgent(GuestAddress(node->owner))) return true;
  if (k != 1 || !IsAgentNode(node)) return false;
  const u32 list = reinterpret_cast<const InstanceNodeType0*>(node)->controller_list;
  return list != 0 && *GuestPointer<u8>(list) == 1 && IsSkipAgent(WordAt(list + kAgentLeader));
}

// Whether the taken node's instance moves under the skip: its agent node moves, and its body (if
// any) is an awake agent's while every moving body is one.
bool Kept(GameNode* node) {
  InstanceContext* c = node->owner;
  GameNode* agent = c != nullptr ? GetGameNode_(&c->nodes, 1) : nullptr;
  if (!IsAgentNode(agent) || c->chunk == nullptr) return false;
  const auto* a = reinterpret_cast<const InstanceNodeType0*>(agent);
  if ((a->prototype.flags & kAgentNodeMoves) == 0) return false;
  if (a->rigid_body == nullptr) return true;
  const u32 body = WordAt(GuestAddress(a->rigid_body) + 212);
  return SkipState().bodies_are_agents != 0 && body != 0 &&
         (*GuestPointer<u8>(body + 24) & kBodyAsleep) == 0 && (c->flags & kContextHidden) == 0;
}
}  // namespace

void GatherChunkNodes(ChunkData* chunk) {
  if (chunk == nullptr || (chunk->flags & kChunkStateMask) != kChunkShown << kChunkStateShift ||
      chunk->node_lists == nullptr)
    return;
  ChunkNodeTable& table = SkipChunkNodes();
  const u32 kinds = qr::guest::NodeClassOrderLength();
  for (u32 i = 0; i < kinds && i < 24 && table.count < kSkipGatheredMax; ++i) {
    const u32 k = qr::guest::NodeClassOrder()[i];
    if (k >= kNodeClassCount || ((kGatheredClasses >> k) & 1u) == 0 ||
        ((chunk->update_mask >> k) & 1u) == 0)
      continue;
    const u32 before = table.count;
    for (GameNode* n = chunk->node_lists->classes[k];
         n != nullptr && table.count < kSkipGatheredMax; n = n->next) {
      if (Taken(n, k) && Kept(n)) table.entries[table.count++] = {GuestAddress(n), k, 0, {}};
    }
    if (table.count > before) table.entries[table.count - 1].last = 1;
  }
}
