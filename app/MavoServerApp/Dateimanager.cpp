// The file manager's D-Bus call, shared by the service pane and the title detail.
#include "MavoServerApp/Dateimanager.hpp"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace mavo::app {

void zeigeImDateimanager(const QString& uri) {
  auto nachricht = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  nachricht << QStringList{uri} << QString();
  QDBusConnection::sessionBus().send(nachricht);
}

}  // namespace mavo::app
