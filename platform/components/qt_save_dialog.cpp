#include "platform/components/qt_save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>

#include "platform/components/t_form.h"
#include "platform/os2_names.h"
#include "text/text.h"

namespace platform {

namespace {

// Qt's file dialog, given a height and a place measured from the desktop's
// lower edge once it knows its screen and frame, fitted on the screen as
// the window is; the left edge stays the one Qt chooses (centred over the
// owner) where the dialog fits.
class PlacedFileDialog final : public QFileDialog {
 public:
  PlacedFileDialog(QWidget* owner, const QString& title, int bottom, int height)
      : QFileDialog(owner, title), bottom_(bottom), height_(height) {}

 protected:
  void showEvent(QShowEvent* event) override {
    // Height and place are the whole window's, its frame included.
    const int frame = frameGeometry().height() - geometry().height();
    if (height_ > 0) resize(width(), height_ - frame);
    if (const QScreen* shownOn = screen(); bottom_ > 0 && shownOn != nullptr) {
      const QRect desktop = shownOn->geometry();
      move(FittedPlace(desktop, shownOn->availableGeometry(), frameGeometry().size(), x() - desktop.left(), bottom_));
    }
    QFileDialog::showEvent(event);
  }

 private:
  int bottom_;
  int height_;
};

}  // namespace

QStringList NameFilters(std::string_view filter) {
  const QStringList parts = QString::fromUtf8(filter.data(), static_cast<qsizetype>(filter.size())).split(u'|');
  QStringList filters;
  for (qsizetype index = 0; index + 1 < parts.size(); index += 2) {
    const QString& description = parts[index];
    const QString bracketed = u'(' + parts[index + 1] + u')';
    filters.append(description.endsWith(bracketed) ? description : description + u' ' + bracketed);
  }
  return filters;
}

void StartDialogAt(QFileDialog& dialog, std::string_view fileName, const QString& lastDirectory) {
  const bool pattern = fileName.find_first_of("*?") != std::string_view::npos;
  // A name is placed where Scan will place it: a relative one against the
  // current directory, not against the folder the dialog showed last.
  const std::optional<std::string> whole =
      fileName.empty() || pattern ? std::nullopt : ExpandFileName(fileName);
  const std::optional<std::string> start = whole ? HostPath(*whole) : std::nullopt;
  if (!start) {
    if (!lastDirectory.isEmpty()) dialog.setDirectory(lastDirectory);
    if (const std::optional<std::string> host = HostPath(fileName)) dialog.selectFile(QString::fromStdString(*host));
    return;
  }
  const QString host = QString::fromStdString(*start);
  // A folder alone opens that folder with no name: given as a file, Qt
  // would offer the folder's own name inside it.
  if (morvid::NamePart(fileName).empty() || QFileInfo(host).isDir()) {
    dialog.setDirectory(host);
    dialog.selectFile(QString());
  } else {
    dialog.selectFile(host);
  }
}

std::optional<std::string> QtSaveDialog::Run(const SaveDialogRun& run, QWidget* owner) {
  PlacedFileDialog dialog(owner != nullptr ? owner->window() : nullptr, QString::fromStdString(run.Title), run.Bottom,
                          run.Height);
  // A desktop's own dialog cannot be given a height or a place.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The caller asks its own question before it overwrites anything.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = NameFilters(run.Filter);
  dialog.setNameFilters(filters);
  if (run.FilterIndex >= 1 && run.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[run.FilterIndex - 1]);
  StartDialogAt(dialog, run.FileName, lastDirectory_);

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  lastDirectory_ = QFileInfo(chosen).absolutePath();
  // A host name that no OS/2 name can stand for is not offered as chosen.
  return Os2Name(chosen.toStdString());
}

}  // namespace platform
