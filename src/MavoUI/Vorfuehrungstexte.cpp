// The demo texts and the demo selection.
#include "MavoUI/Vorfuehrungstexte.hpp"

#include "MavoQuellen/QuellenEintrag.hpp"
#include "MavoUI/ModellPort.hpp"
#include "MavoUI/Texte.hpp"

namespace mavo::ui {

QString Vorfuehrungstexte::name() {
  return Texte::t(QStringLiteral("vorfuehrung.name"));
}

QString Vorfuehrungstexte::ansehen() {
  return Texte::t(QStringLiteral("vorfuehrung.ansehen"));
}

QString Vorfuehrungstexte::erklaerung() {
  return Texte::t(QStringLiteral("vorfuehrung.erklaerung"));
}

QString Vorfuehrungstexte::beenden() {
  return Texte::t(QStringLiteral("vorfuehrung.beenden"));
}

void waehleVorfuehrung(ModellPort& modell) {
  modell.waehleQuelle(quellen::QuellenEintrag::vorfuehrung(Vorfuehrungstexte::name().toStdString()),
                      std::nullopt);
}

}  // namespace mavo::ui
