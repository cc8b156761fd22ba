// The QML face of navigation targets.
#include "MavoUI/ZielWert.hpp"

#include "MavoModel/Json.hpp"

namespace mavo::ui {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

QString ZielWert::fall() const {
  return ziel_ ? QString::fromLatin1(client::name(ziel_->fall())) : QString();
}

QString ZielWert::schluessel() const {
  if (!ziel_) return {};
  if (const auto* f = ziel_->film()) return q(f->rawValue);
  if (const auto* s = ziel_->serie()) return q(*s);
  if (const auto* g = ziel_->genre()) return q(*g);
  if (const auto* e = ziel_->epoche()) return q(e->id);
  if (const auto* b = ziel_->sammlung()) return q(b->name);
  return {};
}

qint64 ZielWert::von() const {
  const auto* e = ziel_ ? ziel_->epoche() : nullptr;
  return e ? e->from : 0;
}

qint64 ZielWert::bis() const {
  const auto* e = ziel_ ? ziel_->epoche() : nullptr;
  return e ? e->to : 0;
}

QString ZielWert::art() const {
  const auto* b = ziel_ ? ziel_->sammlung() : nullptr;
  return b ? q(std::string(model::rawValue(b->kind))) : QString();
}

qint64 ZielWert::anzahl() const {
  const auto* b = ziel_ ? ziel_->sammlung() : nullptr;
  return b ? b->count : 0;
}

ZielWert Ziele::film(const QString& mediaID) {
  return ZielWert(client::Ziel::film(model::MediaID(mediaID.toStdString())));
}

ZielWert Ziele::serie(const QString& schluessel) {
  return ZielWert(client::Ziel::serie(schluessel.toStdString()));
}

ZielWert Ziele::genre(const QString& name) {
  return ZielWert(client::Ziel::genre(name.toStdString()));
}

ZielWert Ziele::epoche(const QString& id, qint64 von, qint64 bis) {
  return ZielWert(client::Ziel::epoche(model::Epoch{.id = id.toStdString(), .from = von, .to = bis}));
}

ZielWert Ziele::sammlung(const QString& art, const QString& name, qint64 anzahl) {
  const auto kind = model::ausRawValue<model::BoxSet::Kind>(art.toStdString());
  if (!kind) return {};
  return ZielWert(
      client::Ziel::sammlung(model::BoxSet{.kind = *kind, .name = name.toStdString(), .count = anzahl}));
}

}  // namespace mavo::ui
