// The library views' test helper: the stand-in service, the model's fields, the stand-in systemctl.
#include "Mediathekhilfe.hpp"

#include <QJsonDocument>
#include <QJsonObject>

#include "MavoClient/AppModel.hpp"
#include "MavoModel/Text.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoUI/AppModellAdapter.hpp"
#include "Umfeld.hpp"
#include "support/Bibliotheksdienst/Bibliotheksdienst.hpp"
#include "support/Hilfen.hpp"

namespace mavo::test {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}
}  // namespace

Mediathekhilfe::Mediathekhilfe(client::AppModel& modell, ui::AppModellAdapter& adapter,
                               einrichtung::test::Systemctl& systemctl, QObject* eltern)
    : QObject(eltern), modell_(modell), adapter_(adapter), systemctl_(systemctl) {}

// Defined here because deleting the service through its unique_ptr needs the complete type, which
// the header only declares.
Mediathekhilfe::~Mediathekhilfe() = default;

QString Mediathekhilfe::starteDienst(int anzahl) {
  // The old service is gone before the new one is built, so two never run side by side; its
  // scripted rules and its log go with it.
  dienst_.reset();
  Dienstvorgaben v;
  v.anzahl = anzahl;
  v.name = "Wohnzimmer";
  dienst_ = std::make_unique<Bibliotheksdienst>(std::move(v));
  return q(dienst_->basis());
}

void Mediathekhilfe::beendeDienst() {
  dienst_.reset();
}

void Mediathekhilfe::skripte(const QVariantMap& regel) {
  if (!dienst_) return;
  // The map takes a detour through JSON text, from Qt's JSON types to the value that the model's
  // own parser returns and ausJson() takes.
  const auto text = QJsonDocument(QJsonObject::fromVariantMap(regel)).toJson(QJsonDocument::Compact);
  dienst_->skripte(Skriptregel::ausJson(model::parse(text.toStdString())));
}

void Mediathekhilfe::vergissSkripte() {
  if (dienst_) dienst_->vergissSkripte();
}

QVariantList Mediathekhilfe::anfragen(const QString& pfadAnfang) const {
  QVariantList aus;
  if (!dienst_) return aus;
  // Fields missing in a log entry become empty strings, a missing time becomes 0.
  for (const auto& a : dienst_->anfragen(pfadAnfang.toStdString()))
    aus.push_back(QVariantMap{{"methode", q(a.value("methode", ""))},
                              {"pfad", q(a.value("pfad", ""))},
                              {"query", q(a.value("query", ""))},
                              {"zeit", a.value("zeit", 0.0)}});
  return aus;
}

void Mediathekhilfe::leereProtokoll() {
  if (dienst_) dienst_->leereProtokoll();
}

QStringList Mediathekhilfe::itemIds() const {
  QStringList aus;
  if (dienst_)
    for (const auto& i : dienst_->items()) aus.push_back(q(i.id.description()));
  return aus;
}

void Mediathekhilfe::kenneUndWaehle() {
  if (!dienst_) return;
  model::KnownLibrary bibliothek;
  bibliothek.id = dienst_->libraryID();
  bibliothek.displayName = "Wohnzimmer";
  bibliothek.addresses = {dienst_->adresse()};
  // The list is replaced before the selection, so the selected id is already among the known
  // libraries.
  modell_.libraries.set({bibliothek});
  modell_.select(bibliothek.id);
}

void Mediathekhilfe::tippeAdresse(int port) {
  static_cast<ui::ModellPort&>(adapter_).addManualAddress("127.0.0.1", port, {});
}

void Mediathekhilfe::vergissAlles() {
  modell_.libraries.set({});
  modell_.selected.set(std::nullopt);
  modell_.overview.set(std::nullopt);
  modell_.items.set({});
  modell_.continueWatching.set({});
  modell_.watchFractions.set({});
  modell_.watchDates.set({});
  modell_.status.set(client::AppModel::Status::idle());
}

void Mediathekhilfe::setzeStatus(const QString& fall, const QString& text) {
  using S = client::AppModel::Status;
  const auto t = text.toStdString();
  // Only "connecting" and "failed" use the text. Any word not listed here ends as idle, a misspelt
  // one included.
  if (fall == "connecting")
    modell_.status.set(S::connecting(t));
  else if (fall == "failed")
    modell_.status.set(S::failed(t));
  else if (fall == "searching")
    modell_.status.set(S::searching());
  else if (fall == "ready")
    modell_.status.set(S::ready());
  else
    modell_.status.set(S::idle());
}

void Mediathekhilfe::setzeBibliothek(const QVariantList& titel, const QVariantList& weiter) {
  std::vector<model::MediaItem> items;
  for (const auto& t : titel) {
    const auto m = t.toMap();
    model::MediaItem i;
    // The key "film" decides the kind; every other entry is read as an episode. The id is a hash
    // of the title, so the same title gets the same id in each call, and two equal titles in one
    // list share it.
    if (m.contains("film")) {
      const auto name = m.value("film").toString().toStdString();
      i.id = model::MediaID(model::text::sha256Hex("film/" + name));
      i.relativePath = "Filme/" + name + ".mkv";
      i.metadata.title = name;
    } else {
      const auto serie = m.value("serie").toString().toStdString();
      // Season and episode default to 1. Series "Nordlicht" with season 2 and episode 3 gives
      // "Serien/Nordlicht S2E3.mkv", and the id is the hash of "serie/Nordlicht S2E3.mkv".
      const auto staffel = m.value("staffel", 1).toLongLong();
      const auto folge = m.value("folge", 1).toLongLong();
      const auto datei = serie + " S" + std::to_string(staffel) + "E" + std::to_string(folge) + ".mkv";
      i.id = model::MediaID(model::text::sha256Hex("serie/" + datei));
      i.kind = model::MediaKind::episode(serie, staffel, folge);
      i.relativePath = "Serien/" + datei;
    }
    i.volumeName = "Platte";
    items.push_back(std::move(i));
  }
  // The entries copy their items, so this list has to be built before `items` is moved into the
  // model below.
  std::vector<model::ContinueEntry> liste;
  for (const auto& w : weiter) {
    // The cast turns a negative index into a huge one, so the single comparison drops indexes on
    // both sides. With two items, [0, 5, -1] keeps only the first.
    const auto stelle = static_cast<std::size_t>(w.toInt());
    if (stelle < items.size()) liste.push_back({items[stelle], 600, 3000});
  }
  modell_.artworkBase.set("http://127.0.0.1:9");
  modell_.items.set(client::Geteilt(std::move(items)));
  modell_.continueWatching.set(client::Geteilt(std::move(liste)));
  // Ready is set last, when items and continue list are already in the model.
  modell_.status.set(client::AppModel::Status::ready());
}

void Mediathekhilfe::setzeGeraetebetrieb(bool an) {
  if (!an) {
    modell_.geraet.setzeImmer(std::nullopt);
    return;
  }
  modell_.geraet.setzeImmer(client::AppModel::Geraetebetrieb{
      quellen::QuellenEintrag("vorfuehrung", quellen::QuellenEintrag::Art::vorfuehrung, "", "", "", "", ""),
      nullptr, nullptr});
}

void Mediathekhilfe::versteckeAlles(bool alle) {
  // Each call starts from default preferences, so nothing hidden by an earlier call carries over.
  client::ShelfPreferences anordnung;
  if (alle)
    for (auto k : client::Shelf::Kind::allCases()) anordnung.hidden.insert(k);
  adapter_.setShelfPreferences(anordnung);
}

void Mediathekhilfe::dienstLaeuft(bool laeuft) {
  // Only the state that "show" reports depends on `laeuft`; "restart" gets the same answer in both
  // cases.
  systemctl_.antworte("show", 0, laeuft ? "running\n" : "dead\n");
  systemctl_.antworte("restart", 0, "");
}

QStringList Mediathekhilfe::systemctlAufrufe() const {
  QStringList aus;
  for (const auto& a : systemctl_.aufrufe()) aus.push_back(q(a));
  return aus;
}

void Mediathekhilfe::setzeAnteil(const QString& mediaID, const QVariant& anteil) {
  // Works on a copy and sets the whole table anew, so the table the model shared out before stays
  // unchanged.
  auto tabelle = *modell_.watchFractions.get();
  // From QML, undefined arrives as an invalid variant and null as a null one; both remove the
  // entry. A fraction of 0 is kept as an entry.
  if (anteil.isValid() && !anteil.isNull())
    tabelle[mediaID.toStdString()] = anteil.toDouble();
  else
    tabelle.erase(mediaID.toStdString());
  modell_.watchFractions.set(client::Geteilt(std::move(tabelle)));
}

void Mediathekhilfe::setzeDauer(const QString& mediaID, double sekunden) {
  auto items = *modell_.items.get();
  for (auto& i : items)
    if (i.id.rawValue == mediaID.toStdString()) {
      // Stream details already known are kept and only the duration changes; a title without any
      // gets a fresh set. An unknown id leaves all items as they were.
      model::MediaStreams s = i.streams.value_or(model::MediaStreams{});
      s.duration = sekunden;
      i.streams = s;
    }
  modell_.items.set(client::Geteilt(std::move(items)));
}

QString Mediathekhilfe::jq(const QString& filter) const {
  std::string ausgabe;
  const auto datei = plattform::Voreinstellungen::standardDatei().string();
  // A failed run gives a text of its own, so a comparison in a test shows it instead of an empty
  // result.
  if (mavo::test::fuehreAus({"jq", "-c", filter.toStdString(), datei}, &ausgabe) != 0)
    return QStringLiteral("(jq fehlgeschlagen)");
  while (!ausgabe.empty() && ausgabe.back() == '\n') ausgabe.pop_back();
  // jq writes one line per result, so several results are still separated by line breaks; only
  // those at the end are gone.
  return q(ausgabe);
}

}  // namespace mavo::test
