// Choosing the scanner from what SANE finds: the real window, real
// scanimage with SANE's test device, and driverless scanners served on the
// loopback of a network of the test's own through Debian's airscan backend.
// SANE's search path is ".:CONFIG", so that its configuration folder stands
// where the system's would (after the folder scanimage runs in) and holds
// an alias line of the system's own.
#include <QAbstractItemView>
#include <fstream>
#include <optional>
#include <sys/stat.h>

#include "testsupport/escl_server.h"
#include "testsupport/saned_server.h"
#include "testsupport/scoped_environment.h"
#include "testsupport/without_privileges.h"
#include "ui/scan_fixture.h"
#include "ui/scanner_completer.h"
#include "ui/scanner_list.h"

namespace morvid {
namespace {

namespace fs = std::filesystem;

constexpr const char* LongName = "Office MFP 4100 Front Desk";
constexpr const char* ShortName = "MFP4100FrontDesk";
constexpr std::string_view SystemAlias = "alias counter test:1\n";

class ScannerChoiceTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    if (const auto why = testsupport::WhyNoDriverlessScanners()) GTEST_SKIP() << *why;
    fs::remove(KeptScannerListPath());
    StartServer({{LongName, "mfp"}});
    environment_->Set("SANE_CONFIG_DIR", ".:" + Config().string());
    environment_->Set("DBUS_SYSTEM_BUS_ADDRESS", testsupport::NoSystemBus(Directory()));
    // The window the fixture made listed the suite's own configuration.
    Reopen();
  }

  void TearDown() override {
    form.reset();
    server_.reset();
    environment_.reset();
    ScanTest::TearDown();
  }

  // The fixture's scanners, with more airscan.conf names for them, and
  // the configuration's own alias line.
  void StartServer(const std::vector<std::pair<std::string, std::string>>& named) {
    server_.reset();
    server_.emplace(Directory() / "escl.log");
    ASSERT_TRUE(server_->WaitUntilListening(std::chrono::seconds(20)));
    testsupport::WriteEsclClientConfig(Config(), server_->Port(), {.airscanDevices = named});
    std::ofstream(Config() / "dll.aliases") << SystemAlias;
  }

  // A new window, as the next start of the program, whose scanimage.exe
  // is found with Browse.
  void Reopen() {
    form = std::make_unique<TForm1>();
    Show();
    dialogs.Confirm(Os2(SaneDir() / "scanimage.exe"));
    form->saneBrowse->click();
    form->Resdpi->SetText("100");
    form->SaveAs->SetText(Os2(Output()));
  }

  [[nodiscard]] fs::path Config() const { return Directory() / "sane.d"; }
  [[nodiscard]] fs::path Aliases() const { return SaneDir() / "dll.aliases"; }

  [[nodiscard]] ScannerCompleter& Completer() const {
    return *static_cast<ScannerCompleter*>(form->ScanName->completer());
  }

  // The window's entry for `device`, once the list SANE gives holds it.
  [[nodiscard]] std::optional<ScannerOffer> OfferFor(const std::string& device) const {
    std::optional<ScannerOffer> found;
    (void)QTest::qWaitFor(
        [&] {
          for (const ScannerOffer& offer : Completer().Offers())
            if (offer.device.name == device) found = offer;
          return found.has_value();
        },
        30000);
    return found;
  }

  // Down in the empty field opens the list; the entry is picked with Return.
  void Choose(const ScannerOffer& offer) {
    form->ScanName->SetText("");
    form->ScanName->setFocus();
    QTest::keyClick(form->ScanName, Qt::Key_Down);
    QAbstractItemView* list = Completer().popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }, 5000));
    const QModelIndexList rows =
        list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, QString::fromStdString(offer.text), 1,
                             Qt::MatchExactly);
    ASSERT_EQ(rows.size(), 1);
    list->setCurrentIndex(rows[0]);
    QTest::keyClick(list, Qt::Key_Return);
  }

  std::optional<testsupport::EsclServer> server_;
  std::optional<testsupport::ScopedEnvironment> environment_{std::in_place};
};

TEST_F(ScannerChoiceTest, ALongNameIsChosenFromTheListAndScansThroughItsShortNameInTheWindowAndByHand) {
  const std::string longDevice = std::string("airscan:e3:") + LongName;
  const std::optional<ScannerOffer> chosen = OfferFor(longDevice);
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->fieldName, ShortName);
  EXPECT_EQ(chosen->text, "eSCL " + std::string(LongName) + ": " + ShortName + " (" + longDevice + ")");
  // The test device's two (one of them renamed by the system's alias), and
  // the fixture's three, under names that fit.
  for (const std::string fits : {"test:0", "counter", "airscan:e0:mfp", "airscan:e2:pocket"}) {
    const std::optional<ScannerOffer> offer = OfferFor(fits);
    ASSERT_TRUE(offer) << fits;
    EXPECT_EQ(offer->fieldName, fits);
    EXPECT_FALSE(offer->keep) << fits;
  }

  Choose(*chosen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Aliases()); }, 5000));
  EXPECT_EQ(form->ScanName->Text(), ShortName);
  const std::string aliases = testsupport::ReadFile(Aliases());
  EXPECT_NE(aliases.find(SystemAlias), std::string::npos) << aliases;
  EXPECT_NE(aliases.find("alias " + std::string(ShortName) + " airscan:escl:" + ShortName + ":http://127.0.0.1:" +
                         std::to_string(server_->Port()) + "/eSCL/mfp\n"),
            std::string::npos)
      << aliases;

  Scan();
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  const std::string image = testsupport::ReadFile(Output());
  ASSERT_FALSE(image.empty()) << "no image";

  // The script again, by hand, in its folder.
  fs::remove(Output());
  const testsupport::Outcome again =
      testsupport::RunProgram(fs::path(MORVID_TEST_BIN_DIR) / "cmd.exe", {"/c", "DoScan.cmd"}, SaneDir());
  EXPECT_EQ(again.status, 0) << again.out << again.err;
  EXPECT_EQ(testsupport::ReadFile(Output()), image);

  // The system's alias still opens its device where Morvid's file is read.
  const testsupport::Outcome system = testsupport::RunProgram(
      SaneDir() / "scanimage.exe", {"--device-name=counter", "-A"}, SaneDir());
  EXPECT_EQ(system.status, 0) << system.err;
}

TEST_F(ScannerChoiceTest, AShortNameFollowsItsScannerToANewNameOnce) {
  const std::string before = std::string("airscan:e3:") + LongName;
  const std::optional<ScannerOffer> chosen = OfferFor(before);
  ASSERT_TRUE(chosen);
  Choose(*chosen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Aliases()); }, 5000));

  // The scanner comes back elsewhere, and SANE numbers it anew; the next
  // start (with the entries Exit saved) finds it.
  form.reset();
  StartServer({{"spare", "pocket"}, {LongName, "mfp"}});
  const std::string notice = "Scanner " + std::string(ShortName) + " is now airscan:e4:" + LongName;
  messages.Answer(platform::MessageResult::Ok);
  Reopen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.events.empty(); }, 30000));
  EXPECT_EQ(messages.events[0].text, notice);
  EXPECT_NE(testsupport::ReadFile(Aliases()).find(":http://127.0.0.1:" + std::to_string(server_->Port()) + "/"),
            std::string::npos);

  messages.events.clear();
  form->ScanName->SetText(ShortName);
  Scan();
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_FALSE(testsupport::ReadFile(Output()).empty());

  // Told once: the next start's fresh list finds the name where it is.
  fs::remove(KeptScannerListPath());
  Reopen();
  ASSERT_TRUE(OfferFor(std::string("airscan:e4:") + LongName));
  EXPECT_TRUE(messages.events.empty());
}

TEST_F(ScannerChoiceTest, AKeptNameFollowsANewAddressOfItsScannerWithoutAWord) {
  const std::optional<ScannerOffer> chosen = OfferFor(std::string("airscan:e3:") + LongName);
  ASSERT_TRUE(chosen);
  Choose(*chosen);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(Aliases()); }, 5000));

  // The same scanner at another address in airscan.conf, under the same name.
  form.reset();
  StartServer({{LongName, "mfp"}});
  fs::remove(KeptScannerListPath());
  messages.events.clear();
  Reopen();
  ASSERT_TRUE(OfferFor(std::string("airscan:e3:") + LongName));
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_NE(testsupport::ReadFile(Aliases()).find(":http://127.0.0.1:" + std::to_string(server_->Port()) + "/"),
            std::string::npos)
      << testsupport::ReadFile(Aliases());
  form->ScanName->SetText(ShortName);
  Scan();
  EXPECT_TRUE(messages.events.empty()) << messages.events[0].text;
  EXPECT_FALSE(testsupport::ReadFile(Output()).empty());
}

TEST_F(ScannerChoiceTest, AKeptNameFollowsTheOneScannerOfItsModelAndNeverGuessesBetweenTwo) {
  struct Row {
    std::string rule;
    int devices;  // SANE's test device makes that many, all of one vendor and model
    std::vector<testsupport::ScriptedMessages::Event> told;
    std::string target;
  };
  const Row rows[] = {
      {"one of the model: the name follows it, and says so", 1,
       {{"Scanner Tester is now test:0", platform::MessageKind::Information, platform::MessageButtons::Ok}},
       "test:0"},
      {"two of the model: the name stays where it was", 2, {}, "test:9"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.rule);
    std::string conf = testsupport::ReadFile(Config() / "test.conf");
    const std::size_t count = conf.find("number_of_devices ");
    conf.replace(count, conf.find('\n', count) - count, "number_of_devices " + std::to_string(row.devices));
    std::ofstream(Config() / "test.conf") << conf;
    std::ofstream(Config() / "dll.aliases") << "";  // test:1 under its own name
    // What an earlier start kept for a scanner since unplugged.
    std::ofstream(Aliases()) << "# >>> Morvid's short scanner names: delete a name's two lines to remove it, or "
                                "this block for all\n"
                                "# Morvid scanner: test:9\tNoname\tfrontend-tester\n"
                                "alias Tester test:9\n"
                                "# <<< Morvid\n";
    fs::remove(KeptScannerListPath());
    messages.events.clear();
    if (!row.told.empty()) messages.Answer(platform::MessageResult::Ok);
    Reopen();
    ASSERT_TRUE(OfferFor("test:" + std::to_string(row.devices - 1)));
    EXPECT_EQ(messages.events, row.told);
    EXPECT_NE(testsupport::ReadFile(Aliases()).find("alias Tester " + row.target + "\n"), std::string::npos)
        << testsupport::ReadFile(Aliases());
  }
}

TEST_F(ScannerChoiceTest, AFolderThatMayNotBeWrittenTellsTheLongNameAndWritesNothing) {
  fs::permissions(SaneDir(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  testsupport::WithoutPrivileges unprivileged;
  const std::string longDevice = std::string("airscan:e3:") + LongName;
  Reopen();
  const std::optional<ScannerOffer> offer = OfferFor(longDevice);
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->fieldName, longDevice);
  EXPECT_EQ(offer->text, "eSCL " + std::string(LongName) + ": " + longDevice +
                             " - no short name: the folder of scanimage.exe cannot be written");
  EXPECT_FALSE(fs::exists(Aliases()));
  fs::permissions(SaneDir(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace morvid
