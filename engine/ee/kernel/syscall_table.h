#pragma once
// SyscallTable: the guest kernel's system calls. A call comes in with its number and the calling
// guest thread's registers; the arguments are read from a0..a3 and t0, the call is carried out on
// the kernel models (threads, semaphores, event flags, alarms, boot and heap) or on the table's own
// state (interrupt handler lists and masks, the GS CRT setting, the SIF registers and DMA, custom
// system-call vectors), and the result goes to v0. It also owns the two hooks through which the
// host runs guest code: the guest-call hook and the tick clock.
//
// Parameter blocks and result words go through the bound guest memory (RecompAbi); an address with
// no memory behind it reads 0 and drops writes. Guest code that cannot run ends in DynInterp::Trip.
//
// Threading: no lock. Calls come from the guest thread that holds the run token; the alarm
// callable runs on whatever host thread fires alarms and touches only that thread's guest state.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ee/emotion_engine_state.h"

namespace orvo::ee {

class SyscallTable {
 public:
  using GuestCall = std::function<bool(uint32_t address, EmotionEngineState& state)>;
  using TickClock = std::function<uint64_t()>;
  using DispatchObserver = std::function<void(int32_t index, const char* name)>;
  using DmaSink = std::function<void(uint32_t source, uint32_t destination, uint32_t bytes)>;
  using DmaDone = std::function<void(EmotionEngineState& state)>;

  struct KernelHandler {
    int32_t id = 0;
    int32_t cause = 0;
    uint32_t handler = 0;    // guest address
    uint32_t gp = 0;         // the caller's gp when added
    uint32_t arg = 0;        // the caller's a3
    uint32_t stack_arg = 0;  // the word at sp + 16 when added
    bool enabled = true;
  };
  using HandlerList = std::vector<KernelHandler>;

  static constexpr uint32_t kMemorySize = 0x2000000;
  static constexpr uint32_t kCustomVectorBase = 0x2E0;  // guest RAM copy of the custom vectors

  static SyscallTable& Instance();  // never destroyed

  // The table index: |number| as signed 32-bit (taken in 64 bits), low 8 bits.
  static uint32_t Normalize(uint32_t number);
  static const char* NameOf(int32_t number);  // null for numbers without a name

  void Dispatch(uint32_t number, EmotionEngineState& state);
  // Runs guest code at `address` through the guest-call hook; trips when it cannot.
  void RunGuest(uint32_t address, EmotionEngineState& state);

  void SetGuestCall(GuestCall call);
  void SetTickClock(TickClock clock);
  void SetDispatchObserver(DispatchObserver observer);
  void SetSifDmaSink(DmaSink sink);
  void SetSifDmaDone(DmaDone done);

  uint32_t CustomSyscallAddress(int32_t index) const;  // 0 outside 0..255
  void NotImplemented(const char* name);

  // The call bodies, each on the register state.
  void SetGsCrt(EmotionEngineState& state);
  static void AddHandler(HandlerList& list, int32_t& next_id, EmotionEngineState& state, int32_t highest_cause);
  static void RemoveHandler(HandlerList& list, EmotionEngineState& state, int32_t highest_cause);
  static void SetHandlerActive(HandlerList& list, EmotionEngineState& state, bool active);
  static void ToggleMask(uint32_t& mask, EmotionEngineState& state, bool enable);
  void InstallIntcHandlers(const HandlerList& handlers, int32_t next_id);
  void SetAlarm(EmotionEngineState& state);
  void ReleaseAlarm(EmotionEngineState& state);
  void Threads(uint32_t number, EmotionEngineState& state);
  void Semas(uint32_t number, EmotionEngineState& state);
  void EventFlagsCall(uint32_t number, EmotionEngineState& state);
  void GetOsdConfigParam(EmotionEngineState& state);
  void SetSysCall(EmotionEngineState& state);
  void SifSetDma(EmotionEngineState& state);
  void SifSetReg(EmotionEngineState& state);
  void SifGetReg(EmotionEngineState& state);
  // The guest writing coprocessor-0 register `reg`.
  static void HandleMtc0(EmotionEngineState& state, uint8_t reg, uint32_t value);

  // Lists, masks, registers and counters back to their initial values; the hooks and the GS CRT
  // setting are kept.
  void ResetForTest();

  const HandlerList& intc_handlers() const { return intc_handlers_; }
  const HandlerList& dmac_handlers() const { return dmac_handlers_; }
  uint32_t intc_mask() const { return intc_mask_; }
  uint32_t dmac_mask() const { return dmac_mask_; }
  uint64_t gs_imr() const { return gs_imr_; }
  bool gs_crt_interlaced() const { return gs_crt_interlaced_; }
  int32_t gs_crt_mode() const { return gs_crt_mode_; }
  bool gs_crt_field() const { return gs_crt_field_; }
  uint32_t sif_soft_reg(int i) const { return sif_soft_regs_[i]; }
  uint32_t sif_dma_id() const { return sif_dma_id_; }
  uint64_t sif_dma_bytes() const { return sif_dma_bytes_; }
  uint64_t reserved_calls() const { return reserved_calls_; }
  uint64_t not_implemented_calls() const { return not_implemented_calls_; }
  int32_t last_reserved() const { return last_reserved_; }

 private:
  SyscallTable() = default;
  static bool Reserved(uint32_t index);
  // Runs the custom vector or alarm handler at `address`; trips when the hook declines.
  void CallGuest(uint32_t address, EmotionEngineState& state);
  // Carries out a built-in call; false for numbers that are not implemented.
  bool BuiltIn(uint32_t index, EmotionEngineState& state);
  void RunAlarm(uint32_t handler, int32_t id, uint32_t ticks, uint32_t arg);

  GuestCall guest_call_;
  TickClock tick_clock_;
  DispatchObserver dispatch_observer_;
  HandlerList intc_handlers_;
  HandlerList dmac_handlers_;
  int32_t next_intc_id_ = 1;
  int32_t next_dmac_id_ = 1;
  uint32_t intc_mask_ = 0;
  uint32_t dmac_mask_ = 0;
  uint64_t gs_imr_ = 0;
  bool gs_crt_interlaced_ = false;
  int32_t gs_crt_mode_ = 0;
  bool gs_crt_field_ = false;
  std::array<uint32_t, 256> custom_syscalls_{};
  std::array<uint32_t, 3> sif_soft_regs_{};
  uint32_t sif_dma_id_ = 0;
  DmaSink sif_dma_sink_;
  DmaDone sif_dma_done_;
  uint64_t sif_dma_bytes_ = 0;
  uint64_t reserved_calls_ = 0;
  uint64_t not_implemented_calls_ = 0;
  int32_t last_reserved_ = -1;
};

}  // namespace orvo::ee
