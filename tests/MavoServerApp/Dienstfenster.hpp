// The service pane in a window of its own for the GoogleTest cases: made from the application's QML module
// over whatever adaptor the test has set, items found by objectName (also a repeater's rows), clicks and
// pictures saved beside the test's files.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QMetaObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <filesystem>
#include <memory>
#include <string>

namespace mavo::app::test {

// Searches the item tree: a repeater's rows are items of their parent, not its object children.
inline QQuickItem* kind(QQuickItem& wurzel, const QString& name) {
  for (auto* item : wurzel.childItems()) {
    if (item->objectName() == name) return item;
    if (auto* tiefer = kind(*item, name)) return tiefer;
  }
  return wurzel.findChild<QQuickItem*>(name);
}

inline QString text(QQuickItem& wurzel, const QString& name) {
  auto* item = kind(wurzel, name);
  return item ? item->property("text").toString() : QStringLiteral("<fehlt: %1>").arg(name);
}

inline QString text(QQuickItem* item, const char* name) {
  return item ? text(*item, QString::fromLatin1(name)) : QStringLiteral("<ohne Eltern>");
}

inline void klicke(QQuickItem* knopf) {
  ASSERT_TRUE(knopf);
  QMetaObject::invokeMethod(knopf, "clicked");
}

// The pane, shown; `pane` is null (and `fehler` says why) when the QML does not load.
struct Dienstfenster {
  QQmlEngine engine;
  QQuickWindow fenster;
  std::unique_ptr<QQuickItem> pane;
  QString fehler;

  explicit Dienstfenster(QSize groesse = {900, 1400}) {
    fenster.resize(groesse);
    QQmlComponent komponente(
        &engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Mavo/Server/qml/Dienst/HauptFenster.qml")));
    pane.reset(qobject_cast<QQuickItem*>(komponente.create()));
    if (!pane) {
      fehler = komponente.errorString();
      return;
    }
    pane->setParentItem(fenster.contentItem());
    pane->setSize(groesse);
    fenster.show();
    if (!QTest::qWaitForWindowExposed(&fenster)) fehler = QStringLiteral("Das Fenster kommt nicht");
  }
  bool bereit() const { return pane && fehler.isEmpty(); }
  QQuickItem* operator()(const char* name) const { return kind(*pane, QString::fromLatin1(name)); }
  QQuickItem* operator()(const QString& name) const { return kind(*pane, name); }

  // The window as drawn now, also saved as `ordner/name.png` for looking at.
  QImage aufnahme(const std::filesystem::path& ordner, const std::string& name) {
    QImage bild = fenster.grabWindow();
    std::filesystem::create_directories(ordner);
    bild.save(QString::fromStdString((ordner / (name + ".png")).string()));
    return bild;
  }
};

}  // namespace mavo::app::test
