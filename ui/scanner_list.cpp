#include "ui/scanner_list.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sys/wait.h>

#include "platform/os2_files.h"
#include "platform/session/program_answer.h"

namespace morvid {
namespace {

// More than any real listing; a kept file larger than this is not ours.
constexpr qint64 LongestListing = 1 << 20;

std::string KeptListing() {
  QFile file(QString::fromStdString(KeptScannerListPath()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(LongestListing).toStdString();
}

// Only what was read is kept, not what the backends said besides.
void KeepListing(const std::vector<SaneDevice>& devices) {
  const std::string path = KeptScannerListPath();
  QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
  // A list that could not be kept costs only the wait at the next start.
  (void)platform::WriteWholeFile(path, FramedSaneDevices(devices));
}

}  // namespace

std::string KeptScannerListPath() {
  return (QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/morvid/scanners").toStdString();
}

ScannerList::ScannerList(QObject* parent, Listed listed) : QObject(parent), listed_(std::move(listed)) {}

void ScannerList::Find(const ScannerDevice& where) {
  if (const std::vector<SaneDevice> kept = ReadSaneDevices(KeptListing()); !kept.empty()) listed_(kept, false);
  delete asking_;  // ends it, and tells nothing
  if (qEnvironmentVariable("MORVID_NO_DISCOVERY") == "1") return;
  asking_ = new platform::ProgramAnswer(
      {.program = where.scanimage,
       .arguments = {"scanimage", "--formatted-device-list=" + std::string(DeviceListFormat)},
       .directory = where.folder},
      Limit,
      [this](const platform::ProgramAnswer::Result& result) {
        if (!result.status || !WIFEXITED(*result.status) || WEXITSTATUS(*result.status) != 0) return;
        const std::vector<SaneDevice> devices = ReadSaneDevices(result.output);
        KeepListing(devices);
        listed_(devices, true);
      },
      this);
}

}  // namespace morvid
