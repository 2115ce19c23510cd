// The save-dialog backend on Qt's file dialog.
#pragma once

#include <QStringList>

#include "platform/components/t_save_dialog.h"

namespace platform {

class QtSaveDialog : public SaveDialogBackend {
 public:
  std::optional<std::string> Run(const SaveDialogRun& run, QWidget* owner) override;

 private:
  QString lastDirectory_;  // where the previous run ended, shown first next time
};

// Qt's name filters for "description|pattern|..." pairs: the description as
// shown, with the pattern added in brackets when it does not end with it.
[[nodiscard]] QStringList NameFilters(std::string_view filter);

}  // namespace platform
