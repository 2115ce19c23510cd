// Checking finished image files: the images SANE's test device gives in
// every format scanimage writes, whole and cut at many places.
#include "cmdproc/scan/image_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/process.h"
#include "testsupport/run_program.h"
#include "testsupport/temp_directory.h"

namespace {

namespace fs = std::filesystem;

using cmdproc::CheckImageFile;
using cmdproc::ImageCheck;
using cmdproc::ImageFacts;
using cmdproc::ImageFormat;

// Pairs scanimage's output format with the ImageFormat the checker is told, so each scan is
// checked as what it was written as.
struct Format {
  const char* option;  // scanimage's --format
  ImageFormat format;
};
// The five formats CheckImageFile examines; Other and Bmp are checked apart, as they pass unread.
constexpr Format Formats[] = {{"pnm", ImageFormat::Pnm},
                              {"tiff", ImageFormat::Tiff},
                              {"png", ImageFormat::Png},
                              {"jpeg", ImageFormat::Jpeg},
                              {"pdf", ImageFormat::Pdf}};

// Line art is what a scanner gives in one bit a pixel; the test device
// gives it as grey of depth 1.
struct Mode {
  const char* name;
  std::vector<std::string> options;
};
// Three modes times five formats give the fifteen scans made once for the suite.
const Mode Modes[] = {{"colour", {"--mode", "Color"}},
                      {"grey", {"--mode", "Gray"}},
                      {"line art", {"--mode", "Gray", "--depth", "1"}}};

// 20 x 10 mm at 100 dpi.
const ImageFacts ScanSize{78, 39};

// Makes every scan once per suite by running scanimage and keeps the bytes in memory; each test
// then writes whole or cut copies to one file and checks that.
class ImageFileTest : public testing::Test {
 protected:
  // Each run asks SANE's test device for a 20 x 10 mm area at 100 dpi in one mode and format; a
  // nonzero exit fails setup with scanimage's error output, and each file is stored under a key
  // such as "grey.png".
  static void SetUpTestSuite() {
    directory_ = testsupport::MakeTempDirectory("morvid image file ");
    for (const Mode& mode : Modes) {
      for (const Format& format : Formats) {
        const fs::path image = directory_ / (std::string(mode.name) + "." + format.option);
        std::vector<std::string> arguments = {"-d", "test:0", "--test-picture", "Color pattern", "-x", "20",
                                              "-y", "10", "--resolution", "100"};
        arguments.insert(arguments.end(), mode.options.begin(), mode.options.end());
        arguments.insert(arguments.end(), {std::string("--format=") + format.option, "-o", image.string()});
        const testsupport::Outcome outcome =
            testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe", arguments, directory_);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        scans_[Key(mode.name, format.option)] = testsupport::ReadFile(image);
      }
    }
  }
  // Removes the scans and the checked file together with their directory.
  static void TearDownTestSuite() { fs::remove_all(directory_); }

  static std::string Key(std::string_view mode, std::string_view format) {
    return std::string(mode) + "." + std::string(format);
  }
  // Uses at(), so asking for a mode and format that were never scanned throws instead of giving an
  // empty scan.
  static const std::string& Scan(std::string_view mode, std::string_view format) {
    return scans_.at(Key(mode, format));
  }

  // Writes `bytes` to a file of their own and checks it as `format`.
  static ImageCheck Check(const std::string& bytes, ImageFormat format) {
    const fs::path path = directory_ / "checked";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // open reads the file; every check reuses the path "checked".
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    // Passing bytes.size() makes the checker see exactly the bytes written, for a cut copy as for
    // a whole one.
    ImageCheck check = CheckImageFile(fd, bytes.size(), format);
    close(fd);
    return check;
  }

  // Inline statics shared by every test in the suite and filled only in SetUpTestSuite.
  static inline fs::path directory_;
  static inline std::map<std::string, std::string> scans_;
};

// Every scan as written must be whole, with its size from its header.
TEST_F(ImageFileTest, EveryFormatAndModeScanimageWritesIsWholeWithItsSize) {
  for (const Mode& mode : Modes) {
    for (const Format& format : Formats) {
      SCOPED_TRACE(Key(mode.name, format.option));
      const ImageCheck check = Check(Scan(mode.name, format.option), format.format);
      EXPECT_EQ(check.cut, "");
      // A PDF gives a page in points, not the picture's pixels.
      if (format.format == ImageFormat::Pdf) {
        EXPECT_FALSE(check.facts);
      } else {
        // At 100 dpi, 20 mm is 78.7 pixels and 10 mm is 39.4; the expected 78 x 39 are those
        // figures without their fractions.
        EXPECT_EQ(check.facts, ScanSize);
      }
    }
  }
}

// Each scan is cut at nine places, from one byte kept up to only its last byte lost; every cut but
// the one noted below must be told.
TEST_F(ImageFileTest, ACutAnywhereIsTold) {
  struct Row {
    const char* place;
    // A function pointer: the captureless lambdas below convert to it, and late cuts such as size
    // - 2 follow each file's own length.
    std::uint64_t (*kept)(std::uint64_t size);  // how many of the file's bytes are left
  };
  const Row rows[] = {
      {"one byte kept", [](std::uint64_t) -> std::uint64_t { return 1; }},
      {"inside the magic number", [](std::uint64_t) -> std::uint64_t { return 3; }},
      {"behind the magic number", [](std::uint64_t) -> std::uint64_t { return 8; }},
      {"inside the header", [](std::uint64_t) -> std::uint64_t { return 20; }},
      {"behind the header", [](std::uint64_t) -> std::uint64_t { return 60; }},
      {"halfway", [](std::uint64_t size) { return size / 2; }},
      {"the last twelve bytes lost", [](std::uint64_t size) { return size - 12; }},
      {"the last two bytes lost", [](std::uint64_t size) { return size - 2; }},
      {"the last byte lost", [](std::uint64_t size) { return size - 1; }},
  };
  for (const Mode& mode : Modes) {
    for (const Format& format : Formats) {
      const std::string& whole = Scan(mode.name, format.option);
      for (const Row& row : rows) {
        SCOPED_TRACE(Key(mode.name, format.option) + ", " + row.place);
        const std::uint64_t kept = row.kept(whole.size());
        // Every cut must keep fewer bytes than the whole; the row keeping 60 bytes stops the loop
        // for a scan of 60 bytes or less.
        ASSERT_LT(kept, whole.size());
        const ImageCheck check = Check(whole.substr(0, kept), format.format);
        // A PDF ends in a line end that a reader can do without.
        if (format.format == ImageFormat::Pdf && kept == whole.size() - 1) {
          ASSERT_TRUE(whole.ends_with("%%EOF\n"));
          EXPECT_EQ(check.cut, "");
        } else {
          EXPECT_NE(check.cut, "");
        }
      }
    }
  }
}

// Grey scans cut at fixed byte counts must give the exact message and the facts known so far; the
// last five rows check whole files of one format as another.
TEST_F(ImageFileTest, TheMessageSaysWhatIsMissing) {
  struct Row {
    const char* format;
    ImageFormat as;
    std::uint64_t kept;
    std::string cut;
    std::optional<ImageFacts> facts;
  };
  const std::string& pnm = Scan("grey", "pnm");
  // A PNM 100 bytes short names both sizes, and the whole file is what its header promises; its
  // facts still come from the header, as they do for the PNG, JPEG and TIFF rows whose cuts lie
  // past their headers.
  const Row rows[] = {
      {"pnm", ImageFormat::Pnm, pnm.size() - 100,
       "the image is shorter than its header says: " + std::to_string(pnm.size() - 100) + " of " +
           std::to_string(pnm.size()) + " bytes",
       ScanSize},
      {"pnm", ImageFormat::Pnm, 10, "the PNM image ends inside its header", std::nullopt},
      {"png", ImageFormat::Png, 4, "the PNG image ends inside its first bytes", std::nullopt},
      {"png", ImageFormat::Png, 20, "the PNG image ends inside its header chunk (IHDR)", std::nullopt},
      {"png", ImageFormat::Png, 100, "the PNG image is cut short: it ends before its end chunk (IEND)", ScanSize},
      {"jpeg", ImageFormat::Jpeg, 80, "the JPEG image ends before its image data", std::nullopt},
      {"jpeg", ImageFormat::Jpeg, 1000, "the JPEG image is cut short: it ends before its end marker (EOI)",
       ScanSize},
      {"pdf", ImageFormat::Pdf, 1000, "the PDF file is cut short: it ends before its trailer (startxref and %%EOF)",
       std::nullopt},
      {"tiff", ImageFormat::Tiff, 100, "the TIFF image is cut short: its image directory lies behind the file's end",
       std::nullopt},
      {"tiff", ImageFormat::Tiff, 1000, "the TIFF image is cut short: its image data ends behind the file's end",
       ScanSize},
      {"pnm", ImageFormat::Png, 0, "the file does not start as a PNG image does", std::nullopt},
      {"png", ImageFormat::Jpeg, 0, "the file does not start as a JPEG image does", std::nullopt},
      {"jpeg", ImageFormat::Tiff, 0, "the file does not start as a TIFF image does", std::nullopt},
      {"tiff", ImageFormat::Pdf, 0, "the file does not start as a PDF file does", std::nullopt},
      {"pdf", ImageFormat::Pnm, 0, "the image does not start with a binary PNM header", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.format) + " kept " + std::to_string(row.kept));
    const std::string& whole = Scan("grey", row.format);
    // A kept count of 0 stands for the whole file.
    const ImageCheck check = Check(row.kept == 0 ? whole : whole.substr(0, row.kept), row.as);
    EXPECT_EQ(check.cut, row.cut);
    EXPECT_EQ(check.facts, row.facts);
  }
}

// What scanimage writes into a pipe, read to its end.
std::string ScanIntoAPipe(const std::vector<std::string>& arguments) {
  // The child's standard output goes to the pipe's write end, and its input and error streams are
  // null, so only the image is read.
  platform::Pipe output = platform::OpenPipe();
  const std::string scanimage = (fs::path(MORVID_TEST_BIN_DIR) / "scanimage.exe").string();
  platform::ProcessStart start{scanimage, {scanimage}};
  start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
  start.nullStreams = {STDIN_FILENO, STDERR_FILENO};
  start.replacements = {{STDOUT_FILENO, output.writeEnd.Get()}};
  start.endsWithParent = true;
  const platform::StartedProcess child = platform::StartProcess(start);
  // The parent closes its copy of the write end, so the read sees end of file once scanimage
  // exits, not only at the deadline.
  output.writeEnd.Reset();
  EXPECT_GT(child.pid, 0) << std::strerror(child.error);
  // Without a child there is nothing to read or wait for.
  if (child.pid <= 0) return {};
  std::string out;
  EXPECT_TRUE(platform::ReadToEnd(output.readEnd.Get(), std::chrono::steady_clock::now() + testsupport::RunDeadline, out))
      << std::strerror(errno);
  // Waits only after reading to the end, so a full pipe cannot hold the child back from exiting.
  const std::optional<int> status = platform::WaitForExit(child.pid);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  return out;
}

// scanimage exits with 0 here, yet the check must still find the PDF without its trailer.
TEST_F(ImageFileTest, APdfWrittenIntoAPipeHasNoTrailer) {
  // scanimage finds the places of a PDF's objects in the file it writes;
  // into a pipe it gives up before the trailer and still ends well.
  const std::string pdf =
      ScanIntoAPipe({"-d", "test:0", "-x", "20", "-y", "10", "--resolution", "100", "--format=pdf"});
  ASSERT_TRUE(pdf.starts_with("%PDF-"));
  EXPECT_EQ(Check(pdf, ImageFormat::Pdf).cut,
            "the PDF file is cut short: it ends before its trailer (startxref and %%EOF)");
}

TEST_F(ImageFileTest, EmptyFilesUnreadableFilesAndOtherNames) {
  for (const Format& format : Formats) {
    SCOPED_TRACE(format.option);
    // A size of 0 is told as empty before any byte is read, for each of the five checked formats.
    EXPECT_EQ(Check("", format.format).cut, "the file is empty");
  }
  // Whatever a name without a format of its own holds is taken as it is.
  for (const ImageFormat format : {ImageFormat::Other, ImageFormat::Bmp}) {
    // Other and Bmp return before the size is even looked at, so an empty file or the first 40
    // bytes of a PNM pass as whole with no facts.
    const ImageCheck check = Check("", format);
    EXPECT_EQ(check.cut, "");
    EXPECT_FALSE(check.facts);
    EXPECT_EQ(Check(Scan("grey", "pnm").substr(0, 40), format).cut, "");
  }

  // A directory opened as the file makes pread fail; the first read error is kept and its strerror
  // text replaces whatever the PNG check found, and 4096 only makes sure reads are tried.
  const int directory = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  EXPECT_EQ(CheckImageFile(directory, 4096, ImageFormat::Png).cut, "the image could not be read back: Is a directory");
  close(directory);
}

}  // namespace
