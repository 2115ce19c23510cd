// A settings record from anyone, a mode, the viewer box and an output name,
// taken through the Scan checks to the script and read back as the command
// processor reads it: whatever passes the checks must make exactly the four
// or five documented lines, and the only programs they start are scanimage
// and the viewer.
//
// Input: one byte of switches (bit 0 the viewer box, the rest the mode),
// then the 1301 bytes of the record (a shorter input leaves the rest zero,
// as a short settings file does), then the output file name.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cmdproc/line_parser.h"
#include "core/sane_location.h"
#include "core/scan_command.h"
#include "core/scan_script.h"
#include "core/scan_values.h"
#include "core/script_entry_checks.h"
#include "text/image_format.h"
#include "text/text.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// The script as written to disk, cut where the processor ends its lines.
std::vector<std::string> LinesAsRead(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) (text += line) += "\r\n";
  std::vector<std::string> read;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    read.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  Require(start == text.size());
  return read;
}

// A builtin line: its first word is the builtin's, case-blind.
void RequireBuiltin(const std::string& line, std::string_view builtin) {
  const cmdproc::ParsedLine parsed = cmdproc::ParseLine(line);
  Require(parsed.kind == cmdproc::ParsedLine::Kind::Command && morvid::EqualsIgnoreCase(parsed.word, builtin));
}

// The program a command line starts, through START when it begins so.
cmdproc::CommandLine Started(const std::string& line, bool throughStart) {
  const cmdproc::ParsedLine parsed = cmdproc::ParseLine(line);
  Require(parsed.kind == cmdproc::ParsedLine::Kind::Command);
  if (!throughStart) return parsed.command;
  Require(morvid::EqualsIgnoreCase(parsed.word, "start"));
  return cmdproc::ParseStart(parsed.rest).command;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool viewer = (data[0] & 1) != 0;
  const int modeIndex = (data[0] >> 1) % 3;
  ++data;
  --size;
  morvid::TScanDetails details;
  const std::size_t recordBytes = std::min(size, sizeof details);
  std::memcpy(&details, data, recordBytes);
  const std::string output(reinterpret_cast<const char*>(data) + recordBytes, size - recordBytes);
  const std::string_view viewerProgram = details.PMViewPath.View();

  const morvid::SaneLocation sane = morvid::SaneLocationOf(details.ScanimagePath.View());
  const morvid::ScriptEntries entries{.typedScannerName = details.ScannerName.View(),
                                      .ScannerName = details.ScannerName.View(),
                                      .ScannerSpeed = details.ScannerSpeed.View(),
                                      .SaneDrive = sane.SaneDrive,
                                      .SaneDir = sane.SaneDir,
                                      .SaneCdDir = sane.SaneCdDir,
                                      .Resolution = details.Resolution.View(),
                                      .outputFile = output,
                                      .viewer = viewer,
                                      .viewerProgram = viewerProgram};
  // Scan refuses these before writing anything: a path to scanimage.exe
  // without a drive, and what the script checks find.
  if (sane.SaneDrive.empty() || morvid::ScriptEntryProblem(entries)) return 0;

  morvid::CountedString<8> mode;
  const morvid::ScanCommandText command =
      morvid::BuildScanCommand(details.ScannerName.View(), details.ScannerSpeed.View(), details.Resolution.View(),
                               "0", "0", "215", "296", modeIndex, output, mode);
  const morvid::ScanScript script = morvid::ComposeScanScript(sane.SaneDrive, sane.SaneCdDir, sane.SaneDir,
                                                              command.text, viewer, viewerProgram, output);
  if (command.tooLong || script.tooLong) return 0;

  const std::vector<std::string> lines = LinesAsRead(script.lines);
  Require(lines.size() == (viewer ? 5u : 4u));
  for (const std::string& line : lines) Require(line.ends_with('\r') && line.find('\r') == line.size() - 1);

  RequireBuiltin(lines[0], "SET");
  Require(cmdproc::ParseLine(lines[1]).kind == cmdproc::ParsedLine::Kind::Drive);
  RequireBuiltin(lines[2], "CD");

  const cmdproc::CommandLine scan = Started(lines[3], viewer);
  Require(scan.program == "scanimage");
  // Every value lands as the one word behind its own option.
  std::vector<std::string> expected = {"-d", details.ScannerName.Str(), "--mode", mode.Str()};
  if (morvid::SpeedOptionWritten(details.ScannerSpeed.View()))
    expected.insert(expected.end(), {"--speed", details.ScannerSpeed.Str()});
  expected.insert(expected.end(), {"-l", "0", "-t", "0", "-x", "215", "-y", "296", "--resolution",
                                   details.Resolution.Str()});
  // The name's extension asks scanimage for its format, and nothing else.
  switch (morvid::FormatOfName(output)) {
    case morvid::ImageFormat::Tiff: expected.push_back("--format=tiff"); break;
    case morvid::ImageFormat::Png: expected.push_back("--format=png"); break;
    case morvid::ImageFormat::Jpeg: expected.push_back("--format=jpeg"); break;
    case morvid::ImageFormat::Pdf: expected.push_back("--format=pdf"); break;
    default: break;
  }
  Require(scan.arguments == expected);
  Require(scan.redirection && scan.redirection->kind == cmdproc::RedirectionKind::Output &&
          scan.redirection->target == cmdproc::TrimBlanks(output));

  if (viewer) Require(Started(lines[4], true).program == viewerProgram);
  return 0;
}
