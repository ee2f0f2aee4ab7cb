pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Themed hairline between blocks and rows; the host sets x, y and width.
Rectangle {
    implicitHeight: 1
    height: 1
    color: Theme.divider
    Accessible.ignored: true
}
