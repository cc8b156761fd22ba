// The acknowledgements for QML, as the singleton `Lizenzen`: the lists as arrays of plain maps (name,
// fassung, lizenz, zweck, quelle, urheber, dynamisch, zusatz; none as null), built anew on each read, and
// the licence text of one such map.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <optional>
#include <vector>

#include "MavoUI/Baustein.hpp"

namespace mavo::ui {

class Lizenzverzeichnis : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(Lizenzen)
  QML_SINGLETON
  Q_PROPERTY(QVariantList mac READ mac CONSTANT)
  Q_PROPERTY(QVariantList geraete READ geraete CONSTANT)
  Q_PROPERTY(QVariantList vorfuehrung READ vorfuehrung CONSTANT)

 public:
  using QObject::QObject;

  static QVariantList mac();
  static QVariantList geraete();
  static QVariantList vorfuehrung();

  // The page's licence text; null when Lizenzen::text gives none or the map names no licence.
  Q_INVOKABLE static QVariant text(const QVariantMap& baustein);

  static QVariantMap alsMap(const Baustein& baustein);
  static std::optional<Baustein> ausMap(const QVariantMap& map);
  static QVariantList alsListe(const std::vector<Baustein>& bausteine);
};

}  // namespace mavo::ui
