// The film symbol in the secondary style, standing in for a missing poster.
import QtQuick
import Mavo.UI

Symbol {
    property real groesse: 56

    name: "film"
    width: groesse
    height: groesse
    primaer: Stil.sekundaer(palette.windowText)
}
