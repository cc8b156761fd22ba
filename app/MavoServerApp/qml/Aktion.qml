// An entry of an action menu whose symbol takes the entry's text colour: the set's symbols are black, which
// does not read on a dark menu nor on the accent of the entry under the pointer. The symbol grows with the
// text size, as the entry's text does (a menu lies outside the content, so the size comes from the settings).
import QtQuick
import QtQuick.Controls
import Mavo.UI

MenuItem {
    icon.color: down || highlighted ? palette.highlightedText : palette.text
    icon.width: 16 * Einstellungen.massstab
    icon.height: 16 * Einstellungen.massstab
}
