// The tray menu over the setup model's step.
#include "MavoServerApp/MenueInhalt.hpp"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include "MavoPlattform/Zahlformat.hpp"
#include "MavoServerApp/Texte.hpp"
#include "MavoUI/EinrichtungAdapter.hpp"
#include "MavoUI/Symbole.hpp"

namespace mavo::app {

namespace {
// Builds the tray icon and its menu and keeps the menu's first line in step with the setup model.
// The constructor makes the actions and connects them: one calls the function it was given, one
// has the adapter check again, one quits. When the adapter reports schrittChanged, zeigeStatus
// reads the model's current step and statuszeile turns it into text. The icon is painted during
// construction, in the palette's colour of that moment.
QString t(const char* schluessel) {
  return QString::fromStdString(texte().text(schluessel));
}
}  // namespace

QIcon traysymbol(const QString& name) {
  QIcon symbol;
  QSvgRenderer zeichner(ui::Symbole::pfad(name));
  // A symbol that cannot be loaded gives an empty icon, not an error.
  if (!zeichner.isValid()) return symbol;
  const QColor farbe = QGuiApplication::palette().color(QPalette::WindowText);
  for (const int seite : {16, 22, 24, 32, 48, 64}) {
    QImage bild(seite, seite, QImage::Format_ARGB32_Premultiplied);
    bild.fill(Qt::transparent);
    QPainter maler(&bild);
    maler.setRenderHint(QPainter::Antialiasing);
    zeichner.render(&maler, QRectF(0, 0, seite, seite));
    // SourceIn keeps the coverage already painted and replaces only the colour: a half-covered
    // edge pixel becomes half-transparent text colour. This needs the transparent ground from
    // before; on an opaque one the whole square would be filled.
    maler.setCompositionMode(QPainter::CompositionMode_SourceIn);
    maler.fillRect(bild.rect(), farbe);
    maler.end();
    symbol.addPixmap(QPixmap::fromImage(bild));
  }
  return symbol;
}

std::string MenueInhalt::statuszeile(const einrichtung::Schritt& schritt) {
  using F = einrichtung::Schritt::Fall;
  switch (schritt.fall()) {
    case F::laeuft:
      // The stock is read in this case alone; the step must carry one here.
      return texte().formatiert("Läuft · %lld Titel", {plattform::ganzzahl(schritt.bestand()->titel)});
    case F::richteEin:
    case F::liestEin:
      return texte().text("Wird eingerichtet …");
    case F::zugriffFehlt:
      return texte().text("Der Dienst darf die Platte nicht lesen");
    // Named one by one instead of a default, so that a compiler warning for switches can point out
    // a new Fall.
    case F::fehler:
    case F::pruefe:
    case F::nichtEingerichtet:
    case F::ohneMediathek:
      break;
  }
  return texte().text("Nicht eingerichtet");
}

MenueInhalt::MenueInhalt(ui::EinrichtungAdapter& einrichtung, std::function<void()> fensterOeffnen,
                         QObject* eltern)
    : QObject(eltern), einrichtung_(einrichtung) {
  status_ = menue_.addAction(QString());
  status_->setEnabled(false);
  menue_.addSeparator();
  oeffnen_ = menue_.addAction(t("Fenster öffnen"));
  nachsehen_ = menue_.addAction(t("Nachsehen"));
  menue_.addSeparator();
  beenden_ = menue_.addAction(t("Mavo Pro Server beenden"));
  connect(oeffnen_, &QAction::triggered, this, [f = std::move(fensterOeffnen)] { f(); });
  connect(nachsehen_, &QAction::triggered, this, [this] { einrichtung_.pruefe(); });
  // Ends the event loop; the library service is left as it is.
  connect(beenden_, &QAction::triggered, this, [] { QCoreApplication::quit(); });
  connect(&einrichtung_, &ui::EinrichtungAdapter::schrittChanged, this, &MenueInhalt::zeigeStatus);
  // The signal tells only of changes, so the first text has to be set by hand.
  zeigeStatus();

  symbol_.setIcon(traysymbol(QStringLiteral("film.stack")));
  symbol_.setToolTip(t("Mavo Pro Server"));
  // The icon does not own the menu. menue_ is declared before symbol_ and so is destroyed after
  // it.
  symbol_.setContextMenu(&menue_);
  // A left click opens the same menu, as a click on a menu-bar extra does.
  connect(&symbol_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason grund) {
    if (grund == QSystemTrayIcon::Trigger) menue_.popup(QCursor::pos());
  });
  symbol_.show();
}

MenueInhalt::~MenueInhalt() {
  symbol_.hide();
}

void MenueInhalt::zeigeStatus() {
  status_->setText(QString::fromStdString(statuszeile(einrichtung_.modell().schritt().get())));
}

}  // namespace mavo::app
