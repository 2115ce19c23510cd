#include "cmdproc/scan/image_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <variant>
#include <vector>

#include "cmdproc/scan/image_progress.h"
#include "cmdproc/scan/pnm_header.h"

namespace cmdproc {
namespace {

// The file's bytes, read where they are needed. Reads never go behind
// `size`; a read that fails is remembered, and told in place of what the
// missing bytes would seem to say.
class FileBytes {
 public:
  FileBytes(int fd, std::uint64_t size) noexcept : fd_(fd), size_(size) {}

  [[nodiscard]] std::uint64_t Size() const noexcept { return size_; }
  [[nodiscard]] int Error() const noexcept { return error_; }

  // Up to `count` bytes from `offset`; fewer where the file ends.
  [[nodiscard]] std::string Read(std::uint64_t offset, std::uint64_t count) {
    std::string bytes;
    if (offset >= size_) return bytes;
    bytes.resize(static_cast<std::size_t>(std::min(count, size_ - offset)));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && error_ == 0) error_ = errno;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }

 private:
  int fd_;
  std::uint64_t size_;
  int error_ = 0;
};

ImageCheck Cut(std::string why, std::optional<ImageFacts> facts = std::nullopt) { return {std::move(why), facts}; }

std::uint64_t BigEndian(std::string_view bytes, std::size_t at, std::size_t width) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

std::uint64_t LittleEndian(std::string_view bytes, std::size_t at, std::size_t width) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i - 1]);
  return value;
}

// The file's first bytes are not `magic`: a start of it is a cut file,
// anything else is not this format at all.
// `kind` names it: "PNG image", "PDF file".
ImageCheck WrongStart(std::string_view head, std::string_view magic, std::string_view kind) {
  if (magic.starts_with(head)) return Cut("the " + std::string(kind) + " ends inside its first bytes");
  return Cut("the file does not start as a " + std::string(kind) + " does");
}

ImageCheck CheckPnm(FileBytes& file) {
  const std::string head = file.Read(0, ImageProgress::HeadSize);
  const PnmHeaderResult result = ReadPnmHeader(head);
  if (const auto* notImage = std::get_if<PnmNotAnImage>(&result)) return Cut(std::string(notImage->reason));
  if (std::holds_alternative<PnmNeedsMore>(result)) {
    if (head.size() < ImageProgress::HeadSize) return Cut("the PNM image ends inside its header");
    return Cut("the PNM header does not end");
  }
  const PnmHeader& header = std::get<PnmHeader>(result);
  const ImageFacts facts{header.width, header.height};
  if (file.Size() < header.ImageBytes())
    return Cut("the image is shorter than its header says: " + std::to_string(file.Size()) + " of " +
                   std::to_string(header.ImageBytes()) + " bytes",
               facts);
  return {{}, facts};
}

ImageCheck CheckPng(FileBytes& file) {
  constexpr std::string_view Signature("\x89PNG\r\n\x1a\n", 8);
  constexpr std::uint64_t HeaderChunk = 8 + 4 + 4 + 13;
  const std::string head = file.Read(0, HeaderChunk);
  if (!head.starts_with(Signature)) return WrongStart(head, Signature, "PNG image");
  if (head.size() < HeaderChunk) return Cut("the PNG image ends inside its header chunk (IHDR)");
  if (BigEndian(head, 8, 4) != 13 || head.compare(12, 4, "IHDR") != 0)
    return Cut("the PNG image does not begin with its header chunk (IHDR)");
  const ImageFacts facts{BigEndian(head, 16, 4), BigEndian(head, 20, 4)};

  // Each chunk: length, type, data, CRC. Only the lengths and types are
  // read, so a scan of any size takes one small read per chunk.
  const std::string endsEarly = "the PNG image is cut short: it ends before its end chunk (IEND)";
  std::uint64_t at = Signature.size();
  while (true) {
    const std::string chunk = file.Read(at, 8);
    if (chunk.size() < 8) return Cut(endsEarly, facts);
    const std::uint64_t end = at + 12 + BigEndian(chunk, 0, 4);
    if (end > file.Size()) return Cut(endsEarly, facts);
    if (chunk.compare(4, 4, "IEND") == 0) {
      if (end != file.Size()) return Cut("the PNG image goes on behind its end chunk (IEND)", facts);
      return {{}, facts};
    }
    at = end;
  }
}

// Markers that stand alone, without a length: TEM, RST0 to RST7, SOI.
bool StandsAlone(unsigned char marker) noexcept {
  return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

// SOF0 to SOF15 give the frame's size; C4 (DHT), C8 (JPG) and CC (DAC)
// share their range and do not.
bool StartsFrame(unsigned char marker) noexcept {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

ImageCheck CheckJpeg(FileBytes& file) {
  constexpr std::string_view StartOfImage("\xFF\xD8", 2);
  const std::string head = file.Read(0, 2);
  if (head != StartOfImage) return WrongStart(head, StartOfImage, "JPEG image");

  // The segments before the image data carry their lengths; the data
  // itself is read as far as its last two bytes only, as no marker but
  // EOI can stand there unescaped.
  const std::string endsInHeader = "the JPEG image ends before its image data";
  std::optional<ImageFacts> facts;
  std::uint64_t at = 2;
  while (true) {
    const std::string marker = file.Read(at, 4);
    if (marker.size() < 2) return Cut(endsInHeader, facts);
    if (static_cast<unsigned char>(marker[0]) != 0xFF)
      return Cut("the JPEG image holds something other than a marker between its segments", facts);
    const auto kind = static_cast<unsigned char>(marker[1]);
    if (kind == 0xFF) {  // a fill byte before the marker
      at += 1;
      continue;
    }
    if (StandsAlone(kind)) {
      at += 2;
      continue;
    }
    if (kind == 0xD9) return Cut("the JPEG image ends before any image data", facts);
    if (marker.size() < 4) return Cut(endsInHeader, facts);
    const std::uint64_t length = BigEndian(marker, 2, 2);
    if (length < 2) return Cut("the JPEG image holds a segment of impossible length", facts);
    if (StartsFrame(kind)) {
      const std::string frame = file.Read(at + 4, 5);  // precision, height, width
      if (frame.size() < 5) return Cut(endsInHeader, facts);
      facts = ImageFacts{BigEndian(frame, 3, 2), BigEndian(frame, 1, 2)};
    }
    at += 2 + length;
    if (kind == 0xDA) break;  // SOS: the image data follows its header
  }
  if (!facts) return Cut("the JPEG image does not give its size (SOF) before its image data");
  const std::string end = file.Read(file.Size() - 2, 2);
  if (at > file.Size() - 2 || end != std::string_view("\xFF\xD9", 2))
    return Cut("the JPEG image is cut short: it ends before its end marker (EOI)", facts);
  return {{}, facts};
}

ImageCheck CheckPdf(FileBytes& file) {
  constexpr std::string_view Header = "%PDF-";
  const std::string head = file.Read(0, Header.size());
  if (head != Header) return WrongStart(head, Header, "PDF file");

  // Readers look for the end of the file in its last 1024 bytes: "%%EOF",
  // and before it "startxref" with where the cross-reference table starts.
  constexpr std::uint64_t TailSize = 1024;
  const std::uint64_t tailStart = file.Size() - std::min(file.Size(), TailSize);
  const std::string tailBytes = file.Read(tailStart, TailSize);
  std::string_view tail = tailBytes;
  while (!tail.empty() && std::string_view(" \t\r\n\f").find(tail.back()) != std::string_view::npos)
    tail.remove_suffix(1);
  const std::string cut = "the PDF file is cut short: it ends before its trailer (startxref and %%EOF)";
  if (!tail.ends_with("%%EOF")) return Cut(cut);
  tail.remove_suffix(5);
  const std::size_t startxref = tail.rfind("startxref");
  if (startxref == std::string_view::npos) return Cut(cut);
  const std::string_view offset = tail.substr(startxref + 9);
  const std::size_t digits = offset.find_first_of("0123456789");
  if (digits == std::string_view::npos || offset.find_first_not_of(" \t\r\n") != digits) return Cut(cut);
  return {};
}

// A TIFF directory entry: tag, type, count, and the value or where the
// values are.
struct TiffEntry {
  std::uint64_t tag = 0, type = 0, count = 0;
  std::string value;  // the four bytes of the value field
};

class TiffReader {
 public:
  TiffReader(FileBytes& file, bool littleEndian) : file_(file), little_(littleEndian) {}

  [[nodiscard]] std::uint64_t Number(std::string_view bytes, std::size_t at, std::size_t width) const noexcept {
    return little_ ? LittleEndian(bytes, at, width) : BigEndian(bytes, at, width);
  }

  // The entry's SHORT or LONG values, inline or where the entry points;
  // nothing when they are of another type, or too many. `outside` tells
  // that they lie (in part) behind the file's end.
  [[nodiscard]] std::optional<std::vector<std::uint64_t>> Values(const TiffEntry& entry, bool& outside) const {
    outside = false;
    const std::size_t width = entry.type == 3 ? 2 : entry.type == 4 ? 4 : 0;
    if (width == 0 || entry.count > MaxValues) return std::nullopt;
    const std::uint64_t bytes = entry.count * width;
    const std::string data = bytes <= 4 ? entry.value : file_.Read(Number(entry.value, 0, 4), bytes);
    outside = data.size() < bytes;
    if (outside) return std::nullopt;
    std::vector<std::uint64_t> values;
    for (std::uint64_t i = 0; i < entry.count; ++i) values.push_back(Number(data, i * width, width));
    return values;
  }

  // Far more strips or tiles than any scan is cut into.
  static constexpr std::uint64_t MaxValues = std::uint64_t{1} << 20;

 private:
  FileBytes& file_;
  bool little_;
};

ImageCheck CheckTiff(FileBytes& file) {
  constexpr std::string_view Little("II*\0", 4);
  constexpr std::string_view Big("MM\0*", 4);
  const std::string head = file.Read(0, 8);
  if (!head.starts_with(Little) && !head.starts_with(Big))
    return WrongStart(head, head.starts_with('M') ? Big : Little, "TIFF image");
  if (head.size() < 8) return Cut("the TIFF image ends inside its header");
  const TiffReader reader(file, head.starts_with(Little));

  const std::string noDirectory = "the TIFF image is cut short: its image directory lies behind the file's end";
  const std::uint64_t directory = reader.Number(head, 4, 4);
  if (directory < 8) return Cut("the TIFF header does not point to an image directory");
  const std::string countBytes = file.Read(directory, 2);
  if (countBytes.size() < 2) return Cut(noDirectory);
  const std::uint64_t count = reader.Number(countBytes, 0, 2);
  const std::string entries = file.Read(directory + 2, count * 12 + 4);  // and the next directory's place
  if (entries.size() < count * 12 + 4) return Cut(noDirectory);

  std::optional<std::uint64_t> width, height;
  std::optional<std::vector<std::uint64_t>> offsets, counts;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t at = i * 12;
    const TiffEntry entry{reader.Number(entries, at, 2), reader.Number(entries, at + 2, 2),
                          reader.Number(entries, at + 4, 4), entries.substr(at + 8, 4)};
    bool outside = false;
    const auto values = reader.Values(entry, outside);
    if (outside) return Cut("the TIFF image is cut short: its directory's values lie behind the file's end");
    const bool one = values && values->size() == 1;
    switch (entry.tag) {
      case 256: if (one) width = values->front(); break;   // ImageWidth
      case 257: if (one) height = values->front(); break;  // ImageLength
      case 273: case 324: offsets = values; break;         // StripOffsets, TileOffsets
      case 279: case 325: counts = values; break;          // StripByteCounts, TileByteCounts
      default: break;
    }
  }
  std::optional<ImageFacts> facts;
  if (width && height) facts = ImageFacts{*width, *height};
  if (!offsets || !counts || offsets->empty() || offsets->size() != counts->size())
    return Cut("the TIFF image directory does not say where the image data lies", facts);
  for (std::size_t i = 0; i < offsets->size(); ++i)
    if ((*offsets)[i] > file.Size() || (*counts)[i] > file.Size() - (*offsets)[i])
      return Cut("the TIFF image is cut short: its image data ends behind the file's end", facts);
  return {{}, facts};
}

}  // namespace

ImageCheck CheckImageFile(int fd, std::uint64_t size, ImageFormat format) {
  if (format == ImageFormat::Other || format == ImageFormat::Bmp) return {};
  if (size == 0) return Cut("the file is empty");
  FileBytes file(fd, size);
  ImageCheck check;
  switch (format) {
    case ImageFormat::Pnm: check = CheckPnm(file); break;
    case ImageFormat::Tiff: check = CheckTiff(file); break;
    case ImageFormat::Png: check = CheckPng(file); break;
    case ImageFormat::Jpeg: check = CheckJpeg(file); break;
    case ImageFormat::Pdf: check = CheckPdf(file); break;
    case ImageFormat::Bmp:
    case ImageFormat::Other: break;
  }
  if (file.Error() != 0) return Cut(std::string("the image could not be read back: ") + std::strerror(file.Error()));
  return check;
}

}  // namespace cmdproc
