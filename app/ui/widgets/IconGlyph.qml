// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components.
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

    // How the scene graph in use draws paths well. The GPU scene graph draws the Shape, smoothed
    // by multisampling. Qt 6.4's software scene graph mishandles Shapes in two ways: a Shape wholly
    // outside an ancestor's clip paints itself unclipped where nothing repaints it (a collapsed
    // column's icons stayed over the viewer), and a Shape drawn through a layer vanishes at a
    // device pixel ratio other than 1. There a Canvas paints the same path data into an image at
    // the device's resolution, which the renderer clips like any image.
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

        Canvas {
            // Everything the picture depends on: a change paints it again.
            readonly property var look: [root.drawnKind, root.color, root.filled, root.size, root.lineWidth]

            width: root.size
            height: root.size
            renderStrategy: Canvas.Immediate
            onLookChanged: requestPaint()

            onPaint: {
                const ctx = getContext("2d");
                ctx.reset();
                ctx.clearRect(0, 0, width, height);
                if (root.unit <= 0)
                    return;
                // The view box scales to the size; the stroke keeps `lineWidth` item pixels.
                ctx.scale(root.unit, root.unit);
                ctx.lineWidth = root.lineWidth / root.unit;
                ctx.lineCap = "round";
                ctx.lineJoin = "round";
                ctx.strokeStyle = root.color;
                ctx.fillStyle = root.color;
                ctx.beginPath();
                ctx.path = Glyphs.paths[root.drawnKind];
                if (root.filled)
                    ctx.fill();
                ctx.stroke();
                if (root.drawnKind === Glyphs.circleKind) {
                    ctx.beginPath();
                    ctx.path = Glyphs.halfDisc;
                    ctx.fill();
                }
            }
        }
    }
}
