// `Netzuntertitelsteuerung`: the online-subtitle sheet's behaviour. One search when shown; the hits as rows
// with their language, name and marks; downloads that may run side by side, each row with its own state;
// any failure replaces the list with its message for the rest of the sheet's life. A download outlives the
// sheet; its success is announced through `Untertitelmeldung` either way.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QSet>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MavoModel/MediaItem.hpp"
#include "MavoModel/NetzUntertitel.hpp"

namespace mavo::ui {
class Titeldienst;
}
namespace mavo::client {
class AppModel;
}

namespace mavo::app {

// Tells every title detail that an online subtitle of an item has arrived: a download started in a sheet
// completes also when the sheet has closed meanwhile, and the detail then asks for the item's subtitles
// again.
class Untertitelmeldung : public QObject {
  Q_OBJECT

 public:
  static Untertitelmeldung& instanz();

 signals:
  void geladen(const QString& mediaID);

 private:
  Untertitelmeldung() = default;
};

class Netzuntertitelsteuerung : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString mediaID READ mediaID WRITE setzeMediaID NOTIFY geaendert)
  Q_PROPERTY(QString meldung READ meldung NOTIFY geaendert)
  Q_PROPERTY(bool hatMeldung READ hatMeldung NOTIFY geaendert)
  // The message is about the provider keys (none there, or refused): the sheet leads to where they are entered.
  Q_PROPERTY(bool umSchluessel READ umSchluessel NOTIFY geaendert)
  Q_PROPERTY(bool beantwortet READ beantwortet NOTIFY geaendert)
  // [{id, sprache, name, marken: [text…], passtGenau, zustand: "offen"|"laeuft"|"fertig"}]
  Q_PROPERTY(QVariantList zeilen READ zeilen NOTIFY geaendert)

 public:
  explicit Netzuntertitelsteuerung(QObject* eltern = nullptr);
  Netzuntertitelsteuerung(client::AppModel& modell, ui::Titeldienst& dienst, QObject* eltern = nullptr);
  ~Netzuntertitelsteuerung() override;

  QString mediaID() const { return QString::fromStdString(item_.id.rawValue); }
  void setzeMediaID(const QString& id);
  QString meldung() const { return meldung_ ? QString::fromStdString(*meldung_) : QString(); }
  bool hatMeldung() const { return meldung_.has_value(); }
  bool umSchluessel() const { return umSchluessel_; }
  bool beantwortet() const { return funde_.has_value(); }
  QVariantList zeilen() const;

  // The language line of a hit: the language's name, the code in capitals, or "Unbekannt".
  static std::string sprachzeile(const std::optional<std::string>& sprache);

  Q_INVOKABLE void suche();
  Q_INVOKABLE void lade(const QString& id);

 signals:
  void geaendert();
  void geladen();

 private:
  client::AppModel& modell_;
  ui::Titeldienst& dienst_;
  model::MediaItem item_;
  std::optional<std::vector<model::NetzUntertitel>> funde_;
  std::optional<std::string> meldung_;
  bool umSchluessel_ = false;
  QSet<QString> laufend_;
  QSet<QString> fertig_;
  std::shared_ptr<bool> lebt_ = std::make_shared<bool>(true);
};

}  // namespace mavo::app
