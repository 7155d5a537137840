// The flow's hooks into the cutscene skip: who the skip drives, its stall and its end with the
// summary lines. Agent names come from disc data: they are copied within the line's bytes only.
#include "game/flow/cutscene_skip_hooks.h"

#include "game/agents/instance_node.h"
#include "game/animation/cutscene_skip_state.h"
#include "game/core/game_string.h"
#include "game/guest_map.h"
#include "game/instances/game_node.h"
#include "game/instances/instance_context.h"
#include "game/objects/game_object.h"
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
  const u32 object = node != nullptr ? reinterpret_cast<InstanceNodePrototype*>(node)->game_object : 0;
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

bool CutsceneEndsWaits(GameNode* node) { return SkipState().waits_closed == 0 && DrivenBySkip(node); }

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
