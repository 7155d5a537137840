/*
 * Answers whether wide processor-specific code may run: Wide needs both the processor's ability
 * and the process-wide choice to agree.
 */
#include "engine/base/processor_forms.h"

#include <atomic>

namespace orvo::forms {
namespace {

std::atomic<Choice> g_choice{Choice::kWidest};

}  // namespace

bool Wide(bool processor_has) {
  return processor_has && g_choice.load(std::memory_order_relaxed) == Choice::kWidest;
}

// Asked of the processor once and then remembered; g_choice plays no part here.
bool HasX86V3() {
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("x86-64-v3") != 0;
  }();
  return has;
#else
  return false;
#endif
}

void SetChoiceForTests(Choice choice) { g_choice.store(choice, std::memory_order_relaxed); }

}  // namespace orvo::forms
