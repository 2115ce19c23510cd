/*
 * Reads the header of a binary PNM image from the first bytes of a file. ReadPnmHeader checks the
 * two-byte magic, then a Reader walks on from behind it to read the width, the height and, except
 * for bitmaps, the largest sample value, skipping white space and "#" comments. Each step either
 * succeeds or writes into a shared result: PnmNeedsMore where more bytes could still complete the
 * header, PnmNotAnImage where none could. That result is returned at once. ImageBytes turns the
 * fields into the size the whole file should reach.
 */
#include "cmdproc/scan/pnm_header.h"

namespace cmdproc {
namespace {

// Far beyond any scan, small enough that width * height * 6 cannot overflow.
constexpr std::uint64_t MaxField = std::uint64_t{1} << 24;
// The largest value two bytes a sample can hold; "65536" is not an image.
constexpr std::uint64_t MaxSampleValue = 65535;

bool IsWhiteSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) noexcept { return c >= '0' && c <= '9'; }

class Reader {
 public:
  explicit Reader(std::string_view text) noexcept : text_(text) {}

  // Skips white space and comments, then reads a decimal number. Returns
  // false with `result` set when the header cannot be read (yet).
  bool Number(std::uint64_t limit, std::uint64_t& value, PnmHeaderResult& result) noexcept {
    // A comment stops before its CR or LF, which the next round skips as white space. Running out
    // of bytes here only means the number has not been written yet.
    while (true) {
      if (at_ == text_.size()) return NeedMore(result);
      if (IsWhiteSpace(text_[at_])) {
        ++at_;
      } else if (text_[at_] == '#') {
        while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
      } else {
        break;
      }
    }
    // The loop above only breaks with at_ inside the text, so this index is valid.
    if (!IsDigit(text_[at_])) return Fail(result, "the PNM header holds something other than a number");
    value = 0;
    while (at_ < text_.size() && IsDigit(text_[at_])) {
      value = value * 10 + static_cast<std::uint64_t>(text_[at_] - '0');
      // Checked after every digit, so value is at most the limit before the next multiply and
      // cannot overflow. With a limit of 2^24 (16,777,216), "99999999999999999999" fails at its
      // eighth digit (99,999,999).
      if (value > limit) return Fail(result, "the PNM header gives a size beyond any image");
      ++at_;
    }
    // The number may still go on in bytes not written yet.
    if (at_ == text_.size()) return NeedMore(result);
    // "1x" fails here: a number must be followed by white space or a comment.
    if (!IsWhiteSpace(text_[at_]) && text_[at_] != '#') return Fail(result, "the PNM header holds something other than a number");
    return true;
  }

  // The samples begin behind exactly one white-space byte after the last
  // number.
  bool EndOfHeader(std::uint64_t& headerBytes, PnmHeaderResult& result) const noexcept {
    // Number returned true only with at_ inside the text. A "#" here fails, so no comment may sit
    // between the last number and the samples.
    if (!IsWhiteSpace(text_[at_])) return Fail(result, "the PNM header does not end in white space");
    // Counts that one byte: "P5 4 2 255\r" stops at 10 and gives 11.
    headerBytes = at_ + 1;
    return true;
  }

 private:
  static bool NeedMore(PnmHeaderResult& result) noexcept {
    result = PnmNeedsMore{};
    return false;
  }
  static bool Fail(PnmHeaderResult& result, std::string_view reason) noexcept {
    result = PnmNotAnImage{reason};
    return false;
  }

  std::string_view text_;
  // ReadPnmHeader has checked the two magic bytes before any Reader is used.
  std::size_t at_ = 2;  // behind the magic number
};

}  // namespace

// A bitmap row is padded to whole bytes: 19 pixels give (19 + 7) / 8 = 3 bytes, 19 rows 57, plus a
// 29-byte header 86. Grey in 16 bits: 19 * 1 * 2 = 38 a row.
std::uint64_t PnmHeader::ImageBytes() const noexcept {
  const std::uint64_t rowBytes = kind == Kind::Bitmap ? (width + 7) / 8
                                 : width * (kind == Kind::Color ? 3 : 1) * (maxValue > 255 ? 2 : 1);
  return headerBytes + rowBytes * height;
}

PnmHeaderResult ReadPnmHeader(std::string_view start) noexcept {
  // An empty start or a lone "P" could still become a header.
  if (start.empty() || (start.size() == 1 && start[0] == 'P')) return PnmNeedsMore{};
  // From here on start holds at least two bytes. Only binary P4 to P6 pass; a plain-text "P3" does
  // not.
  if (start[0] != 'P' || start[1] < '4' || start[1] > '6') return PnmNotAnImage{"the image does not start with a binary PNM header"};
  PnmHeader header;
  header.kind = start[1] == '4' ? PnmHeader::Kind::Bitmap : start[1] == '5' ? PnmHeader::Kind::Gray : PnmHeader::Kind::Color;
  Reader reader(start);
  PnmHeaderResult result;
  // Width before height; the first failure stops the reading with result already set.
  if (!reader.Number(MaxField, header.width, result) || !reader.Number(MaxField, header.height, result)) return result;
  // A bitmap has no largest-value field, so maxValue keeps its default of 1.
  if (header.kind != PnmHeader::Kind::Bitmap) {
    if (!reader.Number(MaxSampleValue, header.maxValue, result)) return result;
    // A largest value of 0 would leave no sample value to store.
    if (header.maxValue == 0) return PnmNotAnImage{"the PNM header gives a largest sample value of 0"};
  }
  if (!reader.EndOfHeader(header.headerBytes, result)) return result;
  return header;
}

}  // namespace cmdproc
