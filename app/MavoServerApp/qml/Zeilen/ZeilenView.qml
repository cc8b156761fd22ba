// Placeholder of the row settings until they are built.
import QtQuick

Item {
    objectName: "ZeilenView"
}
