// The Qt Quick test runner of the application's views: both QML modules, DejaVu Sans, German texts, and the
// adaptors of the setup model and the client model over real models in a home of their own, with the
// stand-in systemctl and no service.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QFont>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QtPlugin>
#include <memory>

#include "MavoClient/AppModel.hpp"
#include "MavoEinrichtung/Einrichtung.hpp"
#include "MavoPlattform/Lokalisierung.hpp"
#include "MavoServerApp/Fremdlecks.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Hauptausfuehrer.hpp"
#include "Mediathekhilfe.hpp"
#include "Umfeld.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

namespace test = mavo::einrichtung::test;

extern "C" const char* __lsan_default_suppressions() {
  return mavo::app::test::fremdeLecks;
}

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
    hilfe_ = std::make_unique<mavo::test::Mediathekhilfe>(*appModel_, *appAdapter_, *systemctl_);
  }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->rootContext()->setContextProperty(QStringLiteral("mediathekhilfe"), hilfe_.get());
  }
  void cleanupTestCase() {
    hilfe_.reset();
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
};

QUICK_TEST_MAIN_WITH_SETUP(MavoServerApp, Aufbau)

#include "main.moc"
