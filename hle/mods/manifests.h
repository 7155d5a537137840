#pragma once
// The built-in manifest table: for each built-in (and the bundled arabic language pack) the
// mod.json text that describes it, compiled in. Start-up checks each registered built-in against
// its row (registry.cpp), and List fills a built-in's description from it (folders.cpp).

#include <cstdint>
#include <string>

namespace qr::mods {

struct ManifestRow {
  const char* id;
  const char* json;
};

// Rows in id order: "arabic", "infinite_lives", "level_select", "speedrun".
extern const ManifestRow qr_mod_manifests[];
extern const uint32_t qr_mod_manifest_count;

// The manifest text of that id, or "".
std::string Manifest(const std::string& id);

}  // namespace qr::mods
