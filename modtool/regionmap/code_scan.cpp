/*
 * Makes one forward pass over the text words, pairing the upper halves that LUI puts in registers
 * with the low halves later instructions add. CodeWords supplies the vector both other functions
 * take, so index i stands for text_start + 4i throughout. CodeScan must run before CallSites,
 * which looks up its refs by that same index.
 */
#include "modtool/regionmap/code_scan.h"

#include "engine/base/bytes.h"

namespace orvo::app {
namespace {

constexpr uint32_t kImmediateCleared = 0xFFFF0000u;
constexpr uint32_t kTargetCleared = 0xFC000000u;
constexpr uint32_t kRegisterReach = 64;  // words a LUI value stays usable
constexpr uint32_t kCallLookBack = 32;
constexpr uint32_t kGp = 28;

uint32_t Op(uint32_t w) { return w >> 26; }
uint32_t Rs(uint32_t w) { return (w >> 21) & 31; }
uint32_t Rt(uint32_t w) { return (w >> 16) & 31; }
uint32_t Rd(uint32_t w) { return (w >> 11) & 31; }

bool IsBranch(uint32_t w) {
  const uint32_t op = Op(w);
  return op == 1 || (op >= 4 && op <= 7) || (op >= 20 && op <= 23) || ((op == 17 || op == 18) && Rs(w) == 8);
}

// Loads, stores, ADDI/ADDIU and the like: an address from a base register and an offset.
bool IsBaseOffset(uint32_t op) {
  switch (op) {
    case 8: case 9: case 24: case 25: case 26: case 27: case 30: case 32: case 33: case 34:
    case 35: case 36: case 37: case 38: case 39: case 49: case 54: case 55: case 31: case 40:
    case 41: case 42: case 43: case 44: case 45: case 46: case 57: case 62: case 63: case 51:
      return true;
    default:
      return false;
  }
}

// The immediate forms and loads that write rt (LUI among them when `lui` is set).
bool WritesRt(uint32_t op, bool lui) {
  // CodeScan passes false because its own LUI branch has already taken opcode 15; CallSites passes
  // true so that a LUI counts as setting an argument register.
  return (op >= 8 && op <= 14) || (lui && op == 15) || (op >= 24 && op <= 27) || op == 30 ||
         (op >= 32 && op <= 39) || op == 55;
}
bool WritesRd(uint32_t op) { return op == 0 || op == 28; }

bool IsCall(uint32_t w) { return Op(w) == 3 || (w & 0xFC00003Fu) == 9; }

struct Register {
  int64_t value = -1;  // negative: nothing known
  uint32_t origin = 0;  // word that set it
};

}  // namespace

std::vector<uint32_t> CodeWords(const Elf& elf) {
  if (elf.text_start >= elf.text_end) return {};
  const std::vector<uint8_t> text = ReadRange(elf, elf.text_start, elf.text_end - elf.text_start);
  std::vector<uint32_t> words(text.size() / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = orvo::bytes::Load32(&text[4 * i]);
  return words;
}

void CodeScan(const Elf& elf, const std::vector<uint32_t>& words, std::vector<uint32_t>* refs,
              std::vector<uint64_t>* masked) {
  refs->assign(words.size(), kNoAddress);
  masked->assign(words.begin(), words.end());
  Register regs[32];
  bool after_call = false;
  for (uint32_t i = 0; i < words.size(); ++i) {
    const uint32_t w = words[i];
    const uint32_t op = Op(w);
    const uint32_t simm = uint32_t(int32_t(int16_t(w & 0xFFFF)));
    const uint32_t zimm = w & 0xFFFF;
    if (op == 2 || op == 3) {
      (*masked)[i] = w & kTargetCleared;
    } else if (IsBranch(w)) {
      (*masked)[i] = w & kImmediateCleared;
    } else if (op == 15) {
      regs[Rt(w)] = {int64_t(zimm << 16), i};
      (*masked)[i] = w & kImmediateCleared;
    } else {
      const uint32_t rs = Rs(w);
      // Register 0 is left out because it reads as zero even when a LUI names it. A LUI at word 10
      // serves up to and including word 74.
      const bool held = rs != 0 && regs[rs].value >= 0 && i - regs[rs].origin <= kRegisterReach;
      bool has = false;
      uint32_t address = 0;
      if (IsBaseOffset(op)) {
        if (rs == kGp && elf.gp != 0) {
          has = true;
          address = elf.gp + simm;
        } else if (held) {
          has = true;
          // The offset is signed and the sum wraps: LUI 0x0030 with offset 0x8010 gives
          // 0x002F8010, while the ORI below zero-extends and gives 0x00308010.
          address = uint32_t(regs[rs].value) + simm;
        }
      } else if (op == 13 && rs != kGp && held) {
        has = true;
        address = uint32_t(regs[rs].value) | zimm;
      }
      // load_end itself passes, so a pointer one past the end counts. An address below data_start
      // is masked but gets no ref.
      if (has && elf.load_start <= address && address <= elf.load_end) {
        (*masked)[i] = w & kImmediateCleared;
        if (elf.data_start <= address) (*refs)[i] = address;
      }
      // Forgetting comes after the address is built, so ADDIU a0, a0, low still reads the LUI
      // value it overwrites.
      if (WritesRt(op, false) && Rt(w) != 0) regs[Rt(w)] = Register{};
      if (WritesRd(op) && Rd(w) != 0) regs[Rd(w)] = Register{};
    }
    // The flag was set by the previous word, so a delay slot still uses the known registers before
    // they are dropped.
    if (after_call)
      for (Register& r : regs) r = Register{};
    after_call = IsCall(w);
  }
}

CallSiteTable CallSites(const Elf& elf, const std::vector<uint32_t>& words,
                        const std::vector<uint32_t>& refs) {
  CallSiteTable table;
  std::vector<uint32_t> candidates;
  for (uint32_t j = 0; j < words.size(); ++j) {
    const uint32_t jal = words[j];
    if (Op(jal) != 3) continue;
    candidates.clear();
    // The delay slot runs before the callee does, so its write is the latest and is tried first;
    // the others follow from nearest to farthest.
    if (j + 1 < words.size()) candidates.push_back(j + 1);
    for (uint32_t back = 1; back <= kCallLookBack && back <= j; ++back) {
      const uint32_t w = words[j - back];
      if (Op(w) == 3 || (w & 0xFC00003Eu) == 8) break;
      candidates.push_back(j - back);
    }
    CallSite site;
    site.site = elf.text_start + 4 * j;
    bool decided[8] = {};
    for (const uint32_t c : candidates) {
      const uint32_t w = words[c];
      const uint32_t op = Op(w);
      uint32_t reg = 32;
      if (WritesRt(op, true)) reg = Rt(w);
      else if (WritesRd(op)) reg = Rd(w);
      // The nearest write settles a register even when it has no ref, so an older address is not
      // reported in its place. The value 32 means no write and fails the range test before it
      // could index decided.
      if (reg < 4 || reg > 7 || decided[reg]) continue;
      decided[reg] = true;
      if (refs[c] != kNoAddress) site.args[reg] = refs[c];
    }
    // The target field counts words within the 256 MB region of the JAL: 0x0C080010 at 0x00200000
    // calls 0x00200040.
    const uint32_t callee = (site.site & 0xF0000000u) | ((jal & 0x03FFFFFFu) << 2);
    table[callee].push_back(std::move(site));
  }
  return table;
}

}  // namespace orvo::app
