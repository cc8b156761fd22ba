// "Im Dateimanager zeigen" end to end: the volume mounted as a tmpfs at /run/media/$USER/Filme in a mount
// namespace of the test's own, a session bus of its own, and a stand-in file manager on it (no desktop runs
// here) that records the ShowItems calls. Paths leaving the volume reach it not at all.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QStringList>
#include <QTest>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "MavoClient/AppModel.hpp"
#include "MavoServerApp/Titelsteuerung.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Titeldienst.hpp"
#include "support/Hilfen.hpp"
#include "support/Netzraum.hpp"

namespace mavo::app {
namespace {

// Set for the run on the private session bus.
constexpr const char* busVariable = "MAVO_DATEIMANAGER_BUS";

// The file manager's interface as far as the program uses it: records each call and answers it.
class Dateimanagerattrappe final : public QDBusVirtualObject {
 public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& nachricht, const QDBusConnection& verbindung) override {
    if (nachricht.interface() != QStringLiteral("org.freedesktop.FileManager1") ||
        nachricht.member() != QStringLiteral("ShowItems"))
      return false;
    const auto argumente = nachricht.arguments();
    aufrufe << (argumente.isEmpty() ? QStringList() : argumente.first().toStringList());
    verbindung.send(nachricht.createReply());
    return true;
  }
  QList<QStringList> aufrufe;
};

model::MediaItem titel(std::string id, std::string volume, std::string pfad) {
  model::MediaItem i;
  i.id = model::MediaID(std::string(63, 'd') + id);
  i.volumeName = std::move(volume);
  i.relativePath = std::move(pfad);
  return i;
}

void setzeVolumes(client::AppModel& modell, std::vector<std::string> volumes) {
  api::LibraryOverview uebersicht;
  uebersicht.displayName = "Wohnzimmer";
  uebersicht.volumes = std::move(volumes);
  modell.overview.set(uebersicht);
}

// On the private bus, with the volume mounted: three reveals, of which only the last stays on the volume.
void zeigeAufDemEigenenBus() {
  auto verbindung = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "dateimanagerattrappe");
  ASSERT_TRUE(verbindung.isConnected()) << verbindung.lastError().message().toStdString();
  ASSERT_TRUE(verbindung.registerService(QStringLiteral("org.freedesktop.FileManager1")));
  Dateimanagerattrappe attrappe;
  ASSERT_TRUE(verbindung.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &attrappe));

  const auto benutzer = std::string(std::getenv("USER"));
  const auto datei = std::filesystem::path("/run/media") / benutzer / "Filme" / "Ordner" / "Der Film.mp4";
  client::AppModel modell{{.ausfuehrer = ui::hauptausfuehrer()}};
  const auto gut = titel("1", "Filme", "Ordner/Der Film.mp4");
  const auto hinaus = titel("2", "Filme", "../../etc/passwd");
  const auto oben = titel("3", "..", "Ordner/Der Film.mp4");
  modell.items.set(client::Geteilt(std::vector<model::MediaItem>{gut, hinaus, oben}));
  Titelsteuerung steuerung(modell, ui::titeldienst());
  Titelsteuerung::setzeOeffner({});

  setzeVolumes(modell, {"Filme"});
  steuerung.setzeMediaID(QString::fromStdString(hinaus.id.rawValue));
  steuerung.zeigeImDateimanager();
  setzeVolumes(modell, {".."});
  steuerung.setzeMediaID(QString::fromStdString(oben.id.rawValue));
  steuerung.zeigeImDateimanager();
  // Each reveal resolves on the pool; the two refused ones send nothing, and the short wait after the good
  // one gives a stray call time to show.
  setzeVolumes(modell, {"Filme"});
  steuerung.setzeMediaID(QString::fromStdString(gut.id.rawValue));
  steuerung.zeigeImDateimanager();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !attrappe.aufrufe.isEmpty(); }, 120000));
  QTest::qWait(200);
  ASSERT_EQ(attrappe.aufrufe.size(), 1);
  EXPECT_EQ(
      attrappe.aufrufe.first(),
      QStringList{QUrl::fromLocalFile(QString::fromStdString(datei.string())).toString(QUrl::FullyEncoded)});
  EXPECT_EQ(attrappe.aufrufe.first().first().toStdString(),
            "file:///run/media/" + benutzer + "/Filme/Ordner/Der%20Film.mp4");
  verbindung.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  QDBusConnection::disconnectFromBus("dateimanagerattrappe");
}

TEST(Dateimanager, ZeigtDieDateiAufDemVolumeUndSonstNichts) {
  if (std::getenv(busVariable)) return zeigeAufDemEigenenBus();
  MAVO_IM_EIGENEN_NETZ();

  // Inside: /run is private, so the volume's mount point can be made and mounted.
  const char* benutzer = std::getenv("USER");
  const std::string name = benutzer && *benutzer ? benutzer : "mavo";
  const auto volume = std::filesystem::path("/run/media") / name / "Filme";
  std::filesystem::create_directories(volume);
  ASSERT_EQ(::mount("tmpfs", volume.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=1m"), 0)
      << std::strerror(errno);
  std::filesystem::create_directories(volume / "Ordner");
  std::ofstream(volume / "Ordner" / "Der Film.mp4") << "kein Film";

  // The program's session bus is fixed at its first use: the check runs in a fresh process on a fresh bus.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string ausgabe;
  const int code = mavo::test::fuehreAus(
      {"env", std::string(busVariable) + "=1", "USER=" + name, "dbus-run-session", "--",
       std::filesystem::read_symlink("/proc/self/exe").string(),
       std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name(), "--gtest_color=no"},
      &ausgabe);
  EXPECT_EQ(code, 0) << ausgabe;
  EXPECT_NE(ausgabe.find("[  PASSED  ] 1 test"), std::string::npos) << ausgabe;
  ::umount(volume.c_str());
}

}  // namespace
}  // namespace mavo::app
