pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// A card of settings: its rows, dividers and blocks stacked with no gap, each as wide as the card;
// the card is as tall as they are.
Rectangle {
    id: card

    default property alias content: column.data

    implicitHeight: column.implicitHeight
    height: implicitHeight
    radius: 13
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    Column {
        id: column

        width: card.width
    }
}
