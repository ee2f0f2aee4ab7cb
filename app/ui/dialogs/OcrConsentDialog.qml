pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// "Turn on OCR?": asked before on-device OCR is switched on from the window, unless the user
// asked not to be asked again. Cancelling stores nothing; the next opening starts unchecked.
DialogFrame {
    id: dialog

    property bool dont_show_again: false

    maxWidth: 440
    accessibleName: "Turn on OCR"

    onCancelled: dialog.cancel()

    function cancel() {
        RootState.ocr_prompt_visible = false
    }

    function confirm(dont_show_again) {
        if (dont_show_again)
            Bridge.dismiss_ocr_notice()
        RootState.ocr_prompt_visible = false
        Bridge.set_ocr_enabled(true)
    }

    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: "Turn on OCR?"
        textFormat: Text.PlainText
        font.family: Theme.fontDisplay
        font.pointSize: Theme.pt(Theme.textDialogTitle)
        font.weight: Font.Bold
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "body"
        Layout.fillWidth: true
        text: "Reading scanned pages puts a heavy load on your system while it runs, but each page only needs to be read once. After that, every scanned PDF stays searchable."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(Theme.textBody)
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "count_line"
        Layout.fillWidth: true
        visible: AppState.ocr_waiting_pages > 0
        text: String(AppState.ocr_waiting_pages) + " scanned pages are waiting."
        textFormat: Text.PlainText
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(12.5)
        color: Theme.placeholder
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        spacing: 8

        // The "Don't show this again" check box with its label.
        Rectangle {
            id: check_row

            objectName: "dont_show_again"
            Layout.alignment: Qt.AlignBottom
            Layout.bottomMargin: 4
            implicitWidth: 4 + 18 + 8 + check_label.implicitWidth + 6
            implicitHeight: 30
            radius: 8
            color: "transparent"
            border.width: check_row.activeFocus ? 1.5 : 0
            border.color: Theme.accent
            activeFocusOnTab: true

            Accessible.role: Accessible.CheckBox
            Accessible.name: "Don't show this again"
            Accessible.checkable: true
            Accessible.checked: dialog.dont_show_again

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    event.accepted = true
                    dialog.dont_show_again = !dialog.dont_show_again
                } else {
                    event.accepted = false
                }
            }

            Rectangle {
                id: box

                x: 4
                y: 6
                width: 18
                height: 18
                radius: 5
                color: dialog.dont_show_again ? Theme.accent : "transparent"
                border.width: dialog.dont_show_again ? 0 : 1.5
                border.color: check_area.containsMouse ? Theme.placeholder : Theme.fieldBorder

                Behavior on color {
                    ColorAnimation {
                        duration: 160
                    }
                }

                IconGlyph {
                    x: 2
                    y: 2
                    kind: 6
                    size: 14
                    lineWidth: 2.4
                    color: Theme.inkOnAccent
                    scale: dialog.dont_show_again ? 1 : 0

                    Behavior on scale {
                        NumberAnimation {
                            duration: 260
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
                        }
                    }
                }
            }

            Text {
                id: check_label

                x: 4 + 18 + 8
                height: 30
                verticalAlignment: Text.AlignVCenter
                text: "Don't show this again"
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(13)
                color: Theme.glyph
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            MouseArea {
                id: check_area

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: dialog.dont_show_again = !dialog.dont_show_again
            }
        }

        Item {
            Layout.fillWidth: true
        }

        PushButton {
            objectName: "cancel_button"
            Layout.alignment: Qt.AlignBottom
            text: "Cancel"
            onClicked: dialog.cancel()
        }

        PushButton {
            objectName: "confirm_button"
            Layout.alignment: Qt.AlignBottom
            text: "Turn on OCR"
            kind: "accent"
            onClicked: dialog.confirm(dialog.dont_show_again)
        }
    }
}
