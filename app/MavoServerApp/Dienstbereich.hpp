// `Dienstbereich`: what the service pane needs beside the setup model: the free-space text of a disk, the
// address of the installed service program, the two ways out of the program (opening an address with the
// desktop's handler, showing the program in the file manager), and the way into the pane's keys from
// elsewhere. Both ways out can be replaced, so tests see what would have been opened.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <optional>

namespace mavo::app {

class Dienstbereich : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using Oeffner = std::function<void(const QUrl&)>;

  using QObject::QObject;

  // A byte count as the disk choice shows it: nothing without a count, else e.g. "931,5 GB frei".
  static QString platz(std::optional<std::int64_t> bytes);
  // The same for QML: an undefined or null value counts as no count.
  Q_INVOKABLE static QString platzText(const QVariant& bytes);

  // The file-system path of a chosen folder's address, without a trailing slash; empty for any other address.
  Q_INVOKABLE static QString lokalerPfad(const QUrl& adresse);

  // The installed service program (file address), whether it exists or not.
  Q_INVOKABLE static QUrl dienstprogramm();

  // Opens an address with the desktop's handler.
  Q_INVOKABLE static void oeffne(const QUrl& adresse);
  // Asks the file manager to show the installed service program.
  Q_INVOKABLE static void zeigeDienstprogramm();

  // Replace the two ways out; an empty function restores the desktop's.
  static void setzeAdressoeffner(Oeffner oeffner);
  static void setzeDateizeiger(Oeffner zeiger);

  // Asks the main window for the service's area at its keys (`zugaengeGewuenscht`).
  Q_INVOKABLE void zeigeZugaenge() { emit zugaengeGewuenscht(); }

 signals:
  void zugaengeGewuenscht();
};

}  // namespace mavo::app
