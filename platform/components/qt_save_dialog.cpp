#include "platform/components/qt_save_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include "platform/os2_names.h"

namespace platform {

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

std::optional<std::string> QtSaveDialog::Run(const SaveDialogRun& run, QWidget* owner) {
  QFileDialog dialog(owner != nullptr ? owner->window() : nullptr, QString::fromStdString(run.Title));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // The caller asks its own question before it overwrites anything.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  const QStringList filters = NameFilters(run.Filter);
  dialog.setNameFilters(filters);
  if (run.FilterIndex >= 1 && run.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[run.FilterIndex - 1]);
  if (!lastDirectory_.isEmpty()) dialog.setDirectory(lastDirectory_);
  if (const std::optional<std::string> start = HostPath(run.FileName)) dialog.selectFile(QString::fromStdString(*start));

  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().constFirst();
  lastDirectory_ = QFileInfo(chosen).absolutePath();
  // A host name that no OS/2 name can stand for is not offered as chosen.
  return Os2Name(chosen.toStdString());
}

}  // namespace platform
