pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// A divider slot of the viewer toolbar's row: 9 × 34 with a 1 × 18 hairline in its middle.
Item {
    implicitWidth: 9
    implicitHeight: 34
    Accessible.ignored: true

    Rectangle {
        x: 4
        y: 8
        width: 1
        height: 18
        color: Theme.overlayHairline
    }
}
