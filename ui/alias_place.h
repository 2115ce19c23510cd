// Where the Scanner field's short names are kept: dll.aliases in the
// folder of scanimage.exe, which SANE reads first whenever scanimage runs
// there (the script's scan, the window's device question, the script run
// again by hand), as long as its search path holds that folder ahead of
// every other dll.aliases.
//
//   const AliasPlace place = LookAtAliasPlace("/home/ann/sane");
//   if (place.context.cannotKeep.empty()) KeepAliases(place, file);
#pragma once

#include <string>

#include "core/scanner_offers.h"

namespace morvid {

struct AliasPlace {
  std::string file;        // the host path of the dll.aliases Morvid keeps
  std::string copiedFrom;  // the dll.aliases SANE would read without it, if any
  std::string copied;      // and its text
  OfferContext context;    // what the folder holds, for offering names; cannotKeep says why none can be kept
};

// Reads what SANE's configuration holds for `scriptFolder`, a host path,
// as SANE_CONFIG_DIR sets its search path.
[[nodiscard]] AliasPlace LookAtAliasPlace(const std::string& scriptFolder);

// Replaces the place's file with `aliases` and the renewed copy, whole or
// not at all: 0, or the errno of what failed.
[[nodiscard]] int KeepAliases(const AliasPlace& place, const AliasFile& aliases);

}  // namespace morvid
