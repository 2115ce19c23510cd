// The save-dialog backend on Qt's file dialog.
#pragma once

#include <QFileDialog>
#include <QStringList>
#include <string_view>

#include "platform/components/t_save_dialog.h"

namespace platform {

class QtSaveDialog : public SaveDialogBackend {
 public:
  std::optional<std::string> Run(const SaveDialogRun& run, QWidget* owner) override;

 private:
  QString lastDirectory_;  // where the previous run ended, shown first next time
};

// Where a run starts: the folder and the name that `fileName` (OS/2-style)
// gives, a folder alone with no name; a pattern such as "*.exe", or no name,
// in `lastDirectory` when there is one.
void StartDialogAt(QFileDialog& dialog, std::string_view fileName, const QString& lastDirectory);

// Qt's name filters for "description|pattern|..." pairs: the description as
// shown, with the pattern added in brackets when it does not end with it.
[[nodiscard]] QStringList NameFilters(std::string_view filter);

}  // namespace platform
