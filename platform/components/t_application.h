// The application object: runs the event loop and reports errors that
// escape event handlers, so that no exception ever crosses Qt's loop.
#pragma once

#include <QApplication>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class TApplication : public QApplication {
  Q_OBJECT

 public:
  TApplication(int& argc, char** argv);

  // Runs one event handler. An error that escapes it goes to the general
  // report; nothing is thrown on.
  static void RunHandler(const std::function<void()>& handler) noexcept;

  // Ends the program: announces it and leaves the running event loop.
  void Terminate();

 signals:
  // The user chose to end the program in the general report.
  void TerminateRequested();
};

// The text of the general report: the message, where the error arose in
// hexadecimal, and the question whether to end the program.
[[nodiscard]] std::string GeneralReportText(std::string_view message, const void* place);

// Shows the general report as a critical Yes/No box; Yes ends the program.
void ReportHandlerError(std::string_view message, const void* place);

// The last-resort report of an exception that escaped the whole program,
// shown in a box captioned "Exception occured".
void ReportTopLevelException(std::string_view message);

}  // namespace platform
