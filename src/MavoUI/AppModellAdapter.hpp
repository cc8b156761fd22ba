// `AppModell`: the client model for QML. Each observed field becomes a property whose change signal the
// model's own notification feeds; lists become list models. So far it carries what the window's status strip
// reads (the connection status and the library overview); the library views add their fields here.
//
// One adaptor per process, over the one model; QML reaches it as the singleton `AppModell`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariant>
#include <vector>

#include "MavoClient/AppModel.hpp"

class QQmlEngine;
class QJSEngine;

namespace mavo::ui {

class AppModellAdapter : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(AppModell)
  QML_SINGLETON

  // The status's case by name: "connecting", "recovering", "failed", "idle", "searching", "ready".
  Q_PROPERTY(QString status READ status NOTIFY statusChanged)
  // The library's name while connecting, the failure text when failed; empty otherwise.
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)
  // The selected library's overview: {libraryID, displayName, localizedName, volumes, isComplete, itemCount,
  // revision}; undefined before the first answer.
  Q_PROPERTY(QVariant overview READ overview NOTIFY overviewChanged)

 public:
  explicit AppModellAdapter(client::AppModel& modell, QObject* eltern = nullptr);
  ~AppModellAdapter() override;

  // The process's adaptor for QML; set by the program (or a test) before QML first reads it.
  static void setzeInstanz(AppModellAdapter* adapter);
  static AppModellAdapter* instanz();
  static AppModellAdapter* create(QQmlEngine*, QJSEngine*);

  client::AppModel& modell() const { return modell_; }

  QString status() const;
  QString statusText() const;
  QVariant overview() const;

 signals:
  void statusChanged();
  void overviewChanged();

 private:
  client::AppModel& modell_;
  std::vector<plattform::Beobachtung> beobachtungen_;
};

// The name of a status case, as written in code.
const char* name(client::AppModel::Status::Fall fall);

}  // namespace mavo::ui
