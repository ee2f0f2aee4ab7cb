pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The start-up notice (what changed in this version, or the library being brought up to date).
// Every text comes from the window state; dismissing in any way records the notice as seen, and
// the link button also opens the page that belongs to the notice.
DialogFrame {
    id: dialog

    readonly property bool has_link: AppState.notice_secondary_label !== ""

    maxWidth: 440
    backdropCancels: false
    handlesReturn: true
    accessibleName: AppState.notice_title

    onCancelled: dialog.dismiss_notice()
    onReturnPressed: dialog.has_link ? dialog.open_notice_link() : dialog.dismiss_notice()

    // The property still holds the kind after the dialog is gone.
    function dismiss_notice() {
        AppState.notice_visible = false
        Bridge.dismiss_reindex_notice(AppState.notice_kind)
    }

    function open_notice_link() {
        AppState.notice_visible = false
        Bridge.dismiss_reindex_notice(AppState.notice_kind)
        Bridge.open_download_page(AppState.notice_kind)
    }

    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: AppState.notice_title
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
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
        text: AppState.notice_body
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(Theme.textBody)
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 40
        spacing: 8

        Item {
            Layout.fillWidth: true
        }

        PushButton {
            objectName: "close_button"
            Layout.alignment: Qt.AlignBottom
            text: AppState.notice_button_text
            kind: dialog.has_link ? "plain" : "accent"
            onClicked: dialog.dismiss_notice()
        }

        PushButton {
            objectName: "link_button"
            Layout.alignment: Qt.AlignBottom
            visible: dialog.has_link
            text: AppState.notice_secondary_label
            kind: "accent"
            onClicked: dialog.open_notice_link()
        }
    }
}
