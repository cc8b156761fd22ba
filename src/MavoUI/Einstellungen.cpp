// The appearance settings over the settings store. The store calls back on the writing thread; the
// callback only posts a re-read to this object's thread, where every difference is announced once.
#include "MavoUI/Einstellungen.hpp"

#include <unicode/locid.h>

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QMetaObject>
#include <QQmlEngine>
#include <cmath>
#include <mutex>

#include "MavoPlattform/Gebietsschema.hpp"
#include "MavoPlattform/Voreinstellungen.hpp"
#include "MavoPlattform/Zahlformat.hpp"
#include "MavoUI/Erscheinung.hpp"
#include "MavoUI/Massstab.hpp"

namespace mavo::ui {

namespace {
const std::string schluesselAppearance = "appearance";
const std::string schluesselAccent = "accentColor";

// The colour made to stand out by `mindestens` on every ground of the palette's group: the window, fields,
// the faint fill of cards and hovered rows, and black for "black".
QColor aufAllenGruenden(const QColor& farbe, const QPalette& p, QPalette::ColorGroup gruppe, bool schwarz,
                        double mindestens = lesbarerKontrast) {
  const QColor fenster = p.color(gruppe, QPalette::Window), grund = p.color(gruppe, QPalette::Base);
  const QColor fuellung = ueberdeckt(ebene(p.color(gruppe, QPalette::WindowText), 3), fenster);
  return lesbar(farbe, {fenster, grund, fuellung, schwarz ? QColor(Qt::black) : fenster}, mindestens);
}
}  // namespace

// Lets a store callback on another thread reach this object only while it lives.
struct Einstellungen::Anker {
  std::mutex sperre;
  Einstellungen* ziel = nullptr;
};

Einstellungen& Einstellungen::instanz() {
  static Einstellungen* einzige = new Einstellungen(plattform::Voreinstellungen::standard());
  return *einzige;
}

Einstellungen* Einstellungen::create(QQmlEngine*, QJSEngine*) {
  auto* e = &instanz();
  QJSEngine::setObjectOwnership(e, QJSEngine::CppOwnership);
  return e;
}

Einstellungen::Einstellungen(plattform::Voreinstellungen& vorrat, QObject* eltern)
    : QObject(eltern), vorrat_(&vorrat), anker_(std::make_shared<Anker>()) {
  anker_->ziel = this;
  lies();
  beobachte();
  if (qGuiApp) qGuiApp->installEventFilter(this);
}

Einstellungen::~Einstellungen() {
  vorrat_->beendeBeobachtung(beobachtung_);
  std::lock_guard lock(anker_->sperre);
  anker_->ziel = nullptr;
}

void Einstellungen::nutze(plattform::Voreinstellungen& vorrat) {
  vorrat_->beendeBeobachtung(beobachtung_);
  vorrat_ = &vorrat;
  beobachte();
  lies();
}

void Einstellungen::beobachte() {
  std::weak_ptr<Anker> anker = anker_;
  // Every change is looked at: a write of any key may find the folder refused.
  beobachtung_ = vorrat_->beobachte([anker](const std::string&) {
    auto a = anker.lock();
    if (!a) return;
    std::lock_guard lock(a->sperre);
    if (a->ziel)
      QMetaObject::invokeMethod(
          a->ziel, [z = a->ziel] { z->lies(); }, Qt::QueuedConnection);
  });
}

void Einstellungen::lies() {
  const QString appearance = QString::fromStdString(vorrat_->text(schluesselAppearance).value_or("system"));
  const QString accent = QString::fromStdString(vorrat_->text(schluesselAccent).value_or("weiss"));
  const double massstab = gueltigerMassstab(vorrat_->zahl(Massstab::schluessel));
  const auto farbenVorher = std::pair(erscheinungAus(appearance_), tint());
  const bool a1 = appearance != appearance_, a2 = accent != accentColor_, a3 = massstab != massstab_;
  appearance_ = appearance;
  accentColor_ = accent;
  massstab_ = massstab;
  if (a1) emit appearanceChanged();
  if (a2) emit accentColorChanged();
  if (a3) emit massstabChanged();
  if (farbenVorher != std::pair(erscheinungAus(appearance_), tint())) emit farbenChanged();
  const auto verweigert = QString::fromStdString(vorrat_->verweigert().value_or(""));
  if (verweigert != verweigert_) {
    verweigert_ = verweigert;
    emit verweigertChanged();
  }
}

void Einstellungen::setzeAppearance(const QString& wert) {
  vorrat_->setzeText(schluesselAppearance, wert.toStdString(), plattform::Voreinstellungen::Schreiben::spaeter);
  lies();
}

void Einstellungen::setzeAccentColor(const QString& wert) {
  vorrat_->setzeText(schluesselAccent, wert.toStdString(), plattform::Voreinstellungen::Schreiben::spaeter);
  lies();
}

void Einstellungen::setzeMassstab(double wert) {
  vorrat_->setzeZahl(Massstab::schluessel, wert, plattform::Voreinstellungen::Schreiben::spaeter);
  lies();
}

model::Appearance Einstellungen::erscheinungAus(const QString& text) {
  return model::ausRawValue<model::Appearance>(text.toStdString()).value_or(model::Appearance::system);
}

std::optional<model::AccentColor> Einstellungen::akzentAus(const QString& text) {
  return model::ausRawValue<model::AccentColor>(text.toStdString());
}

double Einstellungen::gueltigerMassstab(std::optional<double> gespeichert) {
  if (!gespeichert || !std::isfinite(*gespeichert) || *gespeichert <= 0) return 1.0;
  return *gespeichert;
}

int Einstellungen::appearanceIndex() const {
  return static_cast<int>(appearances().indexOf(appearance_));
}

int Einstellungen::accentIndex() const {
  return static_cast<int>(accentColors().indexOf(accentColor_));
}

int Einstellungen::massstabIndex() const {
  for (std::size_t i = 0; i < Massstab::stufen.size(); ++i)
    if (Massstab::stufen[i] == massstab_) return static_cast<int>(i);
  return -1;
}

bool Einstellungen::dunkel() const {
  const auto e = erscheinungAus(appearance_);
  return e == model::Appearance::dark || e == model::Appearance::black;
}

bool Einstellungen::schwarz() const {
  return erscheinungAus(appearance_) == model::Appearance::black;
}

QColor Einstellungen::tint() const {
  const auto a = akzentAus(accentColor_);
  return a && *a != model::AccentColor::weiss ? akzentfarbe(*a) : QColor();
}

QVariantMap Einstellungen::farben() const {
  QPalette p = palette(erscheinungAus(appearance_));
  if (const QColor t = tint(); t.isValid()) {
    p.setColor(QPalette::Active, QPalette::Highlight, t);
    p.setColor(QPalette::Inactive, QPalette::Highlight, t);
    // A disabled control keeps the accent, faded as its text is.
    QColor blass = t;
    blass.setAlphaF(static_cast<float>(abgeschaltetDeckkraft));
    p.setColor(QPalette::Disabled, QPalette::Highlight, blass);
  }
  // Every accent reads where it is drawn, on every ground of the appearance (the window, fields, the faint
  // fill of cards and hovered rows, and black for "black"): as a mark (symbols, lines, the selection) at
  // least 3:1, darkened or lightened as far as needed (a black accent turns grey in the dark); as text
  // (links) at least 4.5:1; and text on it in white or black, whichever stands out (a light accent such as
  // amber takes black).
  for (const auto gruppe : {QPalette::Active, QPalette::Inactive}) {
    const QColor akzent =
        aufAllenGruenden(p.color(gruppe, QPalette::Highlight), p, gruppe, schwarz(), zeichenKontrast);
    p.setColor(gruppe, QPalette::Highlight, akzent);
    p.setColor(gruppe, QPalette::HighlightedText, textAuf(akzent));
    const QColor verweis = tint().isValid() ? akzent : p.color(gruppe, QPalette::Link);
    p.setColor(gruppe, QPalette::Link, aufAllenGruenden(verweis, p, gruppe, schwarz()));
    p.setColor(gruppe, QPalette::LinkVisited, p.color(gruppe, QPalette::Link));
  }
  static const std::pair<const char*, QPalette::ColorRole> rollen[] = {
      {"window", QPalette::Window},
      {"windowText", QPalette::WindowText},
      {"base", QPalette::Base},
      {"alternateBase", QPalette::AlternateBase},
      {"text", QPalette::Text},
      {"button", QPalette::Button},
      {"buttonText", QPalette::ButtonText},
      {"brightText", QPalette::BrightText},
      {"highlight", QPalette::Highlight},
      {"highlightedText", QPalette::HighlightedText},
      {"placeholderText", QPalette::PlaceholderText},
      {"toolTipBase", QPalette::ToolTipBase},
      {"toolTipText", QPalette::ToolTipText},
      {"link", QPalette::Link},
      {"linkVisited", QPalette::LinkVisited},
      {"light", QPalette::Light},
      {"midlight", QPalette::Midlight},
      {"mid", QPalette::Mid},
      {"dark", QPalette::Dark},
      {"shadow", QPalette::Shadow},
  };
  static const std::pair<const char*, QPalette::ColorGroup> gruppen[] = {
      {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
  QVariantMap aus;
  for (const auto& [gruppenname, gruppe] : gruppen) {
    QVariantMap farben;
    for (const auto& [name, rolle] : rollen) farben.insert(QString::fromLatin1(name), p.color(gruppe, rolle));
    aus.insert(QString::fromLatin1(gruppenname), farben);
  }
  return aus;
}

QColor Einstellungen::orange() const {
  // The system orange of warnings.
  return aufAllenGruenden(QColor(255, 149, 0), palette(erscheinungAus(appearance_)), QPalette::Active,
                          schwarz());
}

QColor Einstellungen::rot() const {
  // The system red.
  return aufAllenGruenden(QColor(255, 59, 48), palette(erscheinungAus(appearance_)), QPalette::Active,
                          schwarz());
}

QColor Einstellungen::gruen() const {
  // The system green: a dot or a check, not text.
  return aufAllenGruenden(QColor(52, 199, 89), palette(erscheinungAus(appearance_)), QPalette::Active,
                          schwarz(), zeichenKontrast);
}

QStringList Einstellungen::appearances() {
  QStringList aus;
  for (auto e : model::alleFaelle<model::Appearance>()) aus << QString::fromUtf8(model::rawValue(e));
  return aus;
}

QStringList Einstellungen::accentColors() {
  QStringList aus;
  for (auto a : model::alleFaelle<model::AccentColor>()) aus << QString::fromUtf8(model::rawValue(a));
  return aus;
}

QString Einstellungen::appearanceName(const QString& raw) {
  const auto e = model::ausRawValue<model::Appearance>(raw.toStdString());
  return e ? anzeigename(*e) : raw;
}

QString Einstellungen::accentName(const QString& raw) {
  const auto a = akzentAus(raw);
  return a ? anzeigename(*a) : raw;
}

QColor Einstellungen::accentFarbe(const QString& raw) {
  const auto a = akzentAus(raw);
  return a ? akzentfarbe(*a) : QColor();
}

QString Einstellungen::prozent(double wert) {
  return prozent(wert, nullptr);
}

QString Einstellungen::prozent(double wert, const char* gebietsschema) {
  return QString::fromStdString(gebietsschema ? plattform::prozent(wert, icu::Locale(gebietsschema))
                                              : plattform::prozent(wert));
}

bool Einstellungen::eventFilter(QObject* objekt, QEvent* ereignis) {
  // The platform's palette changed: only "system" shows it.
  if (objekt == qGuiApp && ereignis->type() == QEvent::ApplicationPaletteChange &&
      erscheinungAus(appearance_) == model::Appearance::system)
    emit farbenChanged();
  return QObject::eventFilter(objekt, ereignis);
}

}  // namespace mavo::ui
