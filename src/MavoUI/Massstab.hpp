// The text scale: the offered steps, the settings key, and `Massstab.wert`, an attached property that an
// item sets for its whole subtree. Unset, an item reads its nearest ancestor's value, else 1.0, and follows
// when it is moved to another parent.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>

namespace mavo::ui {

class Massstab : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Massstab ist eine angehängte Eigenschaft.")
  QML_ATTACHED(Massstab)
  Q_PROPERTY(double wert READ wert WRITE setzeWert RESET setzeZurueck NOTIFY wertChanged)
  Q_PROPERTY(QString schluessel READ schluesselText CONSTANT)
  Q_PROPERTY(QList<double> stufen READ stufenListe CONSTANT)

 public:
  // The settings key of the stored factor.
  static constexpr char schluessel[] = "massstab";
  // The offered factors, in this order.
  static constexpr std::array<double, 5> stufen{1.0, 1.25, 1.5, 1.75, 2.0};

  explicit Massstab(QObject* traeger);

  static Massstab* qmlAttachedProperties(QObject* traeger);

  double wert() const { return gesetzt_ ? eigen_ : geerbt_; }
  void setzeWert(double wert);
  // Back to the inherited value.
  void setzeZurueck();

  static QString schluesselText() { return QString::fromLatin1(schluessel); }
  static QList<double> stufenListe() { return {stufen.begin(), stufen.end()}; }

 signals:
  void wertChanged();

 private:
  void verbindeEltern();
  void uebernimm();

  bool gesetzt_ = false;
  double eigen_ = 1.0;
  double geerbt_ = 1.0;
  QPointer<Massstab> eltern_;
  QMetaObject::Connection elternVerbindung_;
};

}  // namespace mavo::ui
