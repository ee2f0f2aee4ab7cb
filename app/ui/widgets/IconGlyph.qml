// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components.
import QtQuick
import QtQuick.Shapes
import VornPdf
import VornPdf.Controller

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

    // How the scene graph in use draws paths well. The GPU scene graph draws the Shape, smoothed
    // by multisampling. Qt 6.4's software scene graph mishandles Shapes in two ways: a Shape wholly
    // outside an ancestor's clip paints itself unclipped where nothing repaints it (a collapsed
    // column's icons stayed over the viewer), and a Shape drawn through a layer vanishes at a
    // device pixel ratio other than 1. There the same path data is painted as a picture at the
    // device's resolution, which the renderer clips like any image. It is painted while the frame
    // that first shows it is made (a Canvas paints only in a later frame, and a window's first
    // frame came without its icons).
    readonly property int api: GraphicsInfo.api

    Loader {
        active: root.api !== GraphicsInfo.Unknown && root.api !== GraphicsInfo.Software
        sourceComponent: shape
    }

    Loader {
        active: root.api === GraphicsInfo.Software
        sourceComponent: painted
    }

    Component {
        id: shape

        Shape {
            width: root.size
            height: root.size
            clip: true
            // Multisampling smooths the edges.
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

    Component {
        id: painted

        VectorPicture {
            width: root.size
            height: root.size
            // The view box scales to the size; the stroke keeps `lineWidth` item pixels.
            svg: Glyphs.svgDocument(root.drawnKind, root.color, root.filled,
                                    root.unit > 0 ? root.lineWidth / root.unit : 0)
        }
    }
}
