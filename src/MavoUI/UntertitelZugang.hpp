// `UntertitelZugang`: the state and rules of the subtitle-provider keys form (`UntertitelZugangView`): the
// library's settings as last loaded, the two inputs and their status texts. Keys go to the library through
// the placed client model, exactly as typed; they are never logged. An answer that arrives after the form
// has gone touches nothing.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "MavoModel/Settings.hpp"

namespace mavo::ui {

class UntertitelZugang : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QString opensubtitles READ opensubtitles WRITE setzeOpensubtitles NOTIFY opensubtitlesChanged)
  Q_PROPERTY(QString subdl READ subdl WRITE setzeSubdl NOTIFY subdlChanged)
  // The status under each field; empty until the first store.
  Q_PROPERTY(QString standOS READ standOS NOTIFY standOSChanged)
  Q_PROPERTY(QString standSubDL READ standSubDL NOTIFY standSubDLChanged)
  // A key is stored for the provider (only a reported true counts).
  Q_PROPERTY(bool osHinterlegt READ osHinterlegt NOTIFY einstellungenChanged)
  Q_PROPERTY(bool subdlHinterlegt READ subdlHinterlegt NOTIFY einstellungenChanged)
  // "untertitel.bereit" when at least one key is stored, else "untertitel.fehlt".
  Q_PROPERTY(QString statuszeile READ statuszeile NOTIFY einstellungenChanged)
  // The store buttons are enabled.
  Q_PROPERTY(bool osBereit READ osBereit NOTIFY opensubtitlesChanged)
  Q_PROPERTY(bool subdlBereit READ subdlBereit NOTIFY subdlChanged)

 public:
  enum class Anbieter { openSubtitles, subDL };

  explicit UntertitelZugang(QObject* eltern = nullptr);
  ~UntertitelZugang() override;

  QString opensubtitles() const { return eingabe_[0]; }
  void setzeOpensubtitles(const QString& text);
  QString subdl() const { return eingabe_[1]; }
  void setzeSubdl(const QString& text);
  QString standOS() const { return stand_[0]; }
  QString standSubDL() const { return stand_[1]; }
  bool osHinterlegt() const { return einstellungen_ && einstellungen_->hasOpenSubtitlesKey == true; }
  bool subdlHinterlegt() const { return einstellungen_ && einstellungen_->hasSubDLKey == true; }
  bool einerDa() const { return osHinterlegt() || subdlHinterlegt(); }
  QString statuszeile() const;
  bool osBereit() const { return eingabeBereit(eingabe_[0]); }
  bool subdlBereit() const { return eingabeBereit(eingabe_[1]); }
  const std::optional<model::LibrarySettings>& einstellungen() const { return einstellungen_; }

  void classBegin() override {}
  // The form is on screen: the settings are loaded.
  void componentComplete() override { lade(); }

  // Asks the model for the settings; the answer replaces them, absent included.
  Q_INVOKABLE void lade();
  // Sends the input as typed; the status reads "untertitel.pruefe" until the answer.
  Q_INVOKABLE void hinterlegeOpenSubtitles() { hinterlege(Anbieter::openSubtitles); }
  Q_INVOKABLE void hinterlegeSubDL() { hinterlege(Anbieter::subDL); }
  void hinterlege(Anbieter anbieter);

  // The status text for a library answer: "abgelegt" → "untertitel.hinterlegt", "abgelehnt" → the refusal
  // naming the provider, anything else → "untertitel.fehlgeschlagen". Exact, case-sensitive.
  static QString rueckmeldung(std::string_view antwort, const QString& anbieter);
  // The input with blanks and tabs trimmed from both ends is not empty (line breaks count as content).
  static bool eingabeBereit(const QString& text);
  static QString anbietername(Anbieter anbieter);

 signals:
  void opensubtitlesChanged();
  void subdlChanged();
  void standOSChanged();
  void standSubDLChanged();
  void einstellungenChanged();

 private:
  static int index(Anbieter a) { return a == Anbieter::openSubtitles ? 0 : 1; }
  void setzeEingabe(Anbieter a, const QString& text);
  void setzeStand(Anbieter a, const QString& text);
  void setzeEinstellungen(std::optional<model::LibrarySettings> einstellungen);

  QString eingabe_[2];
  QString stand_[2];
  std::optional<model::LibrarySettings> einstellungen_;
};

}  // namespace mavo::ui
