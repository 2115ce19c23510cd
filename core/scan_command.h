// The scanimage command line of a scan.
//
//   BuildScanCommand("test:0", "0", "300", "10", "20", "215", "296", 1,
//                    "C:\\SCANS\\PAGE1.PNM", mode).text ==
//   "scanimage -d test:0 --mode gray -l 10 -t 20 -x 205 -y 276"
//   " --resolution 300 > C:\\SCANS\\PAGE1.PNM"
//
// An output name ending in .tif, .tiff, .png, .jpg, .jpeg or .pdf (in any
// letter case) adds " --format=tiff", "png", "jpeg" or "pdf" behind the
// resolution, before the redirection.
#pragma once

#include <string>
#include <string_view>

#include "text/counted_string.h"

namespace morvid {

// How the line speaks to the device where its words differ from the
// window's: the default writes the window's own.
struct DeviceWords {
  std::string mode;         // the mode value as written, quoted when it holds a blank; empty: the window's word
  bool depthOne = false;    // " --depth 1" behind the mode: one bit a pixel from a grey scan
  bool speedTaken = true;   // false: no speed option, whatever the speed
  bool speedSwitch = false;  // the speed is on or off: "--speed=yes" for any speed that is written
  // False for an option the device does not have, which scanimage would
  // refuse: the line leaves it out.
  bool modeTaken = true;
  bool leftTaken = true;
  bool topTaken = true;
  bool widthTaken = true;
  bool heightTaken = true;
  bool resolutionTaken = true;
};

struct ScanCommandText {
  std::string text;      // at most 255 characters
  bool tooLong = false;  // the whole line was longer, and `text` is cut
};

// True when the speed goes into the command line: ScannerSpeed is greater
// than "0" in byte order ("05" is written, "", "0", "+1" and " 1" are not).
[[nodiscard]] bool SpeedOptionWritten(std::string_view ScannerSpeed) noexcept;

// Joins the command line, every value verbatim. The mode word for
// `modeIndex` (0 color, 1 gray, 2 lineart) is left in ScanMode; the line
// writes `device.mode` in its place when that is given. The speed option is
// written only when ScannerSpeed is greater than "0" in byte order and the
// device takes it; an option the device lacks is left out. Width and height are the 16-bit differences end minus
// start; the four area texts must read as whole numbers (TextToInteger
// throws if not).
[[nodiscard]] ScanCommandText BuildScanCommand(std::string_view ScannerName, std::string_view ScannerSpeed,
                                               std::string_view Resolution, std::string_view WidthStart,
                                               std::string_view HeightStart, std::string_view WidthEnd,
                                               std::string_view HeightEnd, int modeIndex,
                                               std::string_view outputFile, CountedString<8>& ScanMode,
                                               const DeviceWords& device = {});

}  // namespace morvid
