pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Shapes
import VornPdf

import "Glyphs.js" as Glyphs

// A line icon from the built-in set, drawn from its path data in a 24 x 24 view box. The path is
// scaled to `size`; the stroke stays `lineWidth` wide at every size.
Item {
    id: root

    property int kind: 0
    property color color: Theme.glyph
    property alias colour: root.color
    property bool filled: false
    property real size: 18
    property real lineWidth: 1.8

    readonly property int drawnKind: Glyphs.normalisedKind(root.kind)
    readonly property real unit: root.size / 24

    implicitWidth: root.size
    implicitHeight: root.size

    ClipSafeShape {
        id: shape

        width: root.size
        height: root.size
        clip: true
        // Multisampling smooths the edges on the GPU scene graph; the software renderer
        // antialiases paths itself and ignores the samples (it needs the layer for clipping).
        layer.enabled: true
        layer.samples: 4
        layer.smooth: true

        ShapePath {
            scale: Qt.size(root.unit, root.unit)
            strokeColor: root.color
            // The scale applies to the path only; the stroke is laid on afterwards.
            strokeWidth: root.lineWidth
            fillColor: root.filled ? root.color : "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: Glyphs.paths[root.drawnKind]
            }
        }

        ShapePath {
            scale: Qt.size(root.unit, root.unit)
            strokeColor: "transparent"
            strokeWidth: 0
            fillColor: root.drawnKind === Glyphs.circleKind ? root.color : "transparent"

            PathSvg {
                path: root.drawnKind === Glyphs.circleKind ? Glyphs.halfDisc : ""
            }
        }
    }
}
