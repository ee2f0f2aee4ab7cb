pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf

// The one look of every modal overlay: a dimming backdrop over the whole window and a shadowed
// card in the middle that fades in and rises 10 px into place once `appeared` is set. The overlay
// puts its content in the card's column; the card takes the keyboard focus (where `keyScope`),
// Escape from anywhere in the card raises `cancelled` (where `escapeCancels`) and Return that no
// control took raises `returnPressed` (where `handlesReturn`).
FocusScope {
    id: frame

    property bool appeared: false
    property real maxWidth: 440
    // 0: the card is as tall as its content; else min(H - 48, maxHeight).
    property real maxHeight: 0
    property bool backdropCancels: true
    property bool escapeCancels: true
    property bool handlesReturn: false
    // The first-run panel's card has no key scope of its own.
    property bool keyScope: true
    property string accessibleName: ""
    property real padding: 24
    property real bottomPadding: 24
    property real spacing: 12
    default property alias content: column.data
    readonly property real cardWidth: Math.max(0, Math.min(frame.width - 48, frame.maxWidth))
    readonly property real cardHeight: frame.maxHeight > 0
        ? Math.max(0, Math.min(frame.height - 48, frame.maxHeight))
        : column.implicitHeight + frame.padding + frame.bottomPadding
    readonly property Item card: card
    readonly property real contentWidth: Math.max(0, frame.cardWidth - 2 * frame.padding)

    signal cancelled
    signal returnPressed

    anchors.fill: parent

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.scrim
        Accessible.ignored: true
    }

    // Takes every press, hover and wheel, so nothing behind the overlay reacts.
    MouseArea {
        objectName: "backdrop_area"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onClicked: {
            if (frame.backdropCancels)
                frame.cancelled()
        }
        onWheel: wheel => wheel.accepted = true
    }

    Item {
        id: layer

        objectName: "card_layer"
        x: Math.round((frame.width - frame.cardWidth) / 2)
        y: Math.round((frame.height - frame.cardHeight) / 2) + layer.rise
        width: frame.cardWidth
        height: frame.cardHeight
        opacity: frame.appeared ? 1 : 0
        // The entrance: 10 px below its place until the overlay has appeared.
        property real rise: frame.appeared ? 0 : 10

        Behavior on opacity {
            NumberAnimation {
                duration: 240
            }
        }
        Behavior on rise {
            NumberAnimation {
                duration: 360
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }

        NinePatchShadow {
            target: card
            kind: "modal"
        }

        Rectangle {
            id: card

            objectName: "card"
            anchors.fill: parent
            color: Theme.card
            border.width: 1
            border.color: Theme.divider
            radius: Theme.radiusDialog
            clip: true
            // The card holds the keys while no control does, but is no Tab stop of its own: it
            // has nothing to show the focus with.
            focus: frame.keyScope

            Accessible.role: Accessible.Grouping
            Accessible.name: frame.accessibleName

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Escape && frame.escapeCancels) {
                    event.accepted = true
                    frame.cancelled()
                } else if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
                           && frame.handlesReturn) {
                    event.accepted = true
                    frame.returnPressed()
                } else {
                    event.accepted = false
                }
            }

            // Clicks on the card never reach the backdrop.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                onWheel: wheel => wheel.accepted = true
            }

            ColumnLayout {
                id: column

                anchors.fill: parent
                anchors.leftMargin: frame.padding
                anchors.rightMargin: frame.padding
                anchors.topMargin: frame.padding
                anchors.bottomMargin: frame.bottomPadding
                spacing: frame.spacing
            }
        }
    }
}
