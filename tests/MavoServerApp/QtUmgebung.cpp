// The Qt application of the GoogleTest binary: a QApplication (the tray menu is a widget) on an X server of
// its own (Xvfb 1280×1024, no window manager), DejaVu Sans, German texts, and the settings in the process's
// own folders (tests running side by side would read each other's settings in a shared one).
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtPlugin>
#include <clocale>
#include <memory>

#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoServerApp/Fremdlecks.hpp"
#include "MavoServerApp/Texte.hpp"
#include "XSitzung.hpp"
#include "support/qt/QmlWaechter.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)
Q_IMPORT_QML_PLUGIN(Mavo_ServerPlugin)

extern "C" const char* __lsan_default_suppressions() {
  return mavo::app::test::fremdeLecks;
}

// No leak check in this binary: the player's OpenGL driver (Mesa), libmpv and SDL keep allocations that
// LeakSanitizer reports after the driver is unloaded, without names to suppress them by. The models are
// leak-checked in their own test binaries and the window content in the Quick tests; address and
// undefined-behaviour checks stay.
extern "C" int __lsan_is_turned_off() {
  return 1;
}

namespace {

class QtUmgebung : public ::testing::Environment {
 public:
  void SetUp() override {
    sitzung_ = std::make_unique<mavo::app::test::XSitzung>();
    qputenv("DISPLAY", QByteArray::fromStdString(sitzung_->display()));
    qputenv("QT_QPA_PLATFORM", "xcb");
    // As the program: the player draws libmpv through OpenGL, and libmpv needs C number formatting.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    app_ = std::make_unique<QApplication>(argc_, argv_);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    // German texts, and numbers and language names written as in German, whatever the machine's locale.
    mavo::plattform::setzeGebietsschema("de_DE");
    mavo::app::texte().stelleBereit();
    mavo::test::qml::wache(mavo::test::qml::Testart::googleTest);
  }
  void TearDown() override {
    app_.reset();
    sitzung_.reset();
  }

 private:
  int argc_ = 1;
  char name_[24] = "MavoServerAppTests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<mavo::app::test::XSitzung> sitzung_;
  std::unique_ptr<QApplication> app_;
};

const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new QtUmgebung);

}  // namespace
