// The guide's texts from the module's catalogue.
#include "MavoUI/TMDbZugang.hpp"

#include "MavoUI/Texte.hpp"

namespace mavo::ui {

QString TMDbZugang::titel() {
  return Texte::t(QStringLiteral("tmdb.anleitung.titel"));
}

QStringList TMDbZugang::schritte() {
  QStringList aus;
  for (int i = 1; i <= 4; ++i) aus << Texte::t(QStringLiteral("tmdb.anleitung.%1").arg(i));
  return aus;
}

}  // namespace mavo::ui
