#include "platform/components/t_save_dialog.h"

#include "platform/components/qt_save_dialog.h"

namespace platform {
namespace {

SaveDialogBackend* installed = nullptr;

}  // namespace

SaveDialogBackend* SetSaveDialogBackend(SaveDialogBackend* backend) noexcept {
  SaveDialogBackend* previous = installed;
  installed = backend;
  return previous;
}

TSaveDialog::TSaveDialog(QWidget* parent) : QWidget(parent) {
  // A component without a picture of its own: it shows only when run.
  setVisible(false);
  setFocusPolicy(Qt::NoFocus);
}

bool TSaveDialog::Execute() {
  static QtSaveDialog fileDialog;
  SaveDialogBackend& backend = installed != nullptr ? *installed : fileDialog;
  std::optional<std::string> chosen = backend.Run(run_, this);
  if (!chosen) return false;
  run_.FileName = std::move(*chosen);
  return true;
}

}  // namespace platform
