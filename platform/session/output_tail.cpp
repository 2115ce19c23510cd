/*
 * Keeps at most the last 4096 bytes a child wrote to a pipe. The constructor makes the descriptor
 * non-blocking, and a socket notifier calls Drain whenever data waits. LastLines drains once more
 * before cutting the kept bytes into lines.
 */
#include "platform/session/output_tail.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

OutputTail::OutputTail(UniqueFd descriptor, QObject* parent) : QObject(parent), descriptor_(std::move(descriptor)) {
  fcntl(descriptor_.Get(), F_SETFL, fcntl(descriptor_.Get(), F_GETFL) | O_NONBLOCK);
  notifier_ = new QSocketNotifier(descriptor_.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Drain(); });
}

std::string OutputTail::LastLines(int lines) {
  Drain();
  std::string shown;
  for (const char character : kept_)
    shown += character == '\n' || static_cast<unsigned char>(character) >= 0x20 ? character : '?';
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  if (shown.empty()) return shown;
  std::size_t start = shown.size();
  // For "a\nb\nc" and 2 lines, start goes 5, 3, 1, and the text after index 1, "b\nc", is
  // returned; with fewer lines than asked, rfind gives npos and the whole text is returned.
  for (int line = 0; line < lines && start != std::string::npos && start > 0; ++line)
    start = shown.rfind('\n', start - 1);
  return start == std::string::npos ? shown : shown.substr(start + 1);
}

void OutputTail::Drain() {
  char buffer[4096];
  ssize_t count = 0;
  while ((count = read(descriptor_.Get(), buffer, sizeof buffer)) > 0) {
    kept_.append(buffer, static_cast<std::size_t>(count));
    if (kept_.size() > MaxKept) kept_.erase(0, kept_.size() - MaxKept);
  }
  // At the end of the output, or an error, the notifier would fire for ever.
  if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) notifier_->setEnabled(false);
}

}  // namespace platform
