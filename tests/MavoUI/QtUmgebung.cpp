// The Qt application of the GoogleTest binary: offscreen, software scene graph, DejaVu Sans, and settings
// under the build tree rather than the user's.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QtPlugin>
#include <filesystem>
#include <memory>

#include "support/Hilfen.hpp"
#include "support/qt/QmlWaechter.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

namespace {

class QtUmgebung : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    const auto konfig = mavo::test::arbeitsordner() / "MavoUI-konfiguration";
    std::filesystem::create_directories(konfig);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(konfig.string()));
    app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    QGuiApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 13));
    mavo::test::qml::wache(mavo::test::qml::Testart::googleTest);
  }
  void TearDown() override { app_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "MavoUITests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

const auto* const umgebung = ::testing::AddGlobalTestEnvironment(new QtUmgebung);

}  // namespace
