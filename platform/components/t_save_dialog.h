// The save-file dialog. It is a component of its form (never on screen
// itself) and runs through a replaceable backend, so that tests can answer
// it without a screen. File names are OS/2-style both ways.
#pragma once

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What one run of the dialog is given.
struct SaveDialogRun {
  std::string Title;
  std::string FileName;  // OS/2-style; may be a pattern such as "*.exe"
  std::string Filter;    // "description|pattern|description|pattern..."
  int FilterIndex = 1;   // counted from 1
  // The dialog window's lower edge above the desktop's lower edge, and its
  // height; 0 leaves them to the dialog.
  int Bottom = 0;
  int Height = 0;
  bool operator==(const SaveDialogRun&) const = default;
};

class SaveDialogBackend {
 public:
  virtual ~SaveDialogBackend() = default;
  // Shows the dialog modally over `owner`; the OS/2-style name of the
  // confirmed file, or nothing when the user did not confirm one.
  virtual std::optional<std::string> Run(const SaveDialogRun& run, QWidget* owner) = 0;
};

// Installs the backend that TSaveDialog::Execute uses; returns the one it
// replaces (nullptr for the Qt file dialog, which is used when none is set).
SaveDialogBackend* SetSaveDialogBackend(SaveDialogBackend* backend) noexcept;

class TSaveDialog : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString Filter READ Filter WRITE SetFilter)
  Q_PROPERTY(int FilterIndex READ FilterIndex WRITE SetFilterIndex)
  Q_PROPERTY(int Bottom READ Bottom WRITE SetBottom)
  Q_PROPERTY(int Height READ Height WRITE SetHeight)

 public:
  explicit TSaveDialog(QWidget* parent = nullptr);

  [[nodiscard]] std::string Title() const { return run_.Title; }
  void SetTitle(std::string_view title) { run_.Title = title; }
  // The name the dialog starts with, and after a confirmed run the chosen
  // file, both OS/2-style.
  [[nodiscard]] std::string FileName() const { return run_.FileName; }
  void SetFileName(std::string_view fileName) { run_.FileName = fileName; }
  [[nodiscard]] QString Filter() const { return QString::fromStdString(run_.Filter); }
  void SetFilter(const QString& filter) { run_.Filter = filter.toStdString(); }
  [[nodiscard]] int FilterIndex() const noexcept { return run_.FilterIndex; }
  void SetFilterIndex(int index) noexcept { run_.FilterIndex = index; }
  // Where the dialog's window stands when it runs: its lower edge above the
  // desktop's lower edge, and its height (its width and left edge are its own).
  [[nodiscard]] int Bottom() const noexcept { return run_.Bottom; }
  void SetBottom(int bottom) noexcept { run_.Bottom = bottom; }
  [[nodiscard]] int Height() const noexcept { return run_.Height; }
  void SetHeight(int height) noexcept { run_.Height = height; }

  // Runs the dialog modally; true when the user confirmed a file, whose
  // name FileName then gives.
  [[nodiscard]] bool Execute();

 private:
  SaveDialogRun run_;
};

}  // namespace platform
