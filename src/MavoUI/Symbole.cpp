// Symbol names map to files below "symbole/"; only names of the form the set uses can reach a file.
#include "MavoUI/Symbole.hpp"

#include <QFile>

#include "MavoUI/Modul.hpp"

namespace mavo::ui {

namespace {

// Lower-case letters, digits and single dots between them: no path can be smuggled in.
bool wohlgeformt(const QString& name) {
  if (name.isEmpty() || name.size() > 100 || name.startsWith(u'.') || name.endsWith(u'.') ||
      name.contains(QStringLiteral("..")))
    return false;
  for (QChar c : name)
    if (!((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.')) return false;
  return true;
}

}  // namespace

QString Symbole::pfad(const QString& name) {
  if (!wohlgeformt(name)) return {};
  QString p = QString::fromLatin1(modulordner) + QStringLiteral("symbole/") + name + QStringLiteral(".svg");
  return QFile::exists(p) ? p : QString();
}

bool Symbole::kennt(const QString& name) {
  return !pfad(name).isEmpty();
}

QString Symbole::vorhanden(const QString& name, const QString& sonst) {
  return kennt(name) ? name : sonst;
}

}  // namespace mavo::ui
