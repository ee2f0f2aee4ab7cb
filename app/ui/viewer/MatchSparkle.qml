pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import VornPdf

// A four-pointed star centred on the first match's top-right corner: it fades in growing and
// turning to upright, then fades out shrinking and turning on. At rest (progress 1) it is clear.
Item {
    id: root

    property real host_width: 0
    property real progress: 1

    readonly property bool rising: root.progress < 0.35
    readonly property real a: root.progress / 0.35
    readonly property real b: (root.progress - 0.35) / 0.65
    readonly property real star_opacity: root.rising ? root.a : 1 - root.b
    readonly property real star_rotation: root.rising ? root.a * 45 - 45 : root.b * 30
    readonly property real star_scale: root.rising ? (root.a * 95 + 20) / 100 : (115 - 55 * root.b) / 100

    x: root.host_width - 11
    y: -11
    width: 22
    height: 22
    opacity: root.star_opacity
    visible: root.star_opacity > 0.001

    ClipSafeShape {
        width: 22
        height: 22
        rotation: root.star_rotation
        scale: root.star_scale
        transformOrigin: Item.Center

        ShapePath {
            strokeWidth: -1
            fillColor: Theme.sparkle
            scale: Qt.size(22 / 24, 22 / 24)
            PathSvg {
                path: "M12 1.5L14.2 9.8L22.5 12L14.2 14.2L12 22.5L9.8 14.2L1.5 12L9.8 9.8Z"
            }
        }
    }
}
