// Host functions of imports whose subsystem serves them under its own names: each passes the
// import's arguments on unchanged.
#include "hle/iop/io_heap.h"
#include "hle/imports/host_functions.h"
#include "hle/language/table.h"
#include "hle/system/system_calls.h"

namespace qr {

void orve_system_initialise() { system::Initialise(); }
void orve_system_start_services() { system::StartServices(); }
// The status crosses as unsigned bits and the cast restores its sign, so 0xFFFFFFFF exits with -1.
void orve_system_exit(u32 status) { system::Exit(int32_t(status)); }
void orve_system_kputs(u32 text) { system::Kputs(text); }
void orve_system_local_time(u32 record) { system::LocalTime(record); }

// The language page: numbers cross as signed 32-bit values; a negative row choice is ignored.
u32 orve_system_language() { return u32(language::ConsoleLanguage()); }
u32 orve_system_language_text_bank() { return u32(language::TextBank()); }
// CopyText gets the caller's out and size unchanged. Unlike the index of the label functions, the
// row goes on without a signed cast.
void orve_system_language_row_title(u32 row, u32 out, u32 size) {
  system::CopyText(language::RowTitle(row), out, size);
}
u32 orve_system_text_language_count() { return u32(language::TextCount()); }
u32 orve_system_speech_language_count() { return u32(language::SpeechCount()); }
// A negative result keeps its bit pattern in the cast: -1 would cross as 0xFFFFFFFF.
u32 orve_system_text_language_selected() { return u32(language::TextSelected()); }
u32 orve_system_speech_language_selected() { return u32(language::SpeechSelected()); }
// The index is used twice: TextLabel looks up a label, then LanguageLabel takes index and label
// and gives the text that is copied out.
void orve_system_text_language_label(u32 index, u32 out, u32 size) {
  system::CopyText(system::LanguageLabel(int32_t(index), language::TextLabel(int32_t(index))), out, size);
}
void orve_system_speech_language_label(u32 index, u32 out, u32 size) {
  system::CopyText(system::LanguageLabel(int32_t(index), language::SpeechLabel(int32_t(index))), out, size);
}
// Only the sign is tested: 0xFFFFFFFF becomes -1 and leaves the selection alone, while an index at
// or past the text count still reaches SelectText.
void orve_system_set_text_language(u32 index) {
  if (int32_t(index) >= 0) language::SelectText(int32_t(index));
}
void orve_system_set_speech_language(u32 index) {
  if (int32_t(index) >= 0) language::SelectSpeech(int32_t(index));
}

void orve_io_initialise() { iop::Initialise(); }
void orve_io_restart(u32 value) { iop::Restart(value); }
u32 orve_io_load_driver(u32 name) { return iop::LoadDriver(name); }
void orve_io_initialise_heap() { iop::InitialiseHeap(); }
u32 orve_io_allocate_heap(u32 size) { return iop::AllocateHeap(size); }
u32 orve_io_free_heap(u32 address) { return iop::FreeHeap(address); }

}  // namespace qr
