#include "tools/discs/builtin_tables.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "engine/app/host/disc_tables.h"

namespace qr::disc {

void RegisterTableTexts(const char* const* texts) {
  for (; texts && *texts; ++texts) {
    const std::string text = *texts;
    if (orvo::app::DiscTableKind(text) == "region-map") {
      // The large region map is kept in place and read only when it is needed.
      const auto& reader = orvo::app::CurrentRegionMapReader();
      if (!reader.keep_in_place || !reader.keep_in_place(*texts))
        std::fprintf(stderr, "[quillrun] disc: a built-in region map has no serial\n");
      continue;
    }
    std::string error;
    if (!orvo::app::RegisterDiscTable(text, &error))
      std::fprintf(stderr, "[quillrun] disc: a built-in disc table does not read: %s\n", error.c_str());
  }
}

void RegisterBuiltInTables() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;  // set before the first table, so a failing one is not retried
  RegisterTableTexts(qr::discs::kRetailLists);
}

}  // namespace qr::disc
