/*
 * Tests that ReadDeviceOptions turns real scanimage -A listings and single option lines into the
 * values the scan line uses, and that Offers accepts a value by word or by number. The listings
 * live in morvid::listings so that another test can read the same text. Each test walks a table of
 * rows under SCOPED_TRACE. Expected values are built with the List and Range helpers, whose shape
 * must match the parser's exactly, because OptionValues compares its list, range and unit.
 */
#include "core/device_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// What real devices print for `scanimage -d NAME -A`, cut to the lines the
// scan line depends on and a few neighbours that could mislead a reader.
// Shared with device_words_test.cpp, which turns the same listings into
// scan lines.
namespace morvid::listings {

// A const variable at namespace scope has internal linkage, so this extern declaration is what
// lets the definitions below be used from another file. constinit makes them constant-initialized,
// so a reader in another translation unit never sees them before initialization.
extern const std::string_view TestBackend, AirscanColourGrey, AirscanHalftone, Hpaio, Pixma, Fujitsu, Brscan4,
    Brscan4FastColourOnly, Epkowa, Avision, MustekPp, Utsushi, MustekUsb2, Canon630u, Dell1600n, Epjitsu, EpsonSpeedSwitch;

// Run here: SANE_CONFIG_DIR=testsupport/sane.d scanimage -d test:0 -A (sane-backends 1.1.1).
constinit const std::string_view TestBackend = R"(All options specific to device `test:0':
  Scan Mode:
    --mode Gray|Color [Gray]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --depth 1|8|16 [8]
        Number of bits per sample, typical values are 1 for "line-art" and 8
        for multibit scans.
    --three-pass[=(yes|no)] [inactive]
        Simulate a three-pass scanner. In color mode, three frames are
        transmitted.
    --resolution 1..1200dpi (in steps of 1) [50]
        Sets the resolution of the scanned image.
  Geometry:
    -l 0..200mm (in steps of 1) [0]
        Top-left x position of scan area.
    -t 0..200mm (in steps of 1) [0]
        Top-left y position of scan area.
    -x 0..200mm (in steps of 1) [80]
        Width of scan-area.
    -y 0..200mm (in steps of 1) [100]
        Height of scan-area.
    --red-gamma-table 0..255,... (in steps of 1) [advanced]
        Gamma-correction table for the red band.
)";

// alexpevzner/sane-airscan#308 on GitHub (Canon MX470 over WSD: no one-bit mode).
constinit const std::string_view AirscanColourGrey = R"(All options specific to device `airscan:w1:Canon MX470 series':
  Standard:
    --resolution 150|300|600dpi [300]
        Sets the resolution of the scanned image.
    --mode Color|Gray [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --source Flatbed|ADF [Flatbed]
        Selects the scan source (such as a document-feeder).
  Geometry:
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..296.672mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..296.672mm [296.672]
        Height of scan-area.
)";

// Rebuilt from sane-airscan airscan-opt.c (BlackAndWhite1 is offered as
// "Halftone", after Color and Gray) for a device announcing all three, as the
// EPSON ET-4750 does in OpenPrinting/ipp-usb#17 on GitHub.
constinit const std::string_view AirscanHalftone = R"(All options specific to device `airscan:e0:EPSON ET-4750 Series':
  Standard:
    --resolution 100|200|300|600|1200dpi [300]
        Sets the resolution of the scanned image.
    --mode Color|Gray|Halftone [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
  Geometry:
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..297.18mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..297.18mm [297.18]
        Height of scan-area.
)";

// sbs20/scanservjs#406 on GitHub (HPLIP hpaio, Officejet 6600).
constinit const std::string_view Hpaio = R"(All options specific to device `hpaio:/net/officejet_6600?ip=192.168.178.104&queue=false':
  Scan mode:
    --mode Lineart|Gray|Color [Lineart]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 75|100|200|300|600dpi [75]
        Sets the resolution of the scanned image.
  Advanced:
    --jpeg-quality 0..100 [inactive]
        Sets the scanner JPEG compression factor. Larger numbers mean better
        compression, and smaller numbers mean better image quality.
  Geometry:
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..297.011mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..297.011mm [297.011]
        Height of scan-area.
)";

// OpenPrinting/ippusbxd#31 on GitHub (pixma: every option the
// backend can also set itself is printed behind "auto|").
constinit const std::string_view Pixma = R"(All options specific to device `pixma:04A918A2_831026':
  Scan mode:
    --resolution auto||75|150|300|600|1200dpi [75]
        Sets the resolution of the scanned image.
    --mode auto|Color|Gray|Lineart [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
  Gamma:
    --custom-gamma[=(auto|yes|no)] [yes]
        Determines whether a builtin or a custom gamma-table should be used.
    --gamma-table auto|0..255,...
        Gamma-correction table.  In color mode this option equally affects the
  Geometry:
    -l auto|0..216.069mm [0]
        Top-left x position of scan area.
    -t auto|0..297.011mm [0]
        Top-left y position of scan area.
    -x auto|0..216.069mm [216.069]
        Width of scan-area.
    -y auto|0..297.011mm [297.011]
        Height of scan-area.
)";

// SimulPiscator/AirSane#64 on GitHub (fujitsu, ScanSnap S1500).
constinit const std::string_view Fujitsu = R"(Options specific to device `fujitsu:ScanSnap S1500:27767':
  Standard:
    --source ADF Front|ADF Back|ADF Duplex [ADF Front]
        Selects the scan source (such as a document-feeder).
    --mode Lineart|Halftone|Gray|Color [Lineart]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 50..600dpi (in steps of 1) [600]
        Sets the resolution of the scanned image.
  Geometry:
    --page-width 0..221.121mm (in steps of 0.0211639) [215.872]
        Specifies the width of the media.  Required for automatic centering of
        sheet-fed scans.
    -l 0..215.872mm (in steps of 0.0211639) [0]
        Top-left x position of scan area.
    -t 0..279.364mm (in steps of 0.0211639) [0]
        Top-left y position of scan area.
    -x 0..215.872mm (in steps of 0.0211639) [215.872]
        Width of scan-area.
    -y 0..279.364mm (in steps of 0.0211639) [279.364]
        Height of scan-area.
)";

// Brother brscan4: the mode line of `brother4:net1;dev0` as quoted in a public
// forum thread on its duplex source; the other lines as brscan2 to brscan5
// print them in public listings (0.0999908 is SANE_FIX's 0.1).
constinit const std::string_view Brscan4 = R"(Options specific to device `brother4:net1;dev0':
  Mode:
    --mode Black & White|Gray[Error Diffusion]|True Gray|24bit Color|24bit Color[Fast] [24bit Color[Fast]]
        Select the scan mode
    --resolution 100|150|200|300|400|600|1200|2400|4800|9600dpi [200]
        Sets the resolution of the scanned image.
    --brightness -50..50% (in steps of 1) [inactive]
        Controls the brightness of the acquired image.
  Geometry:
    -l 0..215.9mm (in steps of 0.0999908) [0]
        Top-left x position of scan area.
    -t 0..355.6mm (in steps of 0.0999908) [0]
        Top-left y position of scan area.
    -x 0..215.9mm (in steps of 0.0999908) [215.88]
        Width of scan-area.
    -y 0..355.6mm (in steps of 0.0999908) [355.567]
        Height of scan-area.
)";

// A brscan4 model whose only colour mode is the fast one: a user's listing
// kept as test data by sbs20/scanservjs on GitHub
// (packages/server/test/resource/scanimage-a6.txt), as
// PhilippMundhenk/BrotherScannerDocker#52 quotes it too.
constinit const std::string_view Brscan4FastColourOnly = R"(All options specific to device `brother4:bus9;dev1':
  Mode:
    --mode Black & White|Gray[Error Diffusion]|True Gray|24bit Color[Fast] [24bit Color[Fast]]
        Select the scan mode
    --resolution 100|150|200|300|400|600|1200|2400|4800|9600dpi [200]
        Sets the resolution of the scanned image.
    --brightness -50..50% (in steps of 1) [inactive]
        Controls the brightness of the acquired image.
  Geometry:
    -l 0..215.9mm (in steps of 0.0999908) [0]
        Top-left x position of scan area.
    -t 0..355.6mm (in steps of 0.0999908) [0]
        Top-left y position of scan area.
    -x 0..215.9mm (in steps of 0.0999908) [215.88]
        Width of scan-area.
    -y 0..355.6mm (in steps of 0.0999908) [355.567]
        Height of scan-area.
)";

// Epson Perfection V600 on epkowa (iscan), a full listing kept as test data by
// a scanservjs fork; mode and depth lists as in cyanfish/naps2#296 on GitHub.
constinit const std::string_view Epkowa = R"(All options specific to device `EpsonPerfectionV600':
    --mode Binary|Gray|Color [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --depth 8|16 [8]
        Number of bits per sample, typical values are 1 for "line-art" and 8
        for multibit scans.
    --halftoning None|Halftone A (Hard Tone)|Halftone B (Soft Tone)|Halftone C (Net Screen) [inactive]
        Selects the halftone.
    --resolution 200|400|800|1600|3200|6400dpi [400]
        Sets the resolution of the scanned image.
    --x-resolution 200|400|600|800|1200|1600|3200|6400dpi [200] [advanced]
        Sets the horizontal resolution of the scanned image.
    --speed[=(yes|no)] [no]
        Determines the speed at which the scan proceeds.
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..297.18mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..297.18mm [297.18]
        Height of scan-area.
)";

// GM-Script-Writer-62850/PHP-Scanner-Server#39 on GitHub (avision, HP ScanJet 8250);
// its geometry as the same scanner prints it in the Ubuntu Forums thread
// "Xsane is driving me Insane" (2009).
constinit const std::string_view Avision = R"(All options specific to device `avision:libusb:001:004':
  Scan mode:
    --mode Lineart|Dithered|Gray|16bit Gray|Color|16bit Color [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 50..4800dpi (in steps of 1) [150]
        Sets the resolution of the scanned image.
    --speed 0..4 (in steps of 1) [0]
        Determines the speed at which the scan proceeds.
    --preview[=(yes|no)] [no]
        Request a preview-quality scan.
  Geometry:
    -l 0..216mm [0]
        Top-left x position of scan area.
    -t 0..355mm [0]
        Top-left y position of scan area.
    -x 0..216mm [216]
        Width of scan-area.
    -y 0..355mm [355]
        Height of scan-area.
    --overscan-top 0..4mm [inactive]
        The top overscan controls the additional area to scan before the paper
        is detected.
)";

// Rebuilt from sane-backends backend/mustek_pp.c init_options(): mode, speed
// and depth lists and their defaults, as scanimage prints a string list and a
// word list in bits; its geometry options, as every flatbed backend prints
// them, with an A4 platen (the rows using it look at the speed).
constinit const std::string_view MustekPp = R"(  Scan Mode:
    --mode Lineart|Gray|Color [Color]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 50..600dpi (in steps of 1) [50]
        Sets the resolution of the scanned image.
    --speed Slowest|Slower|Normal|Faster|Fastest [Normal]
        Determines the speed at which the scan proceeds.
    --depth 8|10|12|16bit [8]
        Number of bits per sample for color scans, typical values are 8 for
        truecolor (24bpp)up to 16 for far-to-many-color (48bpp).
  Geometry:
    -l 0..215mm [0]
        Top-left x position of scan area.
    -t 0..297mm [0]
        Top-left y position of scan area.
    -x 0..215mm [215]
        Width of scan-area.
    -y 0..297mm [297]
        Height of scan-area.
)";

// Epson's utsushi backend: a user's listing kept as test data by
// sbs20/scanservjs on GitHub (packages/server/test/resource/scanimage-a9.txt).
constinit const std::string_view Utsushi =
    R"(All options specific to device `utsushi:esci:usb:/sys/devices/platform/soc/20980000.usb/usb1/1-1/1-1.2/1-1.2:1.0':
  General:
    --source Document Table [Document Table] [read-only]
        Document Source
    --resolution 50..1200dpi [75]
        Resolution
    --x-resolution 50..1200dpi [75] [read-only]
        X Resolution
    --mode Monochrome|Grayscale|Color [Color]
        Image Type
  Geometry:
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..297.18mm [297.18]
        Height of scan-area.
    -l 0..215.9mm [0]
        Top Left X
    -t 0..297.18mm [0]
        Top Left Y
)";

// mustek_usb2: a user's `scanimage --help` kept as test data by
// marschap/gscan2pdf on GitHub (scanners/mustek).
constinit const std::string_view MustekUsb2 = R"(Options specific to device `mustek_usb2:libusb:001:003':
  Scan Mode:
    --mode Color48|Color24|Gray16|Gray8|Lineart [Color24]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --source Reflective|Positive|Negative [Reflective]
        Selects the scan source (such as a document-feeder).
    --resolution 1200|600|300|150|75dpi [300]
        Sets the resolution of the scanned image.
  Geometry:
    -l 0..210.82mm [0]
        Top-left x position of scan area.
    -t 0..294.64mm [0]
        Top-left y position of scan area.
    -x 0..210.82mm [210.82]
        Width of scan-area.
    -y 0..294.64mm [294.64]
        Height of scan-area.
)";

// canon630u, which has no mode option: a user's `scanimage --help` kept as
// test data by marschap/gscan2pdf on GitHub (scanners/canonFB630u).
constinit const std::string_view Canon630u = R"(Options specific to device `canon630u:libusb:002:005':
    --resolution auto||75|150|300|600dpi [75]
        Sets the resolution of the scanned image.
    --cal[=(yes|no)] [no]
        Force scanner calibration before scan
    --gain 0..64 (in steps of 1) [1]
        Increase or decrease the analog gain of the CCD array
    --gamma <float> [1.59999]
        Selects the gamma corrected transfer curve
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..296.333mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..296.333mm [296.3]
        Height of scan-area.

Type ``scanimage --help -d DEVICE'' to get list of all options for DEVICE.
)";

// dell1600n_net, which has no options at all: a user's `scanimage --help`
// kept as test data by marschap/gscan2pdf on GitHub
// (scanners/Dell_Laser_MFP_1600n).
constinit const std::string_view Dell1600n = R"(Options specific to device `dell1600n_net:192.168.19.136':

Type ``scanimage --help -d DEVICE'' to get list of all options for DEVICE.
)";

// epjitsu, a sheet-fed scanner with a top edge but no left edge, width or
// height: a user's listing kept as test data by sbs20/scanservjs on GitHub
// (app-server/test/resource/scanimage-a10.txt).
constinit const std::string_view Epjitsu = R"(All options specific to device `epjitsu:libusb:001:003':
  Scan Mode:
    --source ADF Front|ADF Back|ADF Duplex [ADF Front]
        Selects the scan source (such as a document-feeder).
    --mode Lineart|Gray|Color [Lineart]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 50..600dpi (in steps of 1) [300]
        Sets the resolution of the scanned image.
  Geometry:
    -t 0..289.353mm (in steps of 0.0211639) [0]
        Top-left y position of scan area.
    --page-width 2.70898..219.428mm (in steps of 0.0211639) [215.872]
        Specifies the width of the media.  Required for automatic centering of
        sheet-fed scans.
)";

// Epson's older epson backend, whose speed is a switch: a user's listing kept
// as test data by sbs20/scanservjs on GitHub
// (packages/server/test/resource/scanimage-a7.txt).
constinit const std::string_view EpsonSpeedSwitch = R"(All options specific to device `epson:libusb:001:016':
  Scan Mode:
    --mode Lineart|Gray|Color [Lineart]
        Selects the scan mode (e.g., lineart, monochrome, or color).
    --resolution 50|60|72|75|80|90|100|120|133|144|150|160|175|180|200|216|240|266|300|320|350|360|400|480|600|720|800|900|1200|1600|1800|2400|3200dpi [50]
        Sets the resolution of the scanned image.
  Advanced:
    --speed[=(yes|no)] [no]
        Determines the speed at which the scan proceeds.
  Geometry:
    -l 0..215.9mm [0]
        Top-left x position of scan area.
    -t 0..297.18mm [0]
        Top-left y position of scan area.
    -x 0..215.9mm [215.9]
        Width of scan-area.
    -y 0..297.18mm [297.18]
        Height of scan-area.
)";

}  // namespace morvid::listings

namespace morvid {

// Failures show the values, not the bytes.
static void PrintTo(const OptionValues& values, std::ostream* out) {
  *out << "{";
  // Each value is quoted, so a value with blanks, or an empty one, stays visible in a failure
  // message.
  for (const std::string& value : values.list) *out << '"' << value << "\" ";
  // The range prints only when present, so a list and a range with the same unit print
  // differently.
  if (values.range) *out << values.range->min << ".." << values.range->max << ' ';
  *out << "unit \"" << values.unit << "\"}";
}

namespace {

using Values = std::vector<std::string>;

// Builds a list as ListValues leaves it: no range, and the unit already split off the last value.
// For example, List({"8", "16"}, "bit") stands for "8|16bit", and the unit defaults to "" for
// lines that print none.
OptionValues List(Values list, std::string unit = "") {
  return {.list = std::move(list), .range = std::nullopt, .unit = std::move(unit)};
}

// Builds a range as RangeValues leaves it, with an empty list. Because == compares every member, a
// read range carrying any list entry would fail to match.
OptionValues Range(double min, double max, std::string unit = "") {
  return {.list = {}, .range = ValueRange{min, max}, .unit = std::move(unit)};
}

// Each row reads a whole listing and compares seven members; resolution is not compared. Lines for
// unwanted options, such as --source or --page-width, are read and dropped, because names must
// match whole. In TestBackend the inactive --three-pass switch and the --red-gamma-table vector
// are neither wanted nor able to disturb the others.
TEST(ReadDeviceOptions, ReadsWhatRealDevicesPrint) {
  // DeviceOptions' members, each absent unless named.
  struct Expected {
    // Every member defaults to nullopt, so a row that names only some members expects all others
    // to be absent. The listing with no options at all gives empty braces.
    std::optional<OptionValues> mode = std::nullopt;
    // Only TestBackend, Epkowa and MustekPp print a --depth line.
    std::optional<OptionValues> depth = std::nullopt;
    // Speed takes three shapes here: a word list (MustekPp), a yes|no switch (Epkowa) and a
    // numeric range with no unit (Avision).
    std::optional<OptionValues> speed = std::nullopt;
    // Left and top are the area's edges from -l and -t. Epjitsu prints -t alone, so its row
    // expects top and no other edge.
    std::optional<OptionValues> left = std::nullopt;
    std::optional<OptionValues> top = std::nullopt;
    // Width and height come from -x and -y. Utsushi prints them before -l and -t, which does not
    // matter, since each line is matched by its name.
    std::optional<OptionValues> width = std::nullopt;
    std::optional<OptionValues> height = std::nullopt;
  };
  // The device names the row in the trace, and the listing is one of the texts above.
  struct Row {
    const char* device;
    std::string_view listing;
    Expected expected;
  };
  // Both airscan listings give the left edge and the width the same range, 0..215.9mm, so the rows
  // share one value for these two members.
  const OptionValues airscanWidth = Range(0, 215.9, "mm");
  // In Brscan4's mode line the last " [" opens "[24bit Color[Fast]]", so only the current value is
  // cut off, and brackets inside values stay. "24bit Color[Fast]" starts with a number, but the
  // blank in "bit Color[Fast]" keeps it from being read as a unit. MustekPp's "16bit" does split
  // into 16 and bit. In Pixma, "auto|" is removed before its mode list and before each edge's
  // range.
  const Row rows[] = {
      {"test backend: switch lines, vector lines and [advanced] are passed over", listings::TestBackend,
       {.mode = List({"Gray", "Color"}),
        .depth = List({"1", "8", "16"}),
        .left = Range(0, 200, "mm"),
        .top = Range(0, 200, "mm"),
        .width = Range(0, 200, "mm"),
        .height = Range(0, 200, "mm")}},
      {"airscan without a one-bit mode", listings::AirscanColourGrey,
       {.mode = List({"Color", "Gray"}),
        .left = airscanWidth,
        .top = Range(0, 296.672, "mm"),
        .width = airscanWidth,
        .height = Range(0, 296.672, "mm")}},
      {"airscan with Halftone", listings::AirscanHalftone,
       {.mode = List({"Color", "Gray", "Halftone"}),
        .left = airscanWidth,
        .top = Range(0, 297.18, "mm"),
        .width = airscanWidth,
        .height = Range(0, 297.18, "mm")}},
      {"hpaio", listings::Hpaio,
       {.mode = List({"Lineart", "Gray", "Color"}),
        .left = Range(0, 215.9, "mm"),
        .top = Range(0, 297.011, "mm"),
        .width = Range(0, 215.9, "mm"),
        .height = Range(0, 297.011, "mm")}},
      {"pixma: auto| is scanimage's, not a value", listings::Pixma,
       {.mode = List({"Color", "Gray", "Lineart"}),
        .left = Range(0, 216.069, "mm"),
        .top = Range(0, 297.011, "mm"),
        .width = Range(0, 216.069, "mm"),
        .height = Range(0, 297.011, "mm")}},
      {"fujitsu: --page-width is no area edge", listings::Fujitsu,
       {.mode = List({"Lineart", "Halftone", "Gray", "Color"}),
        .left = Range(0, 215.872, "mm"),
        .top = Range(0, 279.364, "mm"),
        .width = Range(0, 215.872, "mm"),
        .height = Range(0, 279.364, "mm")}},
      {"brscan4: blanks, ampersand and brackets inside values and the current one", listings::Brscan4,
       {.mode = List({"Black & White", "Gray[Error Diffusion]", "True Gray", "24bit Color", "24bit Color[Fast]"}),
        .left = Range(0, 215.9, "mm"),
        .top = Range(0, 355.6, "mm"),
        .width = Range(0, 215.9, "mm"),
        .height = Range(0, 355.6, "mm")}},
      {"epkowa: a speed switch is a yes|no list", listings::Epkowa,
       {.mode = List({"Binary", "Gray", "Color"}),
        .depth = List({"8", "16"}),
        .speed = List({"yes", "no"}),
        .left = Range(0, 215.9, "mm"),
        .top = Range(0, 297.18, "mm"),
        .width = Range(0, 215.9, "mm"),
        .height = Range(0, 297.18, "mm")}},
      {"avision: a numeric speed range; an inactive overscan is no area", listings::Avision,
       {.mode = List({"Lineart", "Dithered", "Gray", "16bit Gray", "Color", "16bit Color"}),
        .speed = Range(0, 4),
        .left = Range(0, 216, "mm"),
        .top = Range(0, 355, "mm"),
        .width = Range(0, 216, "mm"),
        .height = Range(0, 355, "mm")}},
      {"mustek_pp: worded speeds, a depth list with its unit behind", listings::MustekPp,
       {.mode = List({"Lineart", "Gray", "Color"}),
        .depth = List({"8", "10", "12", "16"}, "bit"),
        .speed = List({"Slowest", "Slower", "Normal", "Faster", "Fastest"}),
        .left = Range(0, 215, "mm"),
        .top = Range(0, 297, "mm"),
        .width = Range(0, 215, "mm"),
        .height = Range(0, 297, "mm")}},
      {"utsushi: the area's edges after its size", listings::Utsushi,
       {.mode = List({"Monochrome", "Grayscale", "Color"}),
        .left = Range(0, 215.9, "mm"),
        .top = Range(0, 297.18, "mm"),
        .width = Range(0, 215.9, "mm"),
        .height = Range(0, 297.18, "mm")}},
      {"canon630u: no mode; auto|| before its resolutions", listings::Canon630u,
       {.left = Range(0, 215.9, "mm"),
        .top = Range(0, 296.333, "mm"),
        .width = Range(0, 215.9, "mm"),
        .height = Range(0, 296.333, "mm")}},
      {"dell1600n_net: no options at all", listings::Dell1600n, {}},
      {"epjitsu: a top edge alone", listings::Epjitsu,
       {.mode = List({"Lineart", "Gray", "Color"}), .top = Range(0, 289.353, "mm")}},
  };
  // Each member is compared on its own, so a failure names the member that differs under the row's
  // trace.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.device);
    // The whole listing is read at once. Headings, descriptions and notes are dropped, because
    // they do not start with '-' once trimmed.
    const DeviceOptions read = ReadDeviceOptions(row.listing);
    EXPECT_EQ(read.mode, row.expected.mode);
    // MustekPp's depth expects the unit bit split off its last entry. TestBackend's "16" is a
    // number with nothing behind it, so its unit stays "".
    EXPECT_EQ(read.depth, row.expected.depth);
    EXPECT_EQ(read.speed, row.expected.speed);
    EXPECT_EQ(read.left, row.expected.left);
    // Epjitsu's --page-width line holds a range, but only -t is an area edge there.
    EXPECT_EQ(read.top, row.expected.top);
    EXPECT_EQ(read.width, row.expected.width);
    EXPECT_EQ(read.height, row.expected.height);
  }
}

// Feeds one line at a time, each in a shape that only some backends print. Rows with speedLine set
// are checked against speed, the others against mode.
TEST(ReadDeviceOptions, ReadsEachLineShapeScanimagePrints) {
  struct Row {
    const char* rule;
    std::string_view line;
    std::optional<OptionValues> mode;  // what --mode, or --speed for speed lines, reads as
    bool speedLine = false;
  };
  // Some rows traced. In "[yes] [advanced]" the [advanced] tag is dropped, then [yes] is taken as
  // the current value and the loop stops, leaving the yes|no read from "[=(...)]". In
  // "auto||1|2|3" both "auto|" and the doubled bar go. In the negative range the step note is cut,
  // the lower end is read only up to the dots, and "us" becomes the unit. "--mode-select" is
  // another name, so mode stays absent.
  const Row rows[] = {
      {"an inactive option counts as absent", "    --mode Lineart|Gray|Color [inactive]", std::nullopt},
      {"an inactive switch counts as absent", "    --speed[=(yes|no)] [inactive]", std::nullopt, true},
      {"the current value of a switch is no value of it", "    --speed[=(yes|no)] [yes] [advanced]",
       List({"yes", "no"}), true},
      {"a switch the backend may set itself", "    --speed[=(auto|yes|no)] [no]", List({"auto", "yes", "no"}), true},
      {"[hardware] and [advanced] behind the current value", "    --mode Gray|Color [Gray] [hardware]",
       List({"Gray", "Color"})},
      {"a current value holding brackets", "    --mode Gray[Error Diffusion]|True Gray [Gray[Error Diffusion]]",
       List({"Gray[Error Diffusion]", "True Gray"})},
      {"a line ending in CR LF", "    --mode Gray|Color [Color]\r", List({"Gray", "Color"})},
      {"a tab before the option", "\t--mode Gray|Color [Color]", List({"Gray", "Color"})},
      {"a word list of speeds with its unit behind the last", "    --speed 1|2|4us [2]", List({"1", "2", "4"}, "us"),
       true},
      {"a range of negative fractions", "    --speed -42.17..32768us (in steps of 2) [0]", Range(-42.17, 32768, "us"),
       true},
      {"auto| before a word list writes its bar twice", "    --speed auto||1|2|3 [1]", List({"1", "2", "3"}), true},
      {"auto| before a range", "    --speed auto|0..4 (in steps of 1) [0]", Range(0, 4), true},
      {"a longer name that starts the same", "    --mode-select Color|Gray [Color]", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    // A single line with no newline is read as the whole text.
    const DeviceOptions read = ReadDeviceOptions(row.line);
    EXPECT_EQ(row.speedLine ? read.speed : read.mode, row.mode);
  }
}

// The notes, the blank line, the group heading and both description lines all fail the leading '-'
// test once trimmed. That holds even for the line that quotes "[--mode Color]", so only --depth is
// read.
TEST(ReadDeviceOptions, TakesNoDescriptionOrHeadingForAnOption) {
  // A description that quotes option-like words, a group heading and
  // scanimage's own notes around the listing.
  const DeviceOptions read = ReadDeviceOptions(
      "Output format is not set, using pnm as a default.\n"
      "scanimage: rounded value of br-x from 215.9 to 215.88\n"
      "\n"
      "All options specific to device `x':\n"
      "  Scan Mode:\n"
      "    --depth 1|8 [8]\n"
      "        Number of bits per sample, typical values are 1 for \"line-art\" and 8\n"
      "        for multibit scans; [--mode Color] is set apart.\n"
      "  :\n");
  // The depth line's "[8]" is its current value and is not counted among its values.
  EXPECT_EQ(read.depth, List({"1", "8"}));
  // Mode stays absent, although "--mode" appears inside a description line.
  EXPECT_EQ(read.mode, std::nullopt);
  // Neither speed nor -x is printed as an option anywhere in this text.
  EXPECT_EQ(read.speed, std::nullopt);
  EXPECT_EQ(read.width, std::nullopt);
}

// Checks Offers against hand-built values. A listed word matches in any letter case, but only as a
// whole. A number must be read fully, with no tail, and then lie inside the range or equal a
// listed number by value rather than by spelling.
TEST(Offers, ListedWordsInAnyCaseAndNumbersInRangeOrList) {
  struct Row {
    const char* rule;
    // These are values as the parser would leave them, built by hand except in the last row.
    OptionValues values;
    std::string_view value;
    bool offered;
  };
  // "08" fails the word comparison with "8" but reads as the number 8, so it is offered. "16bit"
  // has a tail after its number and is refused, and "" is no number at all. In the last row the
  // range fails because ",..." is no unit, so the line reads as the one-entry list {"0..255,..."}.
  // That entry reads as 0 with a tail, so it equals no number.
  const Row rows[] = {
      {"the window's word against the device's spelling", List({"Gray", "Color"}), "color", true},
      {"every letter case", List({"Lineart", "Gray"}), "LINEART", true},
      {"a word the device lacks", List({"Color", "Gray"}), "lineart", false},
      {"part of a listed word is not the word", List({"True Gray"}), "Gray", false},
      {"a worded speed", List({"Slowest", "Normal", "Fastest"}), "normal", true},
      {"the lower end of a range", Range(0, 4), "0", true},
      {"the upper end of a range", Range(0, 4), "4", true},
      {"past the upper end", Range(0, 4), "5", false},
      {"leading zeros read as the number", Range(0, 4), "04", true},
      {"a fraction inside a range", Range(0, 4), "2.5", true},
      {"below a negative lower end", Range(-2, 2), "-3", false},
      {"a number with a tail is no number", Range(0, 4), "2x", false},
      {"nothing is no number", Range(0, 4), "", false},
      {"a number listed in a word list", List({"1", "2", "4"}, "us"), "4", true},
      {"a number a word list lacks", List({"1", "2", "4"}, "us"), "3", false},
      {"the same number written otherwise", List({"8", "16"}), "08", true},
      {"the unit is not part of the number", List({"8", "16"}, "bit"), "16bit", false},
      {"a switch offers yes and no, not a number", List({"yes", "no"}), "1", false},
      {"a vector takes many values, never one",
       *ReadDeviceOptions("    --speed 0..255,... (in steps of 1) [advanced]").speed, "1", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    EXPECT_EQ(Offers(row.values, row.value), row.offered);
  }
}

}  // namespace
}  // namespace morvid
