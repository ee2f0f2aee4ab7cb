pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The PDFs indexing could not read, encrypted ones first. A row reveals its file in the file
// manager and leaves the dialog open; the list scrolls inside a card of fixed size.
DialogFrame {
    id: dialog

    // The rows; the window's list unless a test hands its own.
    property var files: AppState.skipped_files
    readonly property string hint: (AppState.index_problem_text !== "" ? AppState.index_problem_text
                                                                        : "Skipped files")
        + " \u2014 click a row to reveal in folder."

    maxWidth: 560
    maxHeight: 560
    bottomPadding: 18
    accessibleName: "Skipped PDFs"

    onCancelled: dialog.dismiss_skipped_pdfs()

    function dismiss_skipped_pdfs() {
        AppState.skipped_dialog_visible = false
    }

    function copy_skipped_diagnostics() {
        Bridge.copy_diagnostics()
    }

    function reveal_skipped_file(path) {
        Bridge.show_file_in_folder(path)
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(36, title.implicitHeight)
        spacing: 10

        Text {
            id: title

            objectName: "title"
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            text: "Skipped PDFs"
            textFormat: Text.PlainText
            font.family: Theme.fontDisplay
            font.pointSize: Theme.pt(Theme.textDialogTitle)
            font.weight: Font.Bold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TooltipIconButton {
            objectName: "close_icon"
            Layout.alignment: Qt.AlignVCenter
            size: 36
            glyph: 0
            glyphSize: 18
            overlay: false
            tooltip: "Close skipped PDFs"
            onClicked: dialog.dismiss_skipped_pdfs()
        }
    }

    Text {
        objectName: "hint"
        Layout.fillWidth: true
        text: dialog.hint
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(13)
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Rectangle {
        objectName: "list_panel"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 50
        color: Theme.surface
        border.width: 1
        border.color: Theme.divider
        radius: 13
        clip: true

        Controls.ScrollView {
            id: scroller

            objectName: "list_scroll"
            anchors.fill: parent
            anchors.margins: 1
            contentWidth: availableWidth
            Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

            Column {
                width: scroller.availableWidth

                Repeater {
                    objectName: "rows"
                    model: dialog.files

                    SkippedPdfRow {
                        id: skipped_row

                        width: scroller.availableWidth
                        onReveal: path => dialog.reveal_skipped_file(path)
                        onFocused: {
                            const flick = scroller.contentItem
                            const top = skipped_row.y
                            if (top < flick.contentY)
                                flick.contentY = top
                            else if (top + skipped_row.height > flick.contentY + flick.height)
                                flick.contentY = Math.min(top + skipped_row.height - flick.height,
                                                          Math.max(flick.contentHeight - flick.height, 0))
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

        PushButton {
            objectName: "diagnostics_button"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            text: "Copy diagnostics"
            onClicked: dialog.copy_skipped_diagnostics()
        }

        Item {
            Layout.fillWidth: true
        }

        PushButton {
            objectName: "close_button"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            text: "Close"
            kind: "accent"
            onClicked: dialog.dismiss_skipped_pdfs()
        }
    }
}
