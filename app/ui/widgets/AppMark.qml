pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Window
import VornPdf

// The product mark: a spade whose blade is a page with an amber highlighted line, standing in two
// ground bands on a rounded teal tile. It is the window icon's own picture (drawn by
// tools/assets/make_icons.py at each packed size), so both stay one picture; a packed image is
// decoded as the mark is made and is in the first frame that shows it. It does not follow the
// theme and takes no input.
Item {
    id: root

    property real size: 30

    implicitWidth: root.size
    implicitHeight: root.size
    width: root.size
    height: root.size
    Accessible.ignored: true

    // The smallest packed size that covers the mark's device pixels: scaled down a little at most.
    readonly property int packed_size: {
        const needed = root.size * Screen.devicePixelRatio;
        for (const s of [16, 22, 24, 32, 48, 64, 128, 256])
            if (s >= needed)
                return s;
        return 512;
    }

    Image {
        anchors.fill: parent
        source: Theme.assetRoot + "icons/vornpdf-" + root.packed_size + ".png"
        smooth: true
        mipmap: true
    }
}
