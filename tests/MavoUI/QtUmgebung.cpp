// The Qt application of the GoogleTest binary: offscreen, software scene graph, DejaVu Sans, and the
// settings in the process's own folders rather than the user's.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QFont>
#include <QGuiApplication>
#include <QtPlugin>
#include <memory>

#include "support/qt/QmlWaechter.hpp"

Q_IMPORT_QML_PLUGIN(Mavo_UIPlugin)

namespace {

class QtUmgebung : public ::testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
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
