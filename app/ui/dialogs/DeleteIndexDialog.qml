pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// "Delete search index?": says what deleting removes and what will be rebuilt. Only the button
// deletes; Return on the card does nothing.
DialogFrame {
    id: dialog

    maxWidth: 460
    accessibleName: "Delete search index"

    onCancelled: dialog.cancel()

    function cancel() {
        AppState.delete_index_dialog_visible = false
    }

    function confirm() {
        AppState.delete_index_dialog_visible = false
        AppState.settings_open = false
        Bridge.delete_index()
    }

    // "Will rebuild: 3 PDFs, 1 OCR page, 12 meaning pages."; counts are plain digits and only 1
    // takes the singular.
    function rebuild_text(files, ocr_pages, meaning_pages) {
        const counted = (n, one, many) => String(n) + (n === 1 ? one : many)
        let text = "Will rebuild: " + counted(files, " PDF", " PDFs")
        if (ocr_pages > 0)
            text += ", " + counted(ocr_pages, " OCR page", " OCR pages")
        if (meaning_pages > 0)
            text += ", " + counted(meaning_pages, " meaning page", " meaning pages")
        return text + "."
    }

    Text {
        objectName: "title"
        Layout.fillWidth: true
        text: "Delete search index?"
        textFormat: Text.PlainText
        font.family: Theme.fontDisplay
        font.pointSize: Theme.pt(Theme.textDialogTitle)
        font.weight: Font.Bold
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // Pins survive a deletion, so the text says so rather than listing them among the losses.
    Text {
        objectName: "body"
        Layout.fillWidth: true
        text: "This removes all indexed text, OCR results and meaning vectors, then rebuilds the index from your watched folders. Your pinned pages and your PDF files on disk are not touched."
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(Theme.textBody)
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Text {
        objectName: "rebuild_line"
        Layout.fillWidth: true
        visible: AppState.indexed_file_count > 0 || AppState.ocr_done_pages > 0
            || AppState.embedded_page_count > 0
        text: dialog.rebuild_text(AppState.indexed_file_count, AppState.ocr_done_pages,
                                  AppState.embedded_page_count)
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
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
            objectName: "delete_button"
            Layout.alignment: Qt.AlignBottom
            text: "Delete and rebuild"
            kind: "danger"
            onClicked: dialog.confirm()
        }
    }
}
