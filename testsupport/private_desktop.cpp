#include "testsupport/private_desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/process.h"
#include "platform/unique_fd.h"
#include "testsupport/run_program.h"

namespace testsupport {
namespace {

namespace fs = std::filesystem;

constexpr const char* XServer = "/usr/bin/Xvfb";
constexpr const char* BusDaemon = "/usr/bin/dbus-daemon";
constexpr const char* NotificationServer = "/usr/bin/dunst";
constexpr const char* NotificationsName = "org.freedesktop.Notifications";
// The test's own connection to the bus, to see who owns the name.
constexpr const char* Watcher = "private desktop";
constexpr int StartLimitMilliseconds = 10000;
// The descriptor on which the X server and the bus say where they are.
constexpr int SaysWhere = 3;
// Between the fields of a recorded notification, which hold line ends.
constexpr char FieldEnd = '\x1e';

// A bus of the session's kind that knows no services, so that none is
// started for a name nobody owns.
constexpr std::string_view BusConfiguration = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Starts `arguments` in a process group of its own that dies with the test,
// `environment` ("NAME=value") put over ours; what it writes on SaysWhere
// comes out of `saysWhere` when that is given.
pid_t Start(std::vector<std::string> arguments, std::vector<std::string> environment = {},
            platform::UniqueFd* saysWhere = nullptr) {
  platform::Pipe where = saysWhere != nullptr ? platform::OpenPipe() : platform::Pipe{};
  if (saysWhere != nullptr && !where.readEnd) return -1;
  platform::ProcessStart start{arguments.front(), std::move(arguments)};
  start.extraEnvironment = std::move(environment);
  start.nullStreams = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  if (where.writeEnd) start.replacements.push_back({SaysWhere, where.writeEnd.Get()});
  start.grouping = platform::ProcessStart::Grouping::NewGroup;
  start.endsWithParent = true;
  const pid_t pid = platform::StartProcess(start).pid;
  // Only the program writes now: its end is the pipe's end.
  where.writeEnd.Reset();
  if (pid > 0 && saysWhere != nullptr) *saysWhere = std::move(where.readEnd);
  return pid;
}

// The first line written on `descriptor`, which is closed then; empty when
// none came within the limit.
std::string FirstLine(platform::UniqueFd descriptor) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartLimitMilliseconds);
  while (text.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd wanted{descriptor.Get(), POLLIN, 0};
    if (left.count() <= 0 || poll(&wanted, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[256];
    const ssize_t count = read(descriptor.Get(), buffer, sizeof buffer);
    if (count <= 0) break;
    text.append(buffer, static_cast<std::size_t>(count));
  }
  const std::size_t end = text.find('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end);
}

void End(pid_t& pid) {
  if (pid <= 0) return;
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

}  // namespace

std::string PrivateDesktop::Missing() {
  std::string missing;
  for (const char* program : {XServer, BusDaemon, NotificationServer})
    if (access(program, X_OK) != 0) missing += (missing.empty() ? "" : ", ") + std::string(program);
  return missing;
}

PrivateDesktop::PrivateDesktop(const fs::path& directory) : directory_(directory) {
  fs::create_directories(directory_ / "shown");
  platform::UniqueFd where;
  xServer_ = Start({XServer, "-displayfd", std::to_string(SaysWhere), "-nolisten", "tcp", "-screen", "0", "1024x768x24"},
                   {}, &where);
  if (xServer_ > 0) {
    const std::string number = FirstLine(std::move(where));
    if (!number.empty()) display_ = ":" + number;
  }
  std::ofstream(directory_ / "bus.conf") << BusConfiguration;
  bus_ = Start({BusDaemon, "--config-file=" + (directory_ / "bus.conf").string(), "--nofork", "--nopidfile",
                "--print-address=" + std::to_string(SaysWhere)},
               {}, &where);
  if (bus_ > 0) busAddress_ = FirstLine(std::move(where));
  // The server records each notification it shows, field by field, as a
  // whole file.
  const fs::path record = directory_ / "record";
  std::ofstream(record) << "#!/bin/sh\n"
                        << "printf '%s\\036%s\\036%s\\036%s\\036%s\\036' \"$DUNST_APP_NAME\" \"$DUNST_SUMMARY\" "
                           "\"$DUNST_BODY\" \"$DUNST_ICON_PATH\" \"$DUNST_DESKTOP_ENTRY\" > '"
                        << (directory_ / "shown" / "new").string() << "' && mv '"
                        << (directory_ / "shown" / "new").string() << "' '" << (directory_ / "shown").string()
                        << "/'$(printf %06d \"$DUNST_ID\")\n";
  fs::permissions(record, fs::perms::owner_all);
  std::ofstream(directory_ / "dunstrc") << "[record]\nscript = " << record.string() << "\n";
}

PrivateDesktop::~PrivateDesktop() {
  QDBusConnection::disconnectFromBus(Watcher);
  if (stopped_ && server_ > 0) kill(server_, SIGCONT);
  End(server_);
  End(bus_);
  End(xServer_);
}

bool PrivateDesktop::NameOwned(bool owned) const {
  QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(busAddress_), Watcher);
  return QTest::qWaitFor(
      [&] { return bus.isConnected() && bus.interface()->isServiceRegistered(NotificationsName).value() == owned; },
      StartLimitMilliseconds);
}

bool PrivateDesktop::SetServer(Server state) {
  if (stopped_) {
    kill(server_, SIGCONT);
    stopped_ = false;
  }
  if (state == Server::None) {
    End(server_);
    return NameOwned(false);
  }
  if (server_ <= 0) {
    server_ = Start({NotificationServer, "-conf", (directory_ / "dunstrc").string()},
                    {"DISPLAY=" + display_, "DBUS_SESSION_BUS_ADDRESS=" + busAddress_});
    if (!NameOwned(true)) return false;
  }
  if (state == Server::Hung) stopped_ = kill(server_, SIGSTOP) == 0;
  return state != Server::Hung || stopped_;
}

std::vector<PrivateDesktop::Notification> PrivateDesktop::Shown() const {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory_ / "shown"))
    if (entry.path().filename() != "new") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<Notification> shown;
  for (const fs::path& file : files) {
    std::istringstream fields(ReadFile(file));
    Notification notification;
    for (std::string* field : {&notification.program, &notification.summary, &notification.body, &notification.icon,
                               &notification.desktopEntry})
      std::getline(fields, *field, FieldEnd);
    shown.push_back(notification);
  }
  return shown;
}

bool PrivateDesktop::WaitForShown(std::size_t count, std::chrono::seconds limit) const {
  return QTest::qWaitFor([&] { return Shown().size() >= count; },
                         static_cast<int>(std::chrono::milliseconds(limit).count()));
}

}  // namespace testsupport
