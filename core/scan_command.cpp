#include "core/scan_command.h"

#include <cstdint>

#include "core/mode_meanings.h"
#include "text/image_format.h"
#include "text/text.h"

namespace morvid {
namespace {

// The scan area's fields take three characters, so the difference always
// fits; it is held in 16 bits all the same, as the command line has always
// done.
std::string Difference(std::string_view end, std::string_view start) {
  const auto difference = static_cast<std::int16_t>(TextToInteger(end) - TextToInteger(start));
  return IntegerToText(difference);
}

// scanimage writes PNM unless told otherwise, so PNM and every name
// without a format of its own keep the line they always had.
std::string_view FormatOption(std::string_view outputFile) noexcept {
  switch (FormatOfName(outputFile)) {
    case ImageFormat::Tiff: return " --format=tiff";
    case ImageFormat::Png: return " --format=png";
    case ImageFormat::Jpeg: return " --format=jpeg";
    case ImageFormat::Pdf: return " --format=pdf";
    case ImageFormat::Pnm:
    case ImageFormat::Bmp:
    case ImageFormat::Other: break;
  }
  return "";
}

}  // namespace

bool SpeedOptionWritten(std::string_view ScannerSpeed) noexcept { return IsGreater(ScannerSpeed, "0"); }

ScanCommandText BuildScanCommand(std::string_view ScannerName, std::string_view ScannerSpeed,
                                 std::string_view Resolution, std::string_view WidthStart,
                                 std::string_view HeightStart, std::string_view WidthEnd,
                                 std::string_view HeightEnd, int modeIndex, std::string_view outputFile,
                                 CountedString<8>& ScanMode, const DeviceWords& device) {
  ScanMode = ModeMeanings.at(static_cast<std::size_t>(modeIndex)).word;
  const std::string_view mode = device.mode.empty() ? ScanMode.View() : std::string_view(device.mode);
  const std::string ScanWidth = Difference(WidthEnd, WidthStart);
  const std::string ScanHeight = Difference(HeightEnd, HeightStart);

  std::string speedOption;
  if (device.speedTaken && SpeedOptionWritten(ScannerSpeed))
    speedOption = device.speedSwitch ? std::string(" --speed=yes") : Join({" --speed ", ScannerSpeed});
  const auto option = [](bool taken, std::string_view name, std::string_view value) {
    return taken ? Join({name, value}) : std::string();
  };

  const std::string whole =
      Join({"scanimage -d ", ScannerName, option(device.modeTaken, " --mode ", mode),
            device.depthOne ? " --depth 1" : "", speedOption, option(device.leftTaken, " -l ", WidthStart),
            option(device.topTaken, " -t ", HeightStart), option(device.widthTaken, " -x ", ScanWidth),
            option(device.heightTaken, " -y ", ScanHeight), option(device.resolutionTaken, " --resolution ", Resolution),
            FormatOption(outputFile), " > ", outputFile});
  return {JoinCut({whole}), whole.size() > ShortStringLimit};
}

}  // namespace morvid
