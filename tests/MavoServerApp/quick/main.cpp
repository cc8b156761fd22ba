// The Qt Quick test runner of the application's views: both QML modules, DejaVu Sans, German texts, and the
// adaptors of the setup model and the client model over real models in a home of their own, with the
// stand-in systemctl and no service. `Testumfeld` lets the views' tests read the stand-in systemctl's calls,
// what the program would have opened or shown in the file manager, and a QR code in a saved picture.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QUrl>
#include <QtPlugin>
#include <memory>
#include <string>
#include <utility>

#include "MavoClient/AppModel.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoServerApp/Dienstbereich.hpp"
#include "MavoServerApp/Fremdlecks.hpp"
#include "MavoServerApp/Tastenkuerzel.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoServerApp/Textmass.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "MavoUI/Kontext.hpp"
#include "Kontrast.hpp"
#include "Mediathekhilfe.hpp"
#include "Umfeld.hpp"
#include "support/qt/QmlWaechter.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

namespace test = mavo::einrichtung::test;

extern "C" const char* __lsan_default_suppressions() {
  return mavo::app::test::fremdeLecks;
}

// What the views' tests may look at beside the models.
class Testumfeld : public QObject {
  Q_OBJECT

 public:
  explicit Testumfeld(test::Systemctl& systemctl) : systemctl_(systemctl) {
    // The desktop's handlers cannot run here: the addresses are recorded instead.
    mavo::app::Dienstbereich::setzeAdressoeffner([this](const QUrl& u) { geoeffnet_ << u.toString(); });
    mavo::app::Dienstbereich::setzeDateizeiger([this](const QUrl& u) { gezeigt_ << u.toString(); });
  }
  ~Testumfeld() override {
    mavo::app::Dienstbereich::setzeAdressoeffner({});
    mavo::app::Dienstbereich::setzeDateizeiger({});
  }

  Q_INVOKABLE QStringList systemctlAufrufe() const {
    QStringList aus;
    for (const auto& zeile : systemctl_.aufrufe()) aus << QString::fromStdString(zeile);
    return aus;
  }
  Q_INVOKABLE QStringList geoeffnet() const { return geoeffnet_; }
  Q_INVOKABLE QStringList gezeigt() const { return gezeigt_; }
  Q_INVOKABLE QString heim() const { return QString::fromStdString(heim_); }
  // The item's window as drawn, in device pixels, saved as a picture; its width in pixels.
  Q_INVOKABLE int nimmAuf(QQuickItem* item, const QString& datei) const {
    if (!item || !item->window()) return 0;
    const QImage bild = item->window()->grabWindow();
    return bild.save(datei) ? bild.width() : 0;
  }
  // The texts below the item whose contrast on their ground is under `mindestens`, one line each.
  Q_INVOKABLE QStringList kontrastmaengel(QQuickItem* item, double mindestens) const {
    return mavo::test::kontrastmaengel(item, mindestens);
  }
  // The same for the symbols below the item, by their primary colour.
  Q_INVOKABLE QStringList zeichenmaengel(QQuickItem* item, double mindestens) const {
    return mavo::test::zeichenmaengel(item, mindestens);
  }
  // The same for the state marks below the item named in `namen`, by their fill.
  Q_INVOKABLE QStringList markenmaengel(QQuickItem* item, const QStringList& namen, double mindestens) const {
    return mavo::test::markenmaengel(item, namen, mindestens);
  }
  // The colour the item's face is drawn in, and the contrast of two colours: a chosen button or row beside
  // the others.
  Q_INVOKABLE QColor flaechenfarbe(QQuickItem* item) const { return mavo::test::flaechenfarbe(item); }
  Q_INVOKABLE double kontrast(const QColor& a, const QColor& b) const {
    return mavo::test::kontrastverhaeltnis(a, b);
  }
  // The item's window as drawn, saved (device pixels); for looking at, under the folder that
  // MAVO_TESTBILDER names, else in the test's home.
  Q_INVOKABLE QString speichereBild(QQuickItem* item, const QString& name) const {
    if (!item || !item->window()) return {};
    const QByteArray ordner = qgetenv("MAVO_TESTBILDER");
    const QString wohin = ordner.isEmpty() ? QString::fromStdString(heim_) : QString::fromLocal8Bit(ordner);
    const QString datei = wohin + u'/' + name + QStringLiteral(".png");
    return item->window()->grabWindow().save(datei) ? datei : QString();
  }
  // What zbarimg reads from the picture file, without the closing line break.
  Q_INVOKABLE QString liesQR(const QString& datei) const {
    std::string gelesen;
    test::laufe({"zbarimg", "--raw", "-q", datei.toStdString()}, &gelesen);
    while (!gelesen.empty() && gelesen.back() == '\n') gelesen.pop_back();
    return QString::fromStdString(gelesen);
  }
  // The texts below the item drawn smaller than the smallest text style at `massstab`, or cut; those named
  // in `gekuerzt` may be elided. One line each.
  Q_INVOKABLE QStringList textmaengel(QQuickItem* item, double massstab, const QStringList& gekuerzt = {}) const {
    return mavo::test::textmaengel(item, massstab, gekuerzt);
  }
  // The symbols below the item drawn smaller than the smallest symbol at `massstab`. One line each.
  Q_INVOKABLE QStringList symbolmaengel(QQuickItem* item, double massstab) const {
    return mavo::test::symbolmaengel(item, massstab);
  }
  void setzeHeim(std::string heim) { heim_ = std::move(heim); }

 private:
  test::Systemctl& systemctl_;
  QStringList geoeffnet_;
  QStringList gezeigt_;
  std::string heim_;
};

class Aufbau : public QObject {
  Q_OBJECT

 public slots:
  void applicationAvailable() {
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    mavo::plattform::katalog().setzeSprachen({"de"});
    mavo::app::texte().stelleBereit();
    heim_ = std::make_unique<test::Heim>("quick-fensterinhalt");
    heim_->setzeProzess();
    systemctl_ = std::make_unique<test::Systemctl>(heim_->wurzel / "systemctl");
    modell_ = std::make_unique<mavo::einrichtung::Einrichtung>(
        mavo::ui::hauptausfuehrer(), mavo::ui::oberflaechenuhr(), test::vorgaben(*heim_, std::nullopt));
    adapter_ = std::make_unique<mavo::ui::EinrichtungAdapter>(*modell_);
    mavo::ui::EinrichtungAdapter::setzeInstanz(adapter_.get());
    appModel_ = std::make_unique<mavo::client::AppModel>(
        mavo::client::AppModel::Anschluesse{.ausfuehrer = mavo::ui::hauptausfuehrer()});
    appAdapter_ = std::make_unique<mavo::ui::AppModellAdapter>(*appModel_);
    mavo::ui::AppModellAdapter::setzeInstanz(appAdapter_.get());
    mavo::ui::Kontext::setzeModell(appAdapter_.get());
    hilfe_ = std::make_unique<mavo::test::Mediathekhilfe>(*appModel_, *appAdapter_, *systemctl_);
    umfeld_ = std::make_unique<Testumfeld>(*systemctl_);
    umfeld_->setzeHeim(heim_->heim.string());
    // The wheel (and the keys) as the program has them.
    tastenkuerzel_ = std::make_unique<mavo::app::Tastenkuerzel>();
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    mavo::test::qml::wache(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("mediathekhilfe"), hilfe_.get());
    engine->rootContext()->setContextProperty(QStringLiteral("Testumfeld"), umfeld_.get());
  }
  void cleanupTestCase() {
    tastenkuerzel_.reset();
    umfeld_.reset();
    hilfe_.reset();
    mavo::ui::Kontext::setzeModell(nullptr);
    appAdapter_.reset();
    appModel_.reset();
    adapter_.reset();
    modell_.reset();
    systemctl_.reset();
  }

 private:
  std::unique_ptr<test::Heim> heim_;
  std::unique_ptr<test::Systemctl> systemctl_;
  std::unique_ptr<mavo::einrichtung::Einrichtung> modell_;
  std::unique_ptr<mavo::ui::EinrichtungAdapter> adapter_;
  std::unique_ptr<mavo::client::AppModel> appModel_;
  std::unique_ptr<mavo::ui::AppModellAdapter> appAdapter_;
  std::unique_ptr<mavo::test::Mediathekhilfe> hilfe_;
  std::unique_ptr<Testumfeld> umfeld_;
  std::unique_ptr<mavo::app::Tastenkuerzel> tastenkuerzel_;
};

// A QML warning fails the test function it came in; one outside any test function fails the run.
int main(int argc, char** argv) {
  QTEST_SET_MAIN_SOURCE_PATH
  Aufbau aufbau;
  const int fehler = quick_test_main_with_setup(argc, argv, "MavoServerApp", nullptr, &aufbau);
  return fehler != 0 ? fehler : (mavo::test::qml::ausserhalbVonTests() > 0 ? 1 : 0);
}

#include "main.moc"
