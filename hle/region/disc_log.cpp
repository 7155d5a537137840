/*
 * Settles whether the image is to be hashed, identifies the disc and logs the result in one line,
 * whose tail grows by the hash figures and then by a notice or refusal.
 */
#include "hle/region/disc_log.h"

#include <cstdio>

#include "engine/app/host/region_map.h"
#include "engine/base/env.h"
#include "engine/base/notice.h"
#include "tools/discs/builtin_tables.h"

namespace qr::disc {

bool VerifyRequested(bool verify_flag) {
  if (verify_flag) return true;
  // Values other than "" and "0" count as yes, so "1", "no" and "00" all ask for the hash.
  const auto value = orvo::env::ReadNow("QR_DISC_VERIFY");
  return value && !value->empty() && *value != "0";
}

bool LogIdentity(const std::string& image_path, orvo::app::DiscIdentity* identity, bool verify,
                 std::string* refusal) {
  orvo::app::InstallRegionMapReader();
  RegisterBuiltInTables();

  orvo::app::IdentifyOptions options;
  options.hash_image = verify;
  options.hash_limit = 4194305;  // files of up to 4 MiB
  orvo::app::DiscIdentity record;
  std::string sentence;
  const bool identified = orvo::app::IdentifyDiscWith(image_path, options, &record, &sentence);

  std::string tail;
  // Independent of the identification, so a disc that is refused still shows its hashes.
  if (record.image_hashed) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "; image crc32 %08x sha1 %s (%.2f GB hashed in %.1f s)",
                  record.image_crc32, record.image_sha1.c_str(), double(record.image_bytes) / 1e9,
                  record.hash_seconds);
    tail = buffer;
  }
  if (identified && !record.player_notice.empty()) tail += " -- " + record.player_notice;
  if (!identified) tail += " -- " + sentence;
  orvo::notice::User("disc", "%s%s", orvo::app::DescribeDisc(record).c_str(), tail.c_str());

  // The record goes out on failure too, while `refusal` keeps its old text on success.
  if (identity) *identity = record;
  if (!identified && refusal) *refusal = sentence;
  return identified;
}

}  // namespace qr::disc
