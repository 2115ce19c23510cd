/*
 * Table tests for the entry checks. Each row starts from a fresh copy of Sound(), applies one
 * change through a captureless lambda, and expects either no problem or the exact first message
 * ScriptEntryProblem returns. One table covers what the fields may hold and still pass, one covers
 * each refusal in field order, and a third maps output names and mode indices to
 * ImageFormatProblem's answers.
 */
#include "core/script_entry_checks.h"

#include <gtest/gtest.h>

#include <string>

namespace morvid {
namespace {

// Entries that scan with SANE's test device and pass every check.
ScriptEntries Sound() {
  // The blanks in SaneDir and the output name pass because those values are only checked for
  // control characters; typed and cut scanner names are equal, so no length advice is given.
  return {.typedScannerName = "test:0",
          .ScannerName = "test:0",
          .ScannerSpeed = "0",
          .SaneDrive = "C:",
          .SaneDir = "C:\\sane bin\\",
          .SaneCdDir = "\\sane bin",
          .Resolution = "300",
          .outputFile = "C:\\scans\\page one.pnm",
          .viewer = true,
          .viewerProgram = "C:\\pmview\\pmview.exe"};
}

TEST(ScriptEntryProblem, WhatTheFieldsLetBeTypedPasses) {
  struct Row {
    const char* rule;
    // A captureless lambda converts to this plain function pointer, which lets every row be an
    // aggregate in a const array.
    void (*change)(ScriptEntries&);
  };
  // The speed rows pass only because ScriptEntryProblem applies the one-word rule to a speed when
  // SpeedOptionWritten reports it written; " 1 -o x" and "-1" are expected to count as not
  // written.
  const Row rows[] = {
      {"the sound entries", [](ScriptEntries&) {}},
      {"a speed of 05 is one word", [](ScriptEntries& e) { e.ScannerSpeed = "05"; }},
      {"an empty speed is not written", [](ScriptEntries& e) { e.ScannerSpeed = ""; }},
      {"a speed after a blank is not written", [](ScriptEntries& e) { e.ScannerSpeed = " 1 -o x"; }},
      {"a speed with a leading minus is not written", [](ScriptEntries& e) { e.ScannerSpeed = "-1"; }},
      {"a resolution of 00 passes", [](ScriptEntries& e) { e.Resolution = "00"; }},
      {"a scanner name of exactly 20 characters", [](ScriptEntries& e) {
         // "net:" (4) plus "host:" (5) plus eleven letters is 20 characters; typed and cut names
         // have the same length, so NameAdvice returns nothing and the name passes as one word.
         e.typedScannerName = e.ScannerName = "net:host:abcdefghijk";
       }},
      {"shell characters inside a word are plain", [](ScriptEntries& e) { e.ScannerName = "a;b&c|d>e"; }},
      {"letters beyond ASCII are no controls", [](ScriptEntries& e) { e.outputFile = "C:\\Bilder\\Ähre é.pnm"; }},
      {"a quote inside the viewer path is plain to START /F",
       [](ScriptEntries& e) { e.viewerProgram = "C:\\bin\\it\"s.exe"; }},
      {"a viewer that is off is not looked at", [](ScriptEntries& e) {
         // ScriptEntryProblem returns before reading the viewer program when the viewer line is
         // off, so even a line break there passes.
         e.viewer = false;
         e.viewerProgram = "C:\\x\r\ntouch y";
       }},
  };
  for (const Row& row : rows) {
    // Labels a failure with its row's rule, since every row shares the one EXPECT_EQ below.
    SCOPED_TRACE(row.rule);
    // A fresh copy per row keeps one row's change out of the next.
    ScriptEntries entries = Sound();
    row.change(entries);
    EXPECT_EQ(ScriptEntryProblem(entries), std::nullopt);
  }
}

TEST(ScriptEntryProblem, RefusesWhatWouldChangeTheScript) {
  struct Row {
    const char* rule;
    void (*change)(ScriptEntries&);
    std::string_view message;
  };
  // The three one-word messages differ only in the field's name, so they are built from this
  // shared tail.
  constexpr std::string_view oneWord =
      " must be one word: no blanks or '\"', and no '-', '<', '>' or '2>' at its start";
  const std::string nameWord = "Scanner name" + std::string(oneWord);
  const std::string speedWord = "Scanner speed" + std::string(oneWord);
  const std::string resolutionWord = "Scan Resolution" + std::string(oneWord);
  const std::string_view viewerWord =
      "Path to PMView must be one word: no blanks, and no '\"', '/', '<', '>' or '2>' at its start";
  const Row rows[] = {
      {"a typed name cut to 20", [](ScriptEntries& e) {
         // Typed 21 characters, kept 20: the typed name is longer, and with no ":libusb:" in it
         // the advice is only the list or an alias.
         e.typedScannerName = "net:host:abcdefghijkl";
         e.ScannerName = "net:host:abcdefghijk";
       }, "Scanner name longer than 20 characters - choose the scanner in the list under the field (press Down "
          "there), or use a SANE alias of at most 20 characters"},
      {"a USB name past 20: the backend's bare name survives re-plugging", [](ScriptEntries& e) {
         // "epson2" (6) plus ":libusb:" (8) plus "001:004" (7) is 21; the USB marker adds the
         // backend's bare name before the alias.
         e.typedScannerName = "epson2:libusb:001:004";
         e.ScannerName = "epson2:libusb:001:00";
       }, "Scanner name longer than 20 characters - choose the scanner in the list under the field (press Down "
          "there), or enter epson2 for the backend's first scanner, or use a SANE alias of at most 20 characters"},
      {"a discovered airscan name: an alias ends at its first blank", [](ScriptEntries& e) {
         // Each word between blanks is one argument word, so the blank advice wins although the
         // name is also too long, and the airscan backend adds the airscan.conf tail.
         e.typedScannerName = "airscan:e0:Brother MFC-L2750DW series";
         e.ScannerName = "airscan:e0:Brother M";
       }, "Scanner name has blanks, which a SANE alias cannot hold - choose the scanner in the list under the field "
          "(press Down there), or enter airscan for the backend's first scanner, or give the device a short name in "
          "airscan.conf's [devices] section"},
      {"a short name with blanks gets its backend too", [](ScriptEntries& e) {
         // This name fits in 20, yet the blank advice comes from NameAdvice rather than the
         // one-word message; "test:0 -o" fails WordsOfADeviceName on "-o" and falls through to
         // nameWord instead.
         e.typedScannerName = e.ScannerName = "net:lan:Office MFP";
       }, "Scanner name has blanks, which a SANE alias cannot hold - choose the scanner in the list under the field "
          "(press Down there), or enter net for the backend's first scanner"},
      {"a line end in the name", [](ScriptEntries& e) { e.typedScannerName = e.ScannerName = "t\r\ntouch"; },
       "Scanner name holds a control character - enter it again"},
      {"a blank in the name", [](ScriptEntries& e) { e.typedScannerName = e.ScannerName = "test:0 -o"; }, nameWord},
      {"a name that is an option", [](ScriptEntries& e) { e.typedScannerName = e.ScannerName = "-otest"; },
       nameWord},
      {"a name that is a redirection", [](ScriptEntries& e) { e.typedScannerName = e.ScannerName = ">x"; },
       nameWord},
      {"a quote in the name joins the words behind it",
       [](ScriptEntries& e) { e.typedScannerName = e.ScannerName = "test:0\""; }, nameWord},
      {"a lone line feed in the speed", [](ScriptEntries& e) { e.ScannerSpeed = "1\ntouch x"; },
       "Scanner speed holds a control character - enter it again"},
      {"a written speed with a blank", [](ScriptEntries& e) { e.ScannerSpeed = "1 -o x"; }, speedWord},
      {"a written speed that redirects errors", [](ScriptEntries& e) { e.ScannerSpeed = "2>x"; }, speedWord},
      {"a written speed with a quote", [](ScriptEntries& e) { e.ScannerSpeed = "1\""; }, speedWord},
      {"an escape in the directory of scanimage.exe", [](ScriptEntries& e) { e.SaneCdDir = "\\a\x1b]0;t\a"; },
       "Path to scanimage.exe holds a control character - browse for it again"},
      {"a resolution with an option behind it", [](ScriptEntries& e) { e.Resolution = "75 -o C:\\x.pnm"; },
       resolutionWord},
      {"a resolution that is an option", [](ScriptEntries& e) { e.Resolution = "-o"; }, resolutionWord},
      {"a resolution that redirects input", [](ScriptEntries& e) { e.Resolution = "<x"; }, resolutionWord},
      {"a quoted resolution", [](ScriptEntries& e) { e.Resolution = "\"300\""; }, resolutionWord},
      {"a NUL in the resolution", [](ScriptEntries& e) { e.Resolution = std::string_view("7\0" "5", 3); },
       "Scan Resolution holds a control character - enter it again"},
      {"a DEL in the output name", [](ScriptEntries& e) { e.outputFile = "C:\\a\x7f.pnm"; },
       "Filename to save scan to holds a control character - enter it again"},
      {"a C1 control in the output name", [](ScriptEntries& e) { e.outputFile = "C:\\a\xc2\x9b" "2J.pnm"; },
       "Filename to save scan to holds a control character - enter it again"},
      {"a line end in the viewer", [](ScriptEntries& e) { e.viewerProgram = "C:\\v.exe\r\ntouch y"; },
       "Path to PMView holds a control character - browse for it again"},
      {"a viewer path with a blank starts its first word", [](ScriptEntries& e) {
         // The viewer check uses IsOneWord, which refuses any blank or tab whatever follows it.
         e.viewerProgram = "C:\\usr\\bin\\rm C:\\x";
       }, viewerWord},
      {"a viewer path that START takes for a title", [](ScriptEntries& e) { e.viewerProgram = "\"t\""; },
       viewerWord},
      {"a viewer path that START takes for its option", [](ScriptEntries& e) { e.viewerProgram = "/B"; },
       viewerWord},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    ScriptEntries entries = Sound();
    row.change(entries);
    // The expected message is a string_view; the strings it views live until the end of this test
    // body.
    EXPECT_EQ(ScriptEntryProblem(entries), std::optional(row.message));
  }
}

TEST(ImageFormatProblem, RefusesWhatScanimageCannotWrite) {
  constexpr std::string_view bitmap =
      "Cannot scan to a Bitmap (.bmp) file - save scan as .pnm, .tif, .tiff, .png, .jpg, .jpeg or .pdf";
  constexpr std::string_view pdf =
      "PDF scans only in Colour - choose Colour, or save scan as .pnm, .tif, .tiff, .png, .jpg or .jpeg";
  struct Row {
    std::string_view output;
    int modeIndex;  // 0 colour, 1 grey, 2 line art
    std::optional<std::string_view> problem;
  };
  // The rows expect the extension to match without regard to case, only the file name's last
  // extension to count ("page.bmp.pnm" passes), and a folder's extension to be ignored.
  const Row rows[] = {
      {"C:\\scans\\page.bmp", 0, bitmap},
      {"C:\\scans\\PAGE.BMP", 2, bitmap},
      {"C:\\scans\\page.pdf", 0, std::nullopt},
      {"C:\\scans\\page.pdf", 1, pdf},
      {"C:\\scans\\PAGE.PDF", 2, pdf},
      {"C:\\scans\\page.pnm", 2, std::nullopt},
      {"C:\\scans\\page.tif", 2, std::nullopt},
      {"C:\\scans\\page.png", 2, std::nullopt},
      {"C:\\scans\\page.jpg", 2, std::nullopt},
      {"C:\\scans\\page.jpeg", 1, std::nullopt},
      {"C:\\scans\\page.bmp.pnm", 0, std::nullopt},
      {"C:\\scans.bmp\\page", 0, std::nullopt},
  };
  for (const Row& row : rows) {
    // The trace names both output and mode, since several rows repeat one path in different modes.
    SCOPED_TRACE(std::string(row.output) + " in mode " + std::to_string(row.modeIndex));
    EXPECT_EQ(ImageFormatProblem(row.output, row.modeIndex), row.problem);
  }
}

}  // namespace
}  // namespace morvid
