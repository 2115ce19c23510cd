// Any bytes in the settings file, of any length, must load into texts that
// stay within their fields, or be refused with the settings message.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/os2_names.h"
#include "testsupport/scripted_messages.h"
#include "settings/settings_file.h"
#include "testsupport/temp_directory.h"

namespace {

const std::string& Directory() {
  static const std::string directory = [] {
    return testsupport::MakeTempDirectory("morvid-fuzz-").string();
  }();
  return directory;
}

template <std::size_t N>
void CheckInside(const morvid::CountedString<N>& text) {
  if (text.View().size() > N) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file = Directory() + "/Settings.Mvd";
  FILE* out = std::fopen(file.c_str(), "wb");
  if (out == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
  std::fclose(out);

  testsupport::ScriptedMessages messages;
  morvid::TScanDetails details;
  const morvid::SettingsOutcome outcome = morvid::ReadSettings(details, *platform::Os2Name(Directory() + "/"));
  const bool loaded = outcome == morvid::SettingsOutcome::Loaded;
  if (loaded != (size > 0)) std::abort();
  // Every failed read but a missing file has its text for the user, and
  // the reader itself shows nothing: the window tells.
  if (loaded == morvid::SettingsMessage(outcome).has_value()) std::abort();
  if (!messages.events.empty()) std::abort();
  CheckInside(details.ScannerName);
  CheckInside(details.ScannerSpeed);
  CheckInside(details.ScanimagePath);
  CheckInside(details.Resolution);
  CheckInside(details.OutputDir);
  CheckInside(details.PMViewPath);
  return 0;
}
