pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// Which copy of a PDF indexed in several folders to open (or show in its folder). A row chooses
// and closes; Cancel, Escape and the backdrop close without doing anything. The card grows with
// the copies up to the window's height less 48; past that the list scrolls.
DialogFrame {
    id: dialog

    // The copies; the window's list unless a test hands its own.
    property var copies: AppState.copy_choices
    readonly property bool reveal: AppState.copy_choice_reveal
    readonly property real list_natural_height: rows_column.implicitHeight
    // What the card can give the list without growing past H - 48.
    readonly property real list_room: dialog.height - 48 - dialog.padding - dialog.bottomPadding
        - 3 * dialog.spacing - title.implicitHeight - prompt.implicitHeight - 38

    maxWidth: 480
    accessibleName: title.text

    onCancelled: dialog.cancel_copy_choice()

    function cancel_copy_choice() {
        AppState.copy_chooser_visible = false
    }

    function choose_copy(path, page, reveal) {
        AppState.copy_chooser_visible = false
        Bridge.open_chosen_copy(path, page, reveal)
    }

    Text {
        id: title

        objectName: "title"
        Layout.fillWidth: true
        text: dialog.reveal ? "Show which copy in folder?" : "Open which copy?"
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.family: Theme.fontDisplay
        font.pointSize: Theme.pt(Theme.textDialogTitle)
        font.weight: Font.Bold
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        id: prompt

        objectName: "prompt"
        Layout.fillWidth: true
        text: "This PDF exists in multiple indexed locations. Pick which copy to "
            + (dialog.reveal ? "reveal:" : "open:")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(Theme.textBody)
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "list_frame"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(Math.min(dialog.list_natural_height, dialog.list_room), 52)
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        radius: 13
        clip: true

        Controls.ScrollView {
            id: scroller

            objectName: "list_scroll"
            anchors.fill: parent
            contentWidth: availableWidth
            Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

            Column {
                id: rows_column

                width: scroller.availableWidth

                Repeater {
                    objectName: "rows"
                    model: dialog.copies

                    Item {
                        id: copy_row

                        required property int index
                        required property string name
                        required property string folder
                        required property string path

                        width: rows_column.width
                        height: (copy_row.index > 0 ? 1 : 0) + 52

                        Divider {
                            visible: copy_row.index > 0
                            width: copy_row.width
                        }

                        Rectangle {
                            id: copy_body

                            objectName: "copy_row"
                            y: copy_row.index > 0 ? 1 : 0
                            width: copy_row.width
                            height: 52
                            radius: 10
                            color: row_area.containsMouse ? Theme.hoverFill : "transparent"
                            // A Tab stop, so a copy is chosen without a mouse: Space or Return.
                            activeFocusOnTab: true
                            border.width: copy_body.activeFocus ? 2 : 0
                            border.color: Theme.accent

                            Keys.onPressed: event => {
                                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return
                                        || event.key === Qt.Key_Enter) {
                                    dialog.choose_copy(copy_row.path, AppState.copy_choice_page, dialog.reveal)
                                    event.accepted = true
                                } else {
                                    event.accepted = false
                                }
                            }
                            onActiveFocusChanged: {
                                if (!copy_body.activeFocus)
                                    return
                                const flick = scroller.contentItem
                                if (copy_row.y < flick.contentY)
                                    flick.contentY = copy_row.y
                                else if (copy_row.y + copy_row.height > flick.contentY + flick.height)
                                    flick.contentY = copy_row.y + copy_row.height - flick.height
                            }

                            Behavior on color {
                                ColorAnimation {
                                    duration: Theme.colourFade
                                }
                            }

                            MouseArea {
                                id: row_area

                                objectName: "copy_row_area"
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: dialog.choose_copy(copy_row.path, AppState.copy_choice_page,
                                                              dialog.reveal)
                                Accessible.role: Accessible.Button
                                Accessible.name: (dialog.reveal ? "Show " : "Open ") + copy_row.name
                                    + " in " + copy_row.folder
                                Accessible.onPressAction: dialog.choose_copy(copy_row.path,
                                    AppState.copy_choice_page, dialog.reveal)
                            }

                            Column {
                                x: 14
                                width: parent.width - 28
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 2

                                Text {
                                    width: parent.width
                                    text: copy_row.folder !== "" ? copy_row.folder + " \u203a " + copy_row.name
                                                                 : copy_row.name
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: Theme.fontBody
                                    font.pointSize: Theme.pt(Theme.textRowTitle)
                                    font.weight: Font.DemiBold
                                    color: Theme.ink
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }

                                Text {
                                    width: parent.width
                                    text: copy_row.path
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    font.family: Theme.fontBody
                                    font.pointSize: Theme.pt(11.5)
                                    color: Theme.placeholder
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 38
        spacing: 8

        Item {
            Layout.fillWidth: true
        }

        PushButton {
            objectName: "cancel_button"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            text: "Cancel"
            onClicked: dialog.cancel_copy_choice()
        }
    }
}
