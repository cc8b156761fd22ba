// An entry of an action menu whose symbol takes the entry's text colour: the set's symbols are black, which
// does not read on a dark menu nor on the accent of the entry under the pointer.
import QtQuick
import QtQuick.Controls

MenuItem {
    icon.color: down || highlighted ? palette.highlightedText : palette.text
}
