pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf

// One skipped PDF: its name with the reason badge, the stored error when there is one, and its
// full path. A click asks to reveal the file by that path (never by its bare name).
Item {
    id: row

    required property int index
    required property string file_name
    required property string display_path
    required property string error_msg
    required property bool encrypted

    signal reveal(string path)
    // The row took the keyboard focus: the list scrolls it into view.
    signal focused()

    implicitHeight: (row.index > 0 ? 1 : 0) + body.height

    Divider {
        visible: row.index > 0
        width: row.width
    }

    Rectangle {
        id: body

        objectName: "row_body"
        y: row.index > 0 ? 1 : 0
        width: row.width
        height: lines.implicitHeight + 20
        radius: 10
        color: area.containsMouse ? Theme.hoverFill : "transparent"
        // A Tab stop, so the list is read without a mouse; Space or Return reveals the file.
        activeFocusOnTab: true
        border.width: body.activeFocus ? 2 : 0
        border.color: Theme.accent

        Keys.onPressed: event => {
            if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                row.reveal(row.display_path)
                event.accepted = true
            } else {
                event.accepted = false
            }
        }
        onActiveFocusChanged: {
            if (body.activeFocus)
                row.focused()
        }

        Behavior on color {
            ColorAnimation {
                duration: Theme.colourFade
            }
        }

        MouseArea {
            id: area

            objectName: "reveal_area"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: row.reveal(row.display_path)

            Accessible.role: Accessible.Button
            Accessible.name: "Reveal " + row.file_name + " in folder"
            Accessible.onPressAction: row.reveal(row.display_path)
        }

        ColumnLayout {
            id: lines

            x: 14
            y: 10
            width: row.width - 28
            spacing: 3

            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(20, name.implicitHeight)
                spacing: 8

                Text {
                    id: name

                    objectName: "file_name"
                    Layout.fillWidth: true
                    Layout.minimumWidth: Math.min(ellipsis.advanceWidth, name.implicitWidth)
                    Layout.alignment: Qt.AlignVCenter
                    text: row.file_name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.family: Theme.fontBody
                    font.pointSize: Theme.pt(Theme.textRowTitle)
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text

                    TextMetrics {
                        id: ellipsis

                        font: name.font
                        text: "\u2026"
                    }
                }

                Rectangle {
                    objectName: "badge"
                    Layout.alignment: Qt.AlignVCenter
                    implicitWidth: badge_label.implicitWidth + 12
                    implicitHeight: 20
                    radius: 6
                    border.width: 1
                    color: row.encrypted ? Theme.amberWash : Theme.pick("#24ff8a7a", "#24c23a26")
                    border.color: row.encrypted ? Theme.pick("#59f4c152", "#59d39410")
                                                : Theme.pick("#59ff8a7a", "#59c23a26")

                    Text {
                        id: badge_label

                        anchors.centerIn: parent
                        text: row.encrypted ? "Encrypted" : "Unreadable"
                        textFormat: Text.PlainText
                        font.family: Theme.fontBody
                        font.pointSize: Theme.pt(11)
                        font.weight: Font.DemiBold
                        color: row.encrypted ? Theme.snippetHighlight : Theme.danger
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }

            Text {
                objectName: "detail"
                Layout.fillWidth: true
                visible: row.error_msg !== ""
                text: row.error_msg
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(12)
                color: Theme.glyph
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                objectName: "path"
                Layout.fillWidth: true
                text: row.display_path
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(11)
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
