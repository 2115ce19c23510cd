#include "platform/components/t_application.h"

#include <QMessageBox>
#include <QThread>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "platform/components/qt_messages.h"
#include "platform/messages.h"
#include "text/placed_error.h"

namespace platform {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) { setStyle(QStringLiteral("Windows")); }

void TApplication::Terminate() {
  emit TerminateRequested();
  // Ending through the report is the user's choice, a normal end; only a
  // running loop can be left, without one there is nothing to end.
  if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
}

// Not inlined, so that its return address names the place that ran the
// handler when the error itself carries no place.
[[gnu::noinline]] void TApplication::RunHandler(const std::function<void()>& handler) noexcept {
  const void* caller = __builtin_return_address(0);
  try {
    try {
      handler();
    } catch (const PlacedError& error) {
      ReportHandlerError(error.what(), error.Place());
    } catch (const std::exception& error) {
      ReportHandlerError(error.what(), caller);
    } catch (...) {
      ReportHandlerError("Unknown exception", caller);
    }
  } catch (...) {
    // The report itself failed (out of memory); the loop must still go on.
    std::fputs("Morvid: an error could not be reported\n", stderr);
  }
}

std::string GeneralReportText(std::string_view message, const void* place) {
  char address[2 * sizeof(void*) + 1];
  std::snprintf(address, sizeof address, "%0*jX", static_cast<int>(2 * sizeof(void*)),
                static_cast<std::uintmax_t>(reinterpret_cast<std::uintptr_t>(place)));
  return std::string(message) + " at " + address + " !\nTerminate program ?";
}

void ReportHandlerError(std::string_view message, const void* place) {
  const MessageResult answer =
      ShowMessage(GeneralReportText(message, place), MessageKind::Critical, MessageButtons::YesNo);
  if (answer != MessageResult::Yes) return;
  if (auto* application = qobject_cast<TApplication*>(QCoreApplication::instance())) {
    application->Terminate();
  } else {
    QCoreApplication::exit(0);
  }
}

void ReportTopLevelException(std::string_view message) {
  const std::string text = "Exception occured: " + std::string(message);
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
    std::fprintf(stderr, "%s\n", text.c_str());
    return;
  }
  ShowBox(QStringLiteral("Exception occured"), QString::fromStdString(text), QMessageBox::Critical,
          MessageButtons::Ok);
}

}  // namespace platform
