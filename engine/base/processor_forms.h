// Hand-dispatched processor forms. A family built both plainly (its baseline) and for a wider
// instruction set runs the wide form where the processor has it; tests force the baseline so
// that every form runs here and is compared bit for bit (docs/processor-forms.md lists them).
// Threading: the choice is one atomic word; a test sets it only while no other thread computes.
#pragma once

#include <utility>

namespace orvo::forms {

enum class Choice {
  kWidest,    // each family's widest form the processor has (the default)
  kBaseline,  // every family's baseline form
};

// Whether a family whose wide form needs a feature the processor has (`processor_has`, read once
// by the family) runs that form now.
[[nodiscard]] bool Wide(bool processor_has);

// The processor has the x86-64-v3 level (AVX, AVX2, BMI1/2, F16C, FMA, LZCNT, MOVBE, XSAVE);
// read once. False off x86-64.
[[nodiscard]] bool HasX86V3();

// Test only: sets the choice for every family until set again.
void SetChoiceForTests(Choice choice);

// Test only: `choice` for one scope, kWidest again after it.
class ScopedChoice {
 public:
  explicit ScopedChoice(Choice choice) { SetChoiceForTests(choice); }
  ~ScopedChoice() { SetChoiceForTests(Choice::kWidest); }
  ScopedChoice(const ScopedChoice&) = delete;
  ScopedChoice& operator=(const ScopedChoice&) = delete;
};

}  // namespace orvo::forms

// A family's x86-64-v3 wrapper is marked QR_TARGET_V3 (GCC on x86-64; elsewhere the wrapper is a
// second plain form, never chosen) and inlines the same body (QR_FORM_BODY) as its plain wrapper,
// so the two forms differ only in the instructions the compiler may use.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QR_TARGET_V3 __attribute__((target("arch=x86-64-v3")))
#else
#define QR_TARGET_V3
#endif
#define QR_FORM_BODY inline __attribute__((always_inline))

namespace orvo::forms {

// A family of one body (a QR_FORM_BODY function) in two forms: `Run<kBody>(args...)` calls the
// x86-64-v3 form where the processor has it and no test has asked for the baseline, else the
// plain form. Both forms inline the same body.
template <auto kBody, typename... Args>
decltype(auto) RunPlain(Args&&... args) {
  return kBody(std::forward<Args>(args)...);
}

template <auto kBody, typename... Args>
QR_TARGET_V3 decltype(auto) RunV3(Args&&... args) {
  return kBody(std::forward<Args>(args)...);
}

template <auto kBody, typename... Args>
decltype(auto) Run(Args&&... args) {
  if (Wide(HasX86V3())) return RunV3<kBody>(std::forward<Args>(args)...);
  return RunPlain<kBody>(std::forward<Args>(args)...);
}

}  // namespace orvo::forms
