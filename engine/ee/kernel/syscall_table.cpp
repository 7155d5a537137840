/*
 * Decodes guest system calls and carries them out on the caller's registers. Dispatch reduces the
 * number to a table index and tries, in this order, a vector the guest installed, the reserved
 * numbers and BuiltIn; what BuiltIn declines is only counted. BuiltIn either works on the table's
 * own state or passes ranges of numbers to Threads, Semas and EventFlagsCall, which turn registers
 * and parameter blocks into calls on the kernel singletons. SetSysCall fills the vectors that
 * Dispatch reads, so it changes what later calls do. Custom vectors and alarm handlers both enter
 * guest code through CallGuest.
 */
#include "engine/ee/kernel/syscall_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/ee/kernel/alarms.h"
#include "engine/ee/kernel/boot_env.h"
#include "engine/ee/kernel/event_flags.h"
#include "engine/ee/kernel/guest_libc.h"
#include "engine/ee/kernel/kernl_boot.h"
#include "engine/ee/kernel/recomp_abi.h"
#include "engine/ee/kernel/ringlog.h"
#include "engine/ee/kernel/semaphores.h"
#include "engine/ee/kernel/thread_manager.h"

namespace orvo::ee {
namespace {

using S = EmotionEngineState;

struct Label {
  int32_t number;
  const char* name;
};

// Serves only to name calls for the observer and NotImplemented. A row does not mean the call is
// carried out: 59 and 125 have names, yet BuiltIn returns false for them.
constexpr Label kLabels[] = {
    {0, "RFU000_FullReset"}, {1, "ResetEE"}, {2, "SetGsCrt"}, {4, "Exit"}, {6, "LoadPS2Exe"},
    {7, "ExecPS2"}, {10, "AddSbusIntcHandler"}, {11, "RemoveSbusIntcHandler"}, {12, "Interrupt2Iop"},
    {13, "SetVTLBRefillHandler"}, {14, "SetVCommonHandler"}, {15, "SetVInterruptHandler"},
    {16, "AddIntcHandler"}, {17, "RemoveIntcHandler"}, {18, "AddDmacHandler"}, {19, "RemoveDmacHandler"},
    {20, "_EnableIntc"}, {21, "_DisableIntc"}, {22, "_EnableDmac"}, {23, "_DisableDmac"},
    {24, "_SetAlarm"}, {25, "_ReleaseAlarm"}, {26, "_iEnableIntc"}, {27, "_iDisableIntc"},
    {28, "_iEnableDmac"}, {29, "_iDisableDmac"}, {30, "_iSetAlarm"}, {31, "_iReleaseAlarm"},
    {32, "CreateThread"}, {33, "DeleteThread"}, {34, "StartThread"}, {35, "ExitThread"},
    {36, "ExitDeleteThread"}, {37, "TerminateThread"}, {38, "iTerminateThread"},
    {39, "DisableDispatchThread"}, {40, "EnableDispatchThread"}, {41, "ChangeThreadPriority"},
    {42, "iChangeThreadPriority"}, {43, "RotateThreadReadyQueue"}, {44, "iRotateThreadReadyQueue"},
    {45, "ReleaseWaitThread"}, {46, "iReleaseWaitThread"}, {47, "GetThreadId"}, {48, "ReferThreadStatus"},
    {49, "SetVSyncFlag"}, {50, "SleepThread"}, {51, "WakeupThread"}, {52, "iWakeupThread"},
    {53, "CancelWakeupThread"}, {54, "iCancelWakeupThread"}, {55, "SuspendThread"}, {56, "iSuspendThread"},
    {57, "ResumeThread"}, {58, "iResumeThread"}, {59, "JoinThread"}, {60, "InitMainThread"},
    {61, "InitHeap"}, {62, "EndOfHeap"}, {64, "CreateSema"}, {65, "DeleteSema"}, {66, "SignalSema"},
    {67, "iSignalSema"}, {68, "WaitSema"}, {69, "PollSema"}, {70, "iPollSema"}, {71, "ReferSemaStatus"},
    {72, "iReferSemaStatus"}, {74, "SetOsdConfigParam"}, {75, "GetOsdConfigParam"}, {76, "GetGsHParam"},
    {77, "GetGsVParam"}, {78, "SetGsHParam"}, {79, "SetGsVParam"}, {80, "CreateEventFlag"},
    {81, "DeleteEventFlag"}, {82, "SetEventFlag"}, {83, "iSetEventFlag"}, {84, "ClearEventFlag"},
    {85, "iClearEventFlag"}, {86, "WaitEventFlag"}, {87, "PollEventFlag"}, {88, "iPollEventFlag"},
    {89, "ReferEventFlagStatus"}, {90, "iReferEventFlagStatus"}, {92, "EnableIntcHandler"},
    {93, "DisableIntcHandler"}, {94, "EnableDmacHandler"}, {95, "DisableDmacHandler"}, {96, "KSeg0"},
    {97, "EnableCache"}, {98, "DisableCache"}, {99, "GetCop0"}, {100, "FlushCache"}, {102, "CpuConfig"},
    {103, "iGetCop0"}, {104, "iFlushCache"}, {106, "iCpuConfig"}, {107, "sceSifStopDma"},
    {108, "SetCPUTimerHandler"}, {109, "SetCPUTimer"}, {110, "ForceRead"}, {111, "ForceWrite"},
    {112, "GsGetIMR"}, {113, "GsPutIMR"}, {114, "SetPgifHandler"}, {115, "SetVSyncFlag"}, {116, "SetSysCall"},
    {117, "print"}, {118, "sceSifDmaStat"}, {119, "sceSifSetDma"}, {120, "sceSifSetDChain"},
    {121, "sceSifSetReg"}, {122, "sceSifGetReg"}, {123, "ExecOSD"}, {124, "Deci2Call"}, {125, "PSMode"},
    {126, "MachineType"}, {127, "GetMemorySize"},
};
// Indices 0 to 127 less the nine that Reserved lists make 119. This catches a lost or added row,
// but not a wrong number in one.
static_assert(std::size(kLabels) == 119, "one row per named call");

// SIF register indices 1 to 6.
constexpr uint32_t kSifRegisters[] = {0x1000F200, 0x1000F210, 0x1000F220, 0x1000F230, 0x1000F240, 0x1000F260};

// Depends on a0 to a3 having consecutive register numbers; i runs from 0 to 3. A fifth argument is
// read from t0 by name.
uint32_t A(const S& s, int i) { return s.Low(S::kA0 + i); }

// Without bound memory a parameter block reads as zeros, so CreateSema would then ask for a
// semaphore with maximum 0, which Semas raises to 1.
uint32_t ReadWord(uint32_t address) {
  FastMem* mem = RecompAbi::Memory();
  return mem != nullptr ? mem->Read32(address) : 0;
}

void WriteWord(uint32_t address, uint32_t value) {
  if (FastMem* mem = RecompAbi::Memory()) mem->Write32(address, value);
}

// An address-like word: its bits 16 to 28 between 0x10000 and 0x1FF0000.
bool AddressLike(uint32_t word) {
  // The mask drops the top three bits, so segment aliases of one address compare alike: 0x80100000
  // becomes 0x100000 and passes. A small number such as 0x400 becomes 0 and fails, and 0x2000000
  // is above the limit.
  const uint32_t bits = word & 0x1FFF0000u;
  return bits >= 0x10000 && bits <= 0x1FF0000;
}

}  // namespace

SyscallTable& SyscallTable::Instance() {
  static SyscallTable* const table = new SyscallTable;
  return *table;
}

// A call made with a negative number lands on the same index as the positive one: 0xFFFFFFBD is
// -67 and gives 67. The result stays within 0 to 255, which lets Dispatch index custom_syscalls_
// without a check.
uint32_t SyscallTable::Normalize(uint32_t number) {
  // In 64 bits, so the absolute value of 0x80000000 is 2^31 (index 0) instead of an overflow.
  return uint32_t(std::llabs(int64_t(int32_t(number)))) & 0xFF;
}

const char* SyscallTable::NameOf(int32_t number) {
  for (const Label& label : kLabels) {
    if (label.number == number) return label.name;
  }
  return nullptr;
}

// Has to stay the complement of kLabels below 128. Dispatch asks only after looking for a custom
// vector, so a guest can still install a handler on a reserved number.
bool SyscallTable::Reserved(uint32_t index) {
  switch (index) {
    case 3: case 5: case 8: case 9: case 63: case 73: case 91: case 101: case 105: return true;
    default: return index >= 128;
  }
}

void SyscallTable::CallGuest(uint32_t address, EmotionEngineState& state) {
  // Set before the hook is called, so both the hook and Trip see the target address in the
  // registers.
  state.pc = address;
  // A hook that is not set and a hook that returns false end the same way, in Trip.
  if (guest_call_ && guest_call_(address, state)) return;
  DynInterp::Trip(address, state);
}

void SyscallTable::RunGuest(uint32_t address, EmotionEngineState& state) { CallGuest(address, state); }

void SyscallTable::Dispatch(uint32_t number, EmotionEngineState& state) {
  const uint32_t index = Normalize(number);
  // Told before any choice is made, so it also sees custom and reserved calls. The name is null
  // for reserved indices, and an observer has to cope with that.
  if (dispatch_observer_) dispatch_observer_(int32_t(index), NameOf(int32_t(index)));
  // Zero means no vector, so a guest gets the built-in call back by installing address 0.
  if (custom_syscalls_[index] != 0) {
    CallGuest(custom_syscalls_[index], state);
    return;
  }
  if (Reserved(index)) {
    // A reserved call is counted and otherwise ignored; v0 keeps the value it had.
    reserved_calls_ += 1;
    last_reserved_ = int32_t(index);
    // The channel mask is tested first so that no record is put together while the channel is off.
    if ((ringlog::RingLog::g_mask[1].load(std::memory_order_relaxed) & ringlog::ChannelBit(ringlog::kEe)) != 0) {
      // The shift binds tighter than the or, so the index fills the low half of the word: index 73
      // gives 0x5C00000049.
      ringlog::RingLog::Record(ringlog::kEe, ringlog::kIndirectJump, uint64_t(0x5C) << 32 | index, state.pc, 1);
    }
    return;
  }
  if (!BuiltIn(index, state)) NotImplemented(NameOf(int32_t(index)));
}

// Only the default branch can return false, so a new call needs either its own case here or a
// place in one of the ranges at the end.
bool SyscallTable::BuiltIn(uint32_t index, EmotionEngineState& state) {
  switch (index) {
    case 2: SetGsCrt(state); break;
    case 4: ThreadManager::Instance().ExitThread();
    case 16: AddHandler(intc_handlers_, next_intc_id_, state, 14); break;
    case 17: RemoveHandler(intc_handlers_, state, 14); break;
    case 18: AddHandler(dmac_handlers_, next_dmac_id_, state, 15); break;
    case 19: RemoveHandler(dmac_handlers_, state, 15); break;
    case 20: ToggleMask(intc_mask_, state, true); break;
    case 21: ToggleMask(intc_mask_, state, false); break;
    case 22: ToggleMask(dmac_mask_, state, true); break;
    case 23: ToggleMask(dmac_mask_, state, false); break;
    case 24: case 30: SetAlarm(state); break;
    case 25: case 31: ReleaseAlarm(state); break;
    case 60:
      state.SetLow(S::kV0, KernlBoot::InitMainThread(A(state, 0), A(state, 1), int32_t(A(state, 2)), A(state, 3),
                                                     int32_t(state.Low(S::kT0)), state));
      break;
    case 61: state.SetLow(S::kV0, KernlBoot::InitHeap(A(state, 0), int32_t(A(state, 1)), state)); break;
    case 62: state.SetLow(S::kV0, KernlBoot::EndOfHeap()); break;
    // Accepted without storing anything: the guest gets 0, and GetOsdConfigParam keeps returning
    // its fixed words.
    case 74: state.SetSigned(S::kV0, 0); break;
    case 75: GetOsdConfigParam(state); break;
    case 92: SetHandlerActive(intc_handlers_, state, true); break;
    case 93: SetHandlerActive(intc_handlers_, state, false); break;
    case 94: SetHandlerActive(dmac_handlers_, state, true); break;
    case 95: SetHandlerActive(dmac_handlers_, state, false); break;
    // These two numbers do no work and report 0.
    case 100: case 107: state.SetSigned(S::kV0, 0); break;
    case 112: state.SetLo64(S::kV0, gs_imr_); break;
    // Leaves v0 alone, unlike most of the calls here.
    case 113: gs_imr_ = state.Lo64(S::kA0); break;
    case 116: SetSysCall(state); break;
    case 118: case 124: state.SetSigned(S::kV0, -1); break;
    case 119: SifSetDma(state); break;
    case 120: state.SetSigned(S::kV0, 1); break;
    case 121: SifSetReg(state); break;
    case 122: SifGetReg(state); break;
    case 127: state.SetSigned(S::kV0, int32_t(kMemorySize)); break;
    default:
      // The ranges leave out 49, 59, 71, 72, 89 and 90, which therefore count as not implemented.
      // Every number let through has a case in the method it goes to, so widening a range means
      // adding a case there too.
      if ((index >= 32 && index <= 48) || (index >= 50 && index <= 58)) {
        Threads(index, state);
      } else if (index >= 64 && index <= 70) {
        Semas(index, state);
      } else if (index >= 80 && index <= 88) {
        EventFlagsCall(index, state);
      } else {
        return false;
      }
  }
  return true;
}

// An empty callable turns a hook off. CallGuest then trips, SetAlarm takes the time as 0, and
// Dispatch and SifSetDma skip the call.
void SyscallTable::SetGuestCall(GuestCall call) { guest_call_ = std::move(call); }
void SyscallTable::SetTickClock(TickClock clock) { tick_clock_ = std::move(clock); }
void SyscallTable::SetDispatchObserver(DispatchObserver observer) { dispatch_observer_ = std::move(observer); }
void SyscallTable::SetSifDmaSink(DmaSink sink) { sif_dma_sink_ = std::move(sink); }
void SyscallTable::SetSifDmaDone(DmaDone done) { sif_dma_done_ = std::move(done); }

uint32_t SyscallTable::CustomSyscallAddress(int32_t index) const {
  // The cast makes a negative index huge, so one comparison rejects both ends: -1 becomes
  // 0xFFFFFFFF and gives 0.
  return uint32_t(index) <= 255 ? custom_syscalls_[uint32_t(index)] : 0;
}

// Only the counter changes. The guest finds its old v0, not an error code.
void SyscallTable::NotImplemented(const char*) { not_implemented_calls_ += 1; }

void SyscallTable::SetGsCrt(EmotionEngineState& state) {
  gs_crt_interlaced_ = A(state, 0) != 0;
  gs_crt_mode_ = int32_t(A(state, 1));
  gs_crt_field_ = A(state, 2) != 0;
  state.SetLow(S::kV0, 0);
}

void SyscallTable::AddHandler(HandlerList& list, int32_t& next_id, EmotionEngineState& state, int32_t highest_cause) {
  const int32_t cause = int32_t(A(state, 0));
  // Refused before next_id is touched, so a failed call uses up no id. A zero handler address is
  // refused like a cause out of range.
  if (cause < 0 || cause > highest_cause || A(state, 1) == 0) {
    state.SetSigned(S::kV0, -1);
    return;
  }
  KernelHandler entry;
  entry.id = next_id++;
  entry.cause = cause;
  entry.handler = A(state, 1);
  entry.gp = state.Low(S::kGp);
  entry.arg = A(state, 3);
  entry.stack_arg = ReadWord(state.Low(S::kSp) + 16);
  entry.enabled = true;
  const int32_t where = int32_t(A(state, 2));
  // The end is the place for a negative position and for a search that finds nothing. With entries
  // 1 (cause 2), 2 (cause 3) and 3 (cause 2), adding cause 3 at position 0 puts the new entry
  // before entry 2, while position 3 puts it before entry 3.
  auto position = list.end();
  if (where == 0) {
    position = std::find_if(list.begin(), list.end(), [&](const KernelHandler& h) { return h.cause == cause; });
  } else if (where > 0) {
    position = std::find_if(list.begin(), list.end(), [&](const KernelHandler& h) { return h.id == where; });
  }
  list.insert(position, entry);
  state.SetSigned(S::kV0, entry.id);
}

void SyscallTable::RemoveHandler(HandlerList& list, EmotionEngineState& state, int32_t highest_cause) {
  const int32_t cause = int32_t(A(state, 0));
  const int32_t id = int32_t(A(state, 1));
  auto it = list.end();
  // For a cause out of range the iterator stays at the end, so it shares the failure path with an
  // unknown id. Both id and cause must match the entry.
  if (cause >= 0 && cause <= highest_cause) {
    it = std::find_if(list.begin(), list.end(), [&](const KernelHandler& h) { return h.id == id && h.cause == cause; });
  }
  if (it == list.end()) {
    state.SetSigned(S::kV0, -1);
    return;
  }
  list.erase(it);
  state.SetSigned(S::kV0, 0);
}

// Finds the entry by id alone and reports success as 1, where RemoveHandler reports 0.
void SyscallTable::SetHandlerActive(HandlerList& list, EmotionEngineState& state, bool active) {
  const int32_t id = int32_t(A(state, 0));
  auto it = std::find_if(list.begin(), list.end(), [&](const KernelHandler& h) { return h.id == id; });
  if (it == list.end()) {
    state.SetSigned(S::kV0, -1);
    return;
  }
  it->enabled = active;
  state.SetSigned(S::kV0, 1);
}

void SyscallTable::ToggleMask(uint32_t& mask, EmotionEngineState& state, bool enable) {
  const uint32_t bit = A(state, 0);
  // Besides refusing the number, this keeps the shifts below within the width of the mask.
  if (bit > 15) {
    state.SetSigned(S::kV0, 0);
    return;
  }
  const uint32_t before = mask;
  mask = enable ? mask | (1u << bit) : mask & ~(1u << bit);
  // Tells whether the bit changed, not whether it is set. With mask 0x4, enabling bit 2 returns 0,
  // and enabling bit 3 makes the mask 0xC and returns 1.
  state.SetSigned(S::kV0, mask != before ? 1 : 0);
}

void SyscallTable::InstallIntcHandlers(const HandlerList& handlers, int32_t next_id) {
  // A caller may pass intc_handlers() straight back to change only the next id; the copy is then
  // skipped. next_id should be above the ids in the list, because AddHandler hands it out without
  // looking for duplicates.
  if (&handlers != &intc_handlers_) intc_handlers_ = handlers;
  next_intc_id_ = next_id;
}

void SyscallTable::SetAlarm(EmotionEngineState& state) {
  const uint32_t ticks = A(state, 0);
  const uint32_t handler = A(state, 1);
  const uint32_t arg = A(state, 2);
  const uint64_t now = tick_clock_ ? tick_clock_() : 0;
  // The callable keeps the handler address but not the caller's registers, since RunAlarm picks
  // the register state when the alarm fires. Capturing this is fine because the table is never
  // destroyed.
  const int32_t id = Alarms::Instance().SetAlarm(
      now, ticks, [this, handler](int32_t id, uint32_t t, uint32_t a) { RunAlarm(handler, id, t, a); }, arg);
  state.SetSigned(S::kV0, id);
}

void SyscallTable::RunAlarm(uint32_t handler, int32_t id, uint32_t ticks, uint32_t arg) {
  // The guest thread the firing host thread runs, if any, takes the handler on its own registers.
  const ThreadRef record = ThreadManager::Instance().Current();
  // With no guest thread on the firing host thread the handler call is dropped, not put off.
  if (!record) return;
  EmotionEngineState* context = nullptr;
  {
    // The lock covers only the copy of the pointer, so the guest handler does not run with the
    // record locked.
    std::lock_guard<std::mutex> lock(record->lock);
    context = record->context;
  }
  if (context == nullptr) return;
  context->SetSigned(S::kA0, id);
  context->SetLow(S::kA1, ticks);
  context->SetLow(S::kA2, arg);
  CallGuest(handler, *context);
}

void SyscallTable::ReleaseAlarm(EmotionEngineState& state) {
  state.SetSigned(S::kV0, Alarms::Instance().ReleaseAlarm(int32_t(A(state, 0))));
}

void SyscallTable::Threads(uint32_t number, EmotionEngineState& state) {
  ThreadManager& threads = ThreadManager::Instance();
  const int32_t a0 = int32_t(A(state, 0));
  int32_t result = 0;
  switch (number) {
    case 32: {
      if (a0 == 0) {
        result = -1;
        break;
      }
      uint32_t w[7];
      for (uint32_t i = 0; i < 7; ++i) w[i] = ReadWord(A(state, 0) + 4 * i);
      // Blocks laid out with gp and the priority exchanged are taken the right way round.
      const bool as_given = (AddressLike(w[4]) || w[4] == 0) && w[5] <= 1024;
      // Swaps only when the given order does not fit and the exchanged one does. With w[4] = 64
      // and w[5] = 0x150000, 64 is neither zero nor address-like, so the two change places. If
      // neither order fits, the words go on as read.
      if (!as_given && (AddressLike(w[5]) || w[5] == 0) && w[4] <= 1024) std::swap(w[4], w[5]);
      result = threads.CreateThread(ThreadParam{w[0], w[1], w[2], w[3], w[4], int32_t(w[5]), w[6]});
      break;
    }
    case 33: result = threads.DeleteThread(a0); break;
    case 34: result = threads.StartThread(a0, A(state, 1), state.Low(S::kSp), state.Low(S::kGp)); break;
    case 35: threads.ExitThread();
    case 36: threads.ExitDeleteThread();
    // A number whose name starts with i shares the call of its plain form, here and in Semas and
    // EventFlagsCall.
    case 37: case 38: result = threads.TerminateThread(a0); break;
    case 39: result = threads.DisableDispatchThread(); break;
    case 40: result = threads.EnableDispatchThread(); break;
    case 41: case 42: result = threads.ChangeThreadPriority(a0, int32_t(A(state, 1))); break;
    case 43: case 44: result = threads.RotateThreadReadyQueue(a0); break;
    case 45: case 46: result = threads.ReleaseWaitThread(a0); break;
    case 47: result = ThreadManager::CurrentTid(); break;
    case 48: {
      // Thread id 0 stands for the caller, and the id found this way is also the return value on
      // success.
      const int32_t tid = a0 != 0 ? a0 : ThreadManager::CurrentTid();
      ThreadStatus status;
      result = threads.ReferThreadStatus(tid, &status);
      // On an error the guest's block is not written, and the error code goes to v0.
      if (result < 0) break;
      const uint32_t words[12] = {uint32_t(status.status), status.entry, status.stack, status.stack_size,
                                  status.gp, uint32_t(status.init_priority), uint32_t(status.priority),
                                  status.attr, status.option, uint32_t(status.wait_type),
                                  uint32_t(status.wait_id), uint32_t(status.wakeup_count)};
      for (uint32_t i = 0; i < 12; ++i) WriteWord(A(state, 1) + 4 * i, words[i]);
      result = tid;
      break;
    }
    case 50: result = threads.SleepThread(); break;
    case 51: case 52: result = threads.WakeupThread(a0); break;
    case 53: case 54: result = threads.CancelWakeupThread(a0); break;
    case 55: case 56: result = threads.SuspendThread(a0); break;
    case 57: case 58: result = threads.ResumeThread(a0); break;
    // Returns without writing v0, so an unknown number leaves the registers as they were.
    default: return;
  }
  state.SetSigned(S::kV0, result);
}

void SyscallTable::Semas(uint32_t number, EmotionEngineState& state) {
  Semaphores& semas = Semaphores::Instance();
  const int32_t a0 = int32_t(A(state, 0));
  int32_t result = 0;
  switch (number) {
    case 64: {
      if (a0 == 0) {
        result = -1;
        break;
      }
      // The block holds attr, maximum, initial count and option at offsets 0, 4, 8 and 12, the
      // same order as the members of SemaParam.
      SemaParam param{ReadWord(A(state, 0)), int32_t(ReadWord(A(state, 0) + 4)), int32_t(ReadWord(A(state, 0) + 8)),
                      ReadWord(A(state, 0) + 12)};
      // Must come before the clamp, which is undefined when its upper bound is below its lower
      // one. A maximum of -1 with initial count 3 becomes 1 and 1.
      if (param.max_count <= 0) param.max_count = 1;
      param.init_count = std::clamp(param.init_count, 0, param.max_count);
      result = semas.Create(param);
      break;
    }
    case 65: result = semas.Delete(a0); break;
    case 66: case 67: result = semas.Signal(a0); break;
    // May block, and may unwind out of this method when the thread ends; v0 is not written in that
    // case.
    case 68: result = semas.Wait(a0); break;
    case 69: case 70: result = semas.Poll(a0); break;
    default: return;
  }
  state.SetSigned(S::kV0, result);
}

void SyscallTable::EventFlagsCall(uint32_t number, EmotionEngineState& state) {
  EventFlags& flags = EventFlags::Instance();
  const int32_t a0 = int32_t(A(state, 0));
  int32_t result = 0;
  uint32_t pattern = 0;
  switch (number) {
    case 80:
      result = a0 == 0 ? -1
                       : flags.Create(EventFlagParam{ReadWord(A(state, 0)), ReadWord(A(state, 0) + 4),
                                                     ReadWord(A(state, 0) + 8)});
      break;
    case 81: result = flags.Delete(a0); break;
    case 82: case 83: result = flags.Set(a0, A(state, 1)); break;
    case 84: case 85: result = flags.Clear(a0, A(state, 1)); break;
    case 86: result = flags.Wait(a0, A(state, 1), A(state, 2), &pattern); break;
    case 87: case 88: result = flags.Poll(a0, A(state, 1), A(state, 2), &pattern); break;
    default: return;
  }
  // Applies to the wait and poll numbers, 86 to 88, whatever their result. The pattern starts as
  // 0, so a failed call that does not set it stores 0. A zero a3 means the guest does not want it.
  if (number >= 86 && A(state, 3) != 0) WriteWord(A(state, 3), pattern);
  state.SetSigned(S::kV0, result);
}

void SyscallTable::GetOsdConfigParam(EmotionEngineState& state) {
  constexpr uint32_t kParams[8] = {0, 0, 1, 1, 0, 0, 0, 1};
  for (uint32_t i = 0; i < 8; ++i) WriteWord(A(state, 0) + 4 * i, kParams[i]);
  state.SetSigned(S::kV0, 0);
}

void SyscallTable::SetSysCall(EmotionEngineState& state) {
  const uint32_t index = A(state, 0);
  // The index is not normalized as a call number is: a larger value is ignored and not folded into
  // range.
  if (index > 255) return;
  custom_syscalls_[index] = A(state, 1);
  FastMem* mem = RecompAbi::Memory();
  if (mem == nullptr || mem->ram == nullptr) return;
  // Keeps the guest-visible copy in step: index 0x5A is written at 0x2E0 + 0x168 = 0x448. Dispatch
  // goes by custom_syscalls_, so the call takes effect even when there is no memory for the copy.
  if (uint8_t* p = mem->ram->Pointer(kCustomVectorBase + 4 * index, 4)) {
    const uint32_t value = A(state, 1);
    std::memcpy(p, &value, 4);
  }
}

void SyscallTable::SifSetDma(EmotionEngineState& state) {
  const uint32_t records = A(state, 0);
  // No more 16-byte records than guest memory holds: a count of 0x7FFFFFFF would hold the run
  // for many seconds and wrap the addresses round to the records already read.
  constexpr int32_t kMaxRecords = int32_t(MainMemory::kSize / 16);
  // The count is signed, so a negative one runs no records and the call returns 0.
  const int32_t count = std::min(int32_t(A(state, 1)), kMaxRecords);
  bool any_id = false;
  FastMem* mem = RecompAbi::Memory();
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t record = records + 16 * uint32_t(i);
    const uint32_t mode = ReadWord(record + 12);
    // Noted before the skip below, so a record that moves no data can still ask for an id.
    any_id = any_id || (mode & 4) != 0;
    // A byte count with no memory behind it: the record is skipped.
    if (mem == nullptr || !mem->Readable32(record + 8)) continue;
    const uint32_t bytes = ReadWord(record + 8);
    if (sif_dma_sink_ && bytes != 0) {
      sif_dma_sink_(ReadWord(record), ReadWord(record + 4), bytes);
      // Counts only bytes given to a sink; with no sink set the total stands still.
      sif_dma_bytes_ += bytes;
    }
  }
  // One id covers the whole call, however many records ask for one. The counter is raised before
  // use, so the first id is 1, and 0 tells the guest that none was asked for.
  if (any_id) {
    sif_dma_id_ += 1;
    state.SetLow(S::kV0, sif_dma_id_);
  } else {
    state.SetLow(S::kV0, 0);
  }
  // Comes after v0 is set, so the callback sees the result in the registers. It runs even when
  // there were no records.
  if (sif_dma_done_) sif_dma_done_(state);
}

void SyscallTable::SifSetReg(EmotionEngineState& state) {
  const int32_t index = int32_t(A(state, 0));
  const uint32_t value = A(state, 1);
  if (index >= 1 && index <= 6) {
    WriteWord(kSifRegisters[index - 1], value);
    if (index == 3 && (value & 0x30000) != 0) {
      // The table counts from 0, so entry 3 is register 4. Writing 0x10000 to register 3 also sets
      // that bit at 0x1000F230, and the bits already there stay.
      WriteWord(kSifRegisters[3], ReadWord(kSifRegisters[3]) | (value & 0x30000));
    }
    state.SetLow(S::kV0, value);
  } else if (index >= 0) {
    state.SetLow(S::kV0, 0);
  } else {
    // A negative index has its top bit set, and the rest selects a software register: 0x80000002
    // is entry 2. Beyond entry 2 nothing is stored, though v0 still returns the value.
    const uint32_t i = uint32_t(index) & 0x7FFFFFFF;
    if (i <= 2) sif_soft_regs_[i] = value;
    state.SetLow(S::kV0, value);
  }
}

void SyscallTable::SifGetReg(EmotionEngineState& state) {
  const int32_t index = int32_t(A(state, 0));
  uint32_t value = 0;
  if (index >= 1 && index <= 6) {
    value = ReadWord(kSifRegisters[index - 1]);
  } else if (index < 0 && (uint32_t(index) & 0x7FFFFFFF) <= 2) {
    value = sif_soft_regs_[uint32_t(index) & 0x7FFFFFFF];
  }
  state.SetLow(S::kV0, value);
}

void SyscallTable::HandleMtc0(EmotionEngineState& state, uint8_t reg, uint32_t value) {
  uint32_t* cop0 = state.cop0.data();
  switch (reg) {
    case S::kCompare:
      cop0[S::kCompare] = value;
      cop0[S::kCause] &= ~0x8000u;  // the timer interrupt is no longer pending
      break;
    // The two masks are complements, so each bit comes either from the new value or from the old
    // register. Writing 0xFFFFFFFF over 0 leaves 0xF0FF003F.
    case S::kStatus: cop0[S::kStatus] = (value & 0xF0FF003Fu) | (cop0[S::kStatus] & 0x0F00FFC0u); break;
    // Only bits 8 and 9 can be written. The other bits, including the timer bit that a Compare
    // write clears, keep their state.
    case S::kCause: cop0[S::kCause] = (cop0[S::kCause] & ~0x300u) | (value & 0x300u); break;
    default:
      // Register numbers from 32 up are dropped, because an 8-bit number could otherwise index far
      // past the register file.
      if (reg < 32) cop0[reg] = value;
      break;
  }
}

void SyscallTable::ResetForTest() {
  intc_handlers_.clear();
  dmac_handlers_.clear();
  // Ids start at 1, so a handler id is never 0, which AddHandler reads as a position and not as an
  // id.
  next_intc_id_ = next_dmac_id_ = 1;
  intc_mask_ = dmac_mask_ = 0;
  gs_imr_ = 0;
  custom_syscalls_.fill(0);
  sif_soft_regs_.fill(0);
  sif_dma_id_ = 0;
  // The two DMA callbacks are cleared here, so a test has to set them again after a reset. The
  // guest-call hook, the tick clock and the observer stay in place.
  sif_dma_sink_ = nullptr;
  sif_dma_done_ = nullptr;
  sif_dma_bytes_ = 0;
  reserved_calls_ = 0;
  not_implemented_calls_ = 0;
  last_reserved_ = -1;
}

}  // namespace orvo::ee
