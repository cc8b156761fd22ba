// `Einstellungen`: the three stored appearance settings ("appearance", "accentColor", "massstab") for QML,
// read from and written to the settings store, with a change notification for each, posted to the
// interface's thread whoever wrote the store. Also what the appearance components derive from them.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <cstdint>
#include <memory>
#include <optional>

#include "MavoModel/Settings.hpp"

class QQmlEngine;
class QJSEngine;

namespace mavo::plattform {
class Voreinstellungen;
}

namespace mavo::ui {

class Einstellungen : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The stored texts and number as they are (defaults "system", "weiss", 1.0).
  Q_PROPERTY(QString appearance READ appearance WRITE setzeAppearance NOTIFY appearanceChanged)
  Q_PROPERTY(QString accentColor READ accentColor WRITE setzeAccentColor NOTIFY accentColorChanged)
  // The text scale to apply: a stored value that is no number, not finite, or 0 or below counts as 1.0.
  Q_PROPERTY(double massstab READ massstab WRITE setzeMassstab NOTIFY massstabChanged)

  // Position among the options, -1 for a stored value that is none of them.
  Q_PROPERTY(int appearanceIndex READ appearanceIndex NOTIFY appearanceChanged)
  Q_PROPERTY(int accentIndex READ accentIndex NOTIFY accentColorChanged)
  Q_PROPERTY(int massstabIndex READ massstabIndex NOTIFY massstabChanged)
  // "dark" or "black": the dark palette; "black": black behind the content and a black window.
  Q_PROPERTY(bool dunkel READ dunkel NOTIFY appearanceChanged)
  Q_PROPERTY(bool schwarz READ schwarz NOTIFY appearanceChanged)
  // The accent as tint; invalid for "weiss" and for a text that names no accent colour.
  Q_PROPERTY(QColor tint READ tint NOTIFY accentColorChanged)
  // The palette to apply: for each colour group ("active", "inactive", "disabled") the role name
  // ("window", "windowText", "highlight", …) to colour.
  Q_PROPERTY(QVariantMap farben READ farben NOTIFY farbenChanged)
  // The system orange of warnings in the appearance's own shade: readable as text on its grounds.
  Q_PROPERTY(QColor orange READ orange NOTIFY farbenChanged)
  // The system red of failures, likewise readable as text.
  Q_PROPERTY(QColor rot READ rot NOTIFY farbenChanged)
  // The system green of a running state in the shade that stands out as a mark (3:1) on those grounds.
  Q_PROPERTY(QColor gruen READ gruen NOTIFY farbenChanged)
  // The options in order: raw values of the brightness and accent cases.
  Q_PROPERTY(QStringList appearances READ appearances CONSTANT)
  Q_PROPERTY(QStringList accentColors READ accentColors CONSTANT)
  // Why the settings hold for this run only (another user's folder where they are kept); empty otherwise.
  Q_PROPERTY(QString verweigert READ verweigert NOTIFY verweigertChanged)

 public:
  // The process's instance, over Voreinstellungen::standard() until a store is put in with `nutze`.
  static Einstellungen& instanz();
  static Einstellungen* create(QQmlEngine*, QJSEngine*);

  explicit Einstellungen(plattform::Voreinstellungen& vorrat, QObject* eltern = nullptr);
  ~Einstellungen() override;

  // Reads from and writes to another store from now on (tests); notifies what differs.
  void nutze(plattform::Voreinstellungen& vorrat);
  // The store in use, for the other settings of the interface.
  plattform::Voreinstellungen& vorrat() const { return *vorrat_; }

  QString appearance() const { return appearance_; }
  void setzeAppearance(const QString& wert);
  QString accentColor() const { return accentColor_; }
  void setzeAccentColor(const QString& wert);
  double massstab() const { return massstab_; }
  void setzeMassstab(double wert);
  QString verweigert() const { return verweigert_; }

  int appearanceIndex() const;
  int accentIndex() const;
  int massstabIndex() const;
  bool dunkel() const;
  bool schwarz() const;
  QColor tint() const;
  QVariantMap farben() const;
  QColor orange() const;
  QColor rot() const;
  QColor gruen() const;
  static QStringList appearances();
  static QStringList accentColors();

  // The brightness a text names, `system` for any text that names none.
  static model::Appearance erscheinungAus(const QString& text);
  // The accent a text names; none for any other text.
  static std::optional<model::AccentColor> akzentAus(const QString& text);
  // 1.0 for what cannot be a scale.
  static double gueltigerMassstab(std::optional<double> gespeichert);

  Q_INVOKABLE static QString appearanceName(const QString& raw);
  Q_INVOKABLE static QString accentName(const QString& raw);
  Q_INVOKABLE static QColor accentFarbe(const QString& raw);
  // A factor as a whole percentage in the locale numbers are written in (plattform::prozent: "125 %" in
  // German, "125%" in English).
  Q_INVOKABLE static QString prozent(double wert);
  static QString prozent(double wert, const char* gebietsschema);

 signals:
  void appearanceChanged();
  void accentColorChanged();
  void massstabChanged();
  void farbenChanged();
  void verweigertChanged();

 protected:
  bool eventFilter(QObject* objekt, QEvent* ereignis) override;

 private:
  struct Anker;
  void lies();
  void beobachte();

  plattform::Voreinstellungen* vorrat_;
  std::shared_ptr<Anker> anker_;
  std::uint64_t beobachtung_ = 0;
  QString appearance_ = QStringLiteral("system");
  QString accentColor_ = QStringLiteral("weiss");
  double massstab_ = 1.0;
  QString verweigert_;
};

}  // namespace mavo::ui
