// The client model's adaptor: observations turned into change signals, records into QML values.
#include "MavoUI/AppModellAdapter.hpp"

#include <QJSEngine>
#include <QStringList>
#include <QVariantMap>

namespace mavo::ui {

namespace {
AppModellAdapter* prozessinstanz = nullptr;
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

const char* name(client::AppModel::Status::Fall fall) {
  using F = client::AppModel::Status::Fall;
  switch (fall) {
    case F::connecting:
      return "connecting";
    case F::recovering:
      return "recovering";
    case F::failed:
      return "failed";
    case F::idle:
      return "idle";
    case F::searching:
      return "searching";
    case F::ready:
      return "ready";
  }
  return "";
}

AppModellAdapter::AppModellAdapter(client::AppModel& modell, QObject* eltern)
    : QObject(eltern), modell_(modell) {
  beobachtungen_.push_back(modell_.status.beobachte([this] { emit statusChanged(); }));
  beobachtungen_.push_back(modell_.overview.beobachte([this] { emit overviewChanged(); }));
}

AppModellAdapter::~AppModellAdapter() {
  if (prozessinstanz == this) prozessinstanz = nullptr;
}

void AppModellAdapter::setzeInstanz(AppModellAdapter* adapter) {
  prozessinstanz = adapter;
}
AppModellAdapter* AppModellAdapter::instanz() {
  return prozessinstanz;
}

AppModellAdapter* AppModellAdapter::create(QQmlEngine*, QJSEngine*) {
  // The program owns the adaptor; no engine may delete it.
  if (prozessinstanz) QJSEngine::setObjectOwnership(prozessinstanz, QJSEngine::CppOwnership);
  return prozessinstanz;
}

QString AppModellAdapter::status() const {
  return QString::fromLatin1(name(modell_.status.get().fall()));
}

QString AppModellAdapter::statusText() const {
  return q(modell_.status.get().text());
}

QVariant AppModellAdapter::overview() const {
  const auto& o = modell_.overview.get();
  if (!o) return {};
  QStringList volumes;
  for (const auto& v : o->volumes) volumes.push_back(q(v));
  return QVariantMap{{"libraryID", q(o->libraryID.description())},
                     {"displayName", q(o->displayName)},
                     {"localizedName", q(o->localizedName())},
                     {"volumes", volumes},
                     {"isComplete", o->isComplete},
                     {"itemCount", qint64{o->itemCount}},
                     {"revision", q(o->revision)}};
}

}  // namespace mavo::ui
