/*
 * Times a run of the game and keeps a ring of practice states, all in one State object that the
 * registered mod record owns. The registry's hooks drive it: OnFrame starts runs, counts played
 * boundaries and reads the keys, OnLevel records splits, and OnCardSave notes card saves. The
 * getters and the timer on screen are not handed that object but look it up through the registry,
 * so without the mod they see an idle run. The registry calls the level hooks before the frame
 * hook, so a split is taken before its own boundary is counted as played.
 */
#include "hle/mods/speedrun.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "engine/base/notice.h"
#include "engine/base/escape.h"
#include "engine/platform/host.h"
#include "hle/app/services.h"
#include "hle/app/settings.h"
#include "hle/clock/clock.h"
#include "hle/input/input.h"
#include "hle/mods/builtins.h"
#include "hle/mods/registry.h"
#include "hle/padlog/padlog.h"
#include "hle/savestate/savestate.h"
#include "hle/texts/texts.h"

namespace qr::speedrun {
namespace {

constexpr uint32_t kNewGame = 10;

// Not copyable, because the destructor gives back the text provider and a second copy would give
// it back twice. A provider of -1 means that none is registered.
struct State {
  bool on = false;
  bool running = false;
  uint64_t start_ns = 0;
  uint64_t start_boundary = 0;
  uint64_t in_play = 0;
  std::vector<Split> splits;
  uint32_t previous_state = 0;
  uint32_t next = 0, saved = 0, last = 0;
  bool f9 = false, f10 = false, f11 = false, f12 = false;
  int32_t provider = -1;

  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (provider != -1) texts::Unregister(provider);
  }
};

// The registered mod's state; with no speedrun mod registered, an idle one.
const State& Current() {
  static const State idle;
  // The cast from void holds only while the mod with this id keeps a State in its record.
  const mods::Mod* mod = mods::Find("speedrun");
  return mod != nullptr && mod->state != nullptr ? *static_cast<const State*>(mod->state.get()) : idle;
}

uint64_t NowNs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

double Rate() {
  const uint32_t hz = GetSettings().hz;
  // A rate of 0 in the settings counts as 60, so the times never divide by zero.
  return hz == 0 ? 60.0 : double(hz);
}

uint64_t BoundaryNow() { return Services::Get().clock().boundary_count(); }

// A key's press: held now and not at the previous boundary.
bool Pressed(const char* key, bool& previous) {
  const bool held = input::KeyHeld(key);
  const bool pressed = held && !previous;
  previous = held;
  return pressed;
}

// Also replaces a run already under way, dropping its splits. Both start marks are taken because
// RealTime picks the clock or the boundary count by the settings.
void StartRun(State& g, uint64_t b, const char* why) {
  g.running = true;
  g.start_ns = NowNs();
  g.start_boundary = b;
  g.in_play = 0;
  g.splits.clear();
  padlog::Note("speedrun run-start boundary=" + std::to_string(b) + " why=" + why);
  orvo::notice::Textf("[quillrun] speedrun: run started @%llu (%s)\n", (unsigned long long)b, why);
}

void ResetRun(State& g, uint64_t b) {
  g.running = false;
  // InGameTime does not ask whether a run is going, so the count itself must go back to 0 here.
  // The practice ring is left as it is.
  g.in_play = 0;
  g.splits.clear();
  padlog::Note("speedrun reset boundary=" + std::to_string(b));
  orvo::notice::Textf("[quillrun] speedrun: reset to run start @%llu (the run starts again at NEW GAME or the next level "
               "entered)\n",
               (unsigned long long)b);
}

void Provide(std::vector<texts::Line>* lines) {
  texts::Line line;
  line.x = 0.5f;
  line.y = 0.05f;
  line.scale = 0.5f;
  line.colour[0] = line.colour[1] = line.colour[2] = 192;
  line.colour[3] = 128;
  line.flags = 3;
  line.text = TimeText(RealTime());
  lines->push_back(line);
}

void OnSwitch(State& g, bool on) {
  g.on = on;
  if (!on) {
    // Switching off removes only the timer text; the run, its splits and the ring keep their
    // values.
    if (g.provider != -1) texts::Unregister(g.provider);
    g.provider = -1;
    return;
  }
  if (g.provider == -1) g.provider = texts::Register("speedrun", Provide);
  orvo::notice::Textf("[quillrun] speedrun: on -- %s saves a practice state (ring of %u), %s loads the newest, %s the one "
               "before, %s resets to run start; splits into the pad log\n",
               "F9", kRing, "F10", "F11", "F12");
}

void LoadSlot(State& g, uint32_t slot, uint64_t b) {
  // Remembering the slot lets repeated F11 presses walk back: with a full ring and next = 3, F10
  // loads slot 2, then F11 loads 1, 0 and 7.
  g.last = slot;
  const std::string path = PracticePath(slot);
  savestate::RequestLoad(path);
  padlog::Note("speedrun practice-load slot=" + std::to_string(slot) + " boundary=" + std::to_string(b));
  orvo::notice::Textf("[quillrun] speedrun: practice state <- slot %u (%s) @%llu\n", slot, path.c_str(),
               (unsigned long long)b);
}

void OnFrame(State& g, const mods::FrameContext& context) {
  const uint64_t b = context.boundary;
  // Only the change into the state starts a run, so staying in it for many boundaries starts one,
  // and a reset made while still in it does not start another.
  if (context.state == kNewGame && g.previous_state != kNewGame) StartRun(g, b, "new-game");
  g.previous_state = context.state;
  if (g.running && context.playing) ++g.in_play;
  if (Pressed("F9", g.f9)) {
    // The folder must exist by the time the savestate runner writes the file, which happens at its
    // checkpoint and not in this call.
    orvo::host::MakeDirectories(PracticeFolder());
    const std::string path = PracticePath(g.next);
    savestate::RequestSave(path);
    padlog::Note("speedrun practice-save slot=" + std::to_string(g.next) + " boundary=" + std::to_string(b));
    orvo::notice::Textf("[quillrun] speedrun: practice state -> slot %u (%s) @%llu\n", g.next, path.c_str(),
                 (unsigned long long)b);
    // The ring wraps onto its oldest slot: nine saves fill slots 0 to 7 and then 0 again, leaving
    // last = 0, next = 1 and saved = 8.
    g.last = g.next;
    g.next = (g.next + 1) % kRing;
    if (g.saved < kRing) ++g.saved;
  }
  const bool f10 = Pressed("F10", g.f10);
  // F11 is not looked at in a boundary in which F10 was just pressed.
  const bool f11 = !f10 && Pressed("F11", g.f11);
  if (f10 || f11) {
    if (g.saved == 0) {
      orvo::notice::Textf("[quillrun] speedrun: no practice state saved yet (%s saves one)\n", "F9");
    } else {
      // The newest while F10 is held (g.f10 is its state now), else the one before the last.
      LoadSlot(g, g.f10 ? (g.next + kRing - 1) % kRing : (g.last + kRing - 1) % kRing, b);
    }
  }
  if (Pressed("F12", g.f12)) ResetRun(g, b);
}

void OnLevel(State& g, const mods::FrameContext& context, const std::string& area, const char* kind) {
  // In these states an area change neither starts a run nor makes a split. State 0, which stands
  // for an unreadable state, is among them.
  if (context.state <= 8 || context.state == 19 || context.state == 20) return;
  if (!g.running) {
    // Leaving an area never starts a run; only entering one does.
    if (std::string(kind) != "enter") return;
    StartRun(g, context.boundary, "level-entered");
  }
  // Built after StartRun, so the entry that starts a run is also its first split, with an in-game
  // time of 0. The split keeps the area name unescaped; only the logged copy is escaped.
  Split split{context.boundary, RealTime(), InGameTime(), kind, area};
  g.splits.push_back(split);
  // The area's name comes from the disc: no control byte reaches the log or the terminal.
  const std::string shown = orvo::text::EscapeControls(area);
  char text[2048];
  std::snprintf(text, sizeof text, "split %s %s rta=%.3f igt=%.3f boundary=%llu n=%zu", kind, shown.c_str(),
                split.real, split.in_game, (unsigned long long)split.boundary, g.splits.size());
  padlog::Note(text);
  orvo::notice::Textf("[quillrun] speedrun: %s\n", text);
}

void OnCardSave(State& g, const std::string& folder, const std::string& file) {
  if (!g.running) return;
  padlog::Note("speedrun card-save " + orvo::text::EscapeControls(folder + "/" + file) + " rta=" + TimeText(RealTime()) +
               " igt=" + TimeText(InGameTime()));
}

}  // namespace

std::string TimeText(double seconds) {
  // Written as a negated comparison so that NaN also becomes 0.
  if (!(seconds > 0)) seconds = 0;
  // Hundredths truncated, but a time of whole boundaries (69 / 60 s) is never a binary hair
  // below its hundredth: 1.15 s shows 00:01.15, not 00:01.14.
  const unsigned long long total = (unsigned long long)std::floor(seconds * 100 + 1e-6);
  // For 3725.5 s the total is 372550 hundredths, so s is 3725 and the text is 62:05.50.
  const unsigned long long s = total / 100;
  const unsigned hundredths = unsigned(total % 100);
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu.%02u", s / 60, s % 60, hundredths);
  return text;
}

double RealTime() {
  const State& run = Current();
  if (!run.running) return 0;
  // Counting boundaries makes the time independent of how fast the host runs: 90 boundaries at a
  // rate of 60 are 1.5 s.
  if (GetSettings().deterministic) return double(BoundaryNow() - run.start_boundary) / Rate();
  return double(NowNs() - run.start_ns) / 1e9;
}

double InGameTime() { return double(Current().in_play) / Rate(); }

bool Running() { return Current().running; }
const std::vector<Split>& Splits() { return Current().splits; }
uint32_t NextSlot() { return Current().next; }
uint32_t SavedStates() { return Current().saved; }
uint32_t LastSlot() { return Current().last; }

std::string PracticeFolder() {
  const std::string& cards = GetSettings().mc_dir;
  // Cuts off the last path component with either separator: "data/cards" gives "data/practice",
  // and a bare "cards" gives "./practice".
  const size_t cut = cards.find_last_of("/\\");
  return (cut == std::string::npos ? std::string(".") : cards.substr(0, cut)) + "/practice";
}

std::string PracticePath(uint32_t slot) { return PracticeFolder() + "/speedrun_slot" + std::to_string(slot) + ".qrs"; }

}  // namespace qr::speedrun

namespace qr::mods {

void RegisterSpeedrun() {
  Mod mod;
  mod.id = "speedrun";
  mod.name = "speedrun mode";
  mod.version = "1.0.0";
  mod.has_switch = true;
  // Every hook works on the run the mod record holds; it goes when the mod is forgotten.
  const auto run = std::make_shared<speedrun::State>();
  // The hooks hold a plain pointer, valid only while a mod record still holds the shared one in
  // its state field.
  speedrun::State* r = run.get();
  mod.state = run;
  mod.on_switch = [r](bool on) { speedrun::OnSwitch(*r, on); };
  mod.frame = [r](const FrameContext& c) { speedrun::OnFrame(*r, c); };
  mod.level_enter = [r](const FrameContext& c, const std::string& area) { speedrun::OnLevel(*r, c, area, "enter"); };
  mod.level_exit = [r](const FrameContext& c, const std::string& area) { speedrun::OnLevel(*r, c, area, "exit"); };
  mod.save = [r](const std::string& folder, const std::string& file) { speedrun::OnCardSave(*r, folder, file); };
  mod.page = "speedrun";
  mod.page_rows = [] { return 1u; };
  mod.row_label = [](uint32_t row) { return row == 0 ? std::string("reset to run start") : std::string(); };
  mod.row_chosen = [r](uint32_t row, WarpTarget*) {
    // A page row gets no frame context, so the boundary is read from the clock.
    if (row == 0) speedrun::ResetRun(*r, speedrun::BoundaryNow());
    return Action::kNone;
  };
  Register(mod);
}

}  // namespace qr::mods
