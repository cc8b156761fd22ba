// Records as QML maps and back.
#include "MavoUI/Lizenzverzeichnis.hpp"

#include "MavoUI/Lizenzen.hpp"

namespace mavo::ui {

namespace {

// Translates licence records into the plain maps QML handles, and back. The lists come from
// Lizenzen and go through alsListe and alsMap; text takes the other way, rebuilding a record with
// ausMap before it asks Lizenzen for the wording. Keys and the null for absent values must
// therefore match in both directions.
QVariant wahlweise(const std::optional<std::string>& wert) {
  return wert ? QVariant(QString::fromStdString(*wert)) : QVariant::fromValue(nullptr);
}

std::optional<std::string> wahlweise(const QVariant& wert) {
  // A missing key arrives as an invalid QVariant, and null may arrive as a std::nullptr_t value.
  // Without this check toString would make an empty string of them, which would count as a given
  // value.
  if (!wert.isValid() || wert.isNull() || wert.metaType() == QMetaType::fromType<std::nullptr_t>())
    return std::nullopt;
  return wert.toString().toStdString();
}

}  // namespace

QVariantMap Lizenzverzeichnis::alsMap(const Baustein& b) {
  return {
      {QStringLiteral("name"), QString::fromStdString(b.name)},
      {QStringLiteral("fassung"), wahlweise(b.fassung)},
      {QStringLiteral("lizenz"), QString::fromUtf8(Baustein::text(b.lizenz))},
      {QStringLiteral("zweck"), QString::fromStdString(b.zweck)},
      {QStringLiteral("quelle"), QString::fromStdString(b.quelle)},
      {QStringLiteral("urheber"), wahlweise(b.urheber)},
      {QStringLiteral("dynamisch"), b.dynamisch},
      {QStringLiteral("zusatz"), wahlweise(b.zusatz)},
  };
}

std::optional<Baustein> Lizenzverzeichnis::ausMap(const QVariantMap& m) {
  // The licence must be one that lizenzAus knows, because it decides which text is built. The
  // other fields are lenient: a missing name becomes an empty string, a missing dynamisch false.
  const auto lizenz = Baustein::lizenzAus(m.value(QStringLiteral("lizenz")).toString().toStdString());
  if (!lizenz) return std::nullopt;
  Baustein b;
  b.name = m.value(QStringLiteral("name")).toString().toStdString();
  b.fassung = wahlweise(m.value(QStringLiteral("fassung")));
  b.lizenz = *lizenz;
  b.zweck = m.value(QStringLiteral("zweck")).toString().toStdString();
  b.quelle = m.value(QStringLiteral("quelle")).toString().toStdString();
  b.urheber = wahlweise(m.value(QStringLiteral("urheber")));
  b.dynamisch = m.value(QStringLiteral("dynamisch")).toBool();
  b.zusatz = wahlweise(m.value(QStringLiteral("zusatz")));
  return b;
}

QVariantList Lizenzverzeichnis::alsListe(const std::vector<Baustein>& bausteine) {
  QVariantList liste;
  liste.reserve(static_cast<qsizetype>(bausteine.size()));
  for (const auto& b : bausteine) liste.push_back(alsMap(b));
  return liste;
}

QVariantList Lizenzverzeichnis::mac() {
  return alsListe(Lizenzen::mac());
}

QVariantList Lizenzverzeichnis::geraete() {
  return alsListe(Lizenzen::geraete());
}

QVariantList Lizenzverzeichnis::vorfuehrung() {
  return alsListe(Lizenzen::vorfuehrung());
}

QVariant Lizenzverzeichnis::text(const QVariantMap& baustein) {
  const auto b = ausMap(baustein);
  if (!b) return QVariant::fromValue(nullptr);
  const auto t = Lizenzen::text(*b);
  return t ? QVariant(QString::fromStdString(*t)) : QVariant::fromValue(nullptr);
}

}  // namespace mavo::ui
