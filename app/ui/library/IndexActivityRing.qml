// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Shapes
import VornPdf

// The dock's 40 px ring: a faint teal ring with a check mark while the index rests; an amber arc
// over the done fraction with a circling glint and the percentage while a stage can be measured;
// a spinning quarter arc while it cannot; and the arc in muted grey while OCR is paused. The
// shapes live in a 34-unit box stretched over the 40 px ring.
Item {
    id: ring

    property bool shown: true
    property bool idle: false
    property bool paused: false
    property real progress: 0

    readonly property bool active: !ring.idle && !ring.paused
    readonly property bool measurable: ring.progress >= 0
    // Never a closed circle: the arc stops just short of its start.
    property real shown_progress: Math.max(0, Math.min(ring.progress, 0.999))
    Behavior on shown_progress {
        NumberAnimation {
            duration: 400
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    // Both angles wrap at a full turn, so a ring left spinning for days keeps exact angles.
    property real spin_angle: 0
    property real glint_angle: 0
    readonly property bool spin_running: spin_timer.running
    readonly property bool glint_running: glint_timer.running

    readonly property real unit: 40 / 34
    readonly property real stroke: 3.5 * ring.unit

    // The percentage: rounded down, and never 100 % while a stage is still at work.
    function percent_text(value) {
        return Math.floor(Math.min(value, 0.99) * 100) + "%"
    }

    // End of the arc for a done fraction, in the 34-unit box.
    function arc_end(value) {
        const a = value * 2 * Math.PI
        return Qt.point(17 + 14 * Math.sin(a), 17 - 14 * Math.cos(a))
    }

    implicitWidth: 40
    implicitHeight: 40

    // The track is a whole circle: a rounded rectangle's border draws it in the first frame that
    // shows the ring, where a shape on the software scene graph would come a frame later through
    // its layer. Its outer edge is rounded to whole pixels (half a pixel beyond the arcs' outer
    // edge): the software scene graph draws its four corners apart, and at a fraction of a pixel
    // they leave seams.
    Rectangle {
        objectName: "ring_track"
        readonly property real outer: Math.ceil(14 * ring.unit + ring.stroke / 2)
        x: 20 - outer
        y: 20 - outer
        width: 2 * outer
        height: 2 * outer
        radius: outer
        color: "transparent"
        border.width: ring.stroke
        border.color: ring.idle ? Theme.accentWash : Theme.divider
    }

    Loader {
        objectName: "ring_arc_slot"
        anchors.fill: parent
        active: !ring.idle
        sourceComponent: ClipSafeShape {
            id: arc_shape

            objectName: "ring_arc"
            readonly property point end: ring.measurable ? ring.arc_end(ring.shown_progress) : Qt.point(31, 17)
            transform: Rotation {
                origin.x: 20
                origin.y: 20
                angle: ring.measurable ? 0 : ring.spin_angle
            }
            ShapePath {
                strokeWidth: ring.stroke
                strokeColor: ring.paused ? Theme.placeholder : Theme.amber
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 17 * ring.unit
                startY: 3 * ring.unit
                PathArc {
                    x: arc_shape.end.x * ring.unit
                    y: arc_shape.end.y * ring.unit
                    radiusX: 14 * ring.unit
                    radiusY: 14 * ring.unit
                    direction: PathArc.Clockwise
                    useLargeArc: ring.measurable && ring.shown_progress > 0.5
                }
            }
        }
    }

    Loader {
        objectName: "ring_glint_slot"
        anchors.fill: parent
        active: ring.active && ring.measurable
        sourceComponent: ClipSafeShape {
            objectName: "ring_glint"
            opacity: 0.45
            transform: Rotation {
                origin.x: 20
                origin.y: 20
                angle: ring.glint_angle
            }
            ShapePath {
                strokeWidth: ring.stroke
                strokeColor: Theme.ink
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                startX: 17 * ring.unit
                startY: 3 * ring.unit
                PathQuad {
                    controlX: 22.095491 * ring.unit
                    controlY: 2.997312 * ring.unit
                    x: 26.000629 * ring.unit
                    y: 6.270527 * ring.unit
                }
            }
        }
    }

    Loader {
        objectName: "ring_percentage_slot"
        anchors.fill: parent
        active: !ring.idle && ring.measurable
        sourceComponent: Text {
            objectName: "ring_percentage"
            text: ring.percent_text(ring.progress)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontBody
            font.pixelSize: 10
            font.weight: Font.DemiBold
            color: ring.paused ? Theme.placeholder : Theme.glyph
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Loader {
        objectName: "ring_check_slot"
        x: 12
        y: 12
        active: ring.idle
        sourceComponent: IconGlyph {
            objectName: "ring_check"
            kind: 6
            size: 16
            lineWidth: 2.4
            color: Theme.accent
        }
    }

    Timer {
        id: spin_timer

        interval: 16
        repeat: true
        running: ring.shown && !ring.measurable && !ring.idle
        onTriggered: ring.spin_angle = (ring.spin_angle + 8) % 360
    }

    Timer {
        id: glint_timer

        interval: 33
        repeat: true
        running: ring.shown && ring.active && ring.measurable
        onTriggered: ring.glint_angle = (ring.glint_angle + 6) % 360
    }
}
