pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The modal dialogs on their shared frame: geometry, the entrance, what the backdrop, Escape and
// Return do, the buttons' window calls and the Tab order.
Item {
    id: top

    width: 1280
    height: 800

    Component {
        id: notice_component
        NoticeDialog {}
    }
    Component {
        id: ocr_component
        OcrConsentDialog {}
    }
    Component {
        id: delete_component
        DeleteIndexDialog {}
    }
    Component {
        id: skipped_component
        SkippedPdfsDialog {}
    }
    Component {
        id: copy_component
        CopyChooserDialog {}
    }

    ListModel {
        id: skipped_rows
    }
    ListModel {
        id: copy_rows
    }

    TestCase {
        id: test

        name: "DialogFrame"
        when: windowShown

        function init() {
            Bridge.reset()
            top.width = 1280
            top.height = 800
            Theme.dark = true
            AppState.notice_visible = true
            AppState.notice_kind = "updated"
            AppState.notice_title = "Updated to VornPdf 0.6.1"
            AppState.notice_body = "See what changed in this version."
            AppState.notice_button_text = "Close"
            AppState.notice_secondary_label = "What\u2019s new"
            RootState.ocr_prompt_visible = true
            AppState.ocr_waiting_pages = 0
            AppState.delete_index_dialog_visible = true
            AppState.settings_open = true
            AppState.indexed_file_count = 0
            AppState.ocr_done_pages = 0
            AppState.embedded_page_count = 0
            AppState.skipped_dialog_visible = true
            AppState.index_problem_text = ""
            AppState.copy_chooser_visible = true
            AppState.copy_choice_reveal = false
            AppState.copy_choice_page = 1
            skipped_rows.clear()
            copy_rows.clear()
        }

        function cleanup() {
            Theme.dark = true
        }

        // As the main view's slot does: build, let it appear, give it the focus.
        function open(component, properties) {
            let given = {}
            if (component === copy_component)
                given.copies = copy_rows
            if (component === skipped_component)
                given.files = skipped_rows
            const dialog = createTemporaryObject(component, top, given)
            verify(dialog !== null)
            dialog.appeared = true
            dialog.forceActiveFocus()
            waitForRendering(dialog)
            return dialog
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found !== null, "no " + name)
            return found
        }

        function settle(dialog) {
            const layer = child(dialog, "card_layer")
            tryCompare(layer, "opacity", 1, 2000)
            // The rise overshoots its place before it settles.
            wait(400)
            tryVerify(() => Math.abs(layer.y - Math.round((top.height - dialog.cardHeight) / 2)) < 0.01, 2000)
            return layer
        }

        function test_card_geometry_data() {
            return [
                { tag: "notice, wide window", component: notice_component, w: 1280, h: 800, cw: 440, cx: 420 },
                { tag: "notice, narrow window", component: notice_component, w: 400, h: 800, cw: 352, cx: 24 },
                { tag: "delete index", component: delete_component, w: 1280, h: 800, cw: 460, cx: 410 },
                { tag: "copy chooser", component: copy_component, w: 1280, h: 800, cw: 480, cx: 400 },
                { tag: "skipped, large", component: skipped_component, w: 1280, h: 800, cw: 560, cx: 360, ch: 560, cy: 120 },
                { tag: "skipped, small", component: skipped_component, w: 500, h: 400, cw: 452, cx: 24, ch: 352, cy: 24 }
            ]
        }

        function test_card_geometry(data) {
            top.width = data.w
            top.height = data.h
            const dialog = open(data.component)
            const layer = child(dialog, "card_layer")
            compare(layer.width, data.cw)
            compare(layer.x, data.cx)
            if (data.ch !== undefined) {
                compare(layer.height, data.ch)
                tryCompare(layer, "y", data.cy, 2000)
            }
        }

        function test_card_colours_follow_the_theme_data() {
            return [
                { tag: "dark", dark: true, card: "#121c1f", danger: "#ff8a7a" },
                { tag: "light", dark: false, card: "#f4f7f6", danger: "#c23a26" }
            ]
        }

        function test_card_colours_follow_the_theme(data) {
            Theme.dark = data.dark
            AppState.indexed_file_count = 3
            const dialog = open(delete_component)
            settle(dialog)
            const card = child(dialog, "card")
            const at = card.mapToItem(top, card.width / 2, 8)
            const picture = grabImage(top)
            const seen = picture.pixel(Math.round(at.x), Math.round(at.y))
            verify(Qt.colorEqual(seen, data.card), String(seen))
            verify(Qt.colorEqual(child(dialog, "delete_button").labelColor, data.danger))
            compare(child(dialog, "rebuild_line").text, "Will rebuild: 3 PDFs.")
        }

        function test_entrance_starts_transparent_and_low() {
            const dialog = createTemporaryObject(delete_component, top)
            const layer = child(dialog, "card_layer")
            compare(layer.opacity, 0)
            compare(layer.y, Math.round((top.height - dialog.cardHeight) / 2) + 10)
            dialog.appeared = true
            settle(dialog)
        }

        // Escape closes from anywhere in the card (a focused button included) where the dialog
        // closes at all; the backdrop only where it says so.
        function test_escape_and_backdrop_data() {
            return [
                { tag: "notice", component: notice_component, backdrop: false,
                  closed: () => !AppState.notice_visible },
                { tag: "ocr consent", component: ocr_component, backdrop: true,
                  closed: () => !RootState.ocr_prompt_visible },
                { tag: "delete index", component: delete_component, backdrop: true,
                  closed: () => !AppState.delete_index_dialog_visible },
                { tag: "skipped", component: skipped_component, backdrop: true,
                  closed: () => !AppState.skipped_dialog_visible },
                { tag: "copy chooser", component: copy_component, backdrop: true,
                  closed: () => !AppState.copy_chooser_visible }
            ]
        }

        function test_escape_and_backdrop(data) {
            let dialog = open(data.component)
            settle(dialog)
            // A click on the card itself never closes.
            const card = child(dialog, "card")
            mouseClick(card, card.width / 2, 30)
            verify(!data.closed(), "card click")
            mouseClick(dialog, 5, 5)
            compare(data.closed(), data.backdrop, "backdrop click")
            init()
            dialog = open(data.component)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Tab)
            keyClick(Qt.Key_Escape)
            verify(data.closed(), "Escape with a button focused")
            compare(Bridge.count("delete_index") + Bridge.count("set_ocr_enabled")
                    + Bridge.count("open_chosen_copy") + Bridge.count("open_download_page"), 0,
                    "closing does nothing else")
        }

        function test_notice_buttons_data() {
            return [
                { tag: "what's new: Return opens the page", link: "What\u2019s new", kind: "updated",
                  act: (d) => keyClick(Qt.Key_Return), opened: true },
                { tag: "what's new: Enter opens the page", link: "What\u2019s new", kind: "updated",
                  act: (d) => keyClick(Qt.Key_Enter), opened: true },
                { tag: "what's new: link button", link: "What\u2019s new", kind: "updated",
                  act: (d) => mouseClick(findChild(d, "link_button")), opened: true },
                { tag: "what's new: close button", link: "What\u2019s new", kind: "updated",
                  act: (d) => mouseClick(findChild(d, "close_button")), opened: false },
                { tag: "what's new: Escape", link: "What\u2019s new", kind: "updated",
                  act: (d) => keyClick(Qt.Key_Escape), opened: false },
                { tag: "library update: Return dismisses", link: "", kind: "reindex",
                  act: (d) => keyClick(Qt.Key_Return), opened: false }
            ]
        }

        function test_notice_buttons(data) {
            AppState.notice_secondary_label = data.link
            AppState.notice_kind = data.kind
            const dialog = open(notice_component)
            const close_button = child(dialog, "close_button")
            compare(close_button.kind, data.link !== "" ? "plain" : "accent",
                    "the filled button is always the rightmost")
            compare(child(dialog, "link_button").visible, data.link !== "")
            data.act(dialog)
            verify(!AppState.notice_visible)
            compare(Bridge.last_args("dismiss_reindex_notice"), [data.kind])
            compare(Bridge.count("open_download_page"), data.opened ? 1 : 0)
            if (data.opened)
                compare(Bridge.last_args("open_download_page"), [data.kind])
        }

        function test_ocr_consent_data() {
            return [
                { tag: "confirm", tick: false, dismissed: 0 },
                { tag: "confirm, don't ask again", tick: true, dismissed: 1 }
            ]
        }

        function test_ocr_consent(data) {
            AppState.ocr_waiting_pages = 12345
            const dialog = open(ocr_component)
            compare(child(dialog, "count_line").text, "12345 scanned pages are waiting.")
            if (data.tick)
                mouseClick(child(dialog, "dont_show_again"))
            compare(dialog.dont_show_again, data.tick)
            mouseClick(child(dialog, "confirm_button"))
            const order = Bridge.calls.map(call => call.name)
            verify(!RootState.ocr_prompt_visible)
            compare(Bridge.count("dismiss_ocr_notice"), data.dismissed)
            compare(Bridge.last_args("set_ocr_enabled"), [true])
            compare(order[order.length - 1], "set_ocr_enabled", "OCR goes on after the notice is dismissed")
        }

        function test_ocr_count_line_only_while_pages_wait() {
            const dialog = open(ocr_component)
            verify(!child(dialog, "count_line").visible)
            AppState.ocr_waiting_pages = 1
            verify(child(dialog, "count_line").visible)
            compare(child(dialog, "count_line").text, "1 scanned pages are waiting.")
        }

        function test_delete_rebuild_line_data() {
            return [
                { tag: "nothing indexed", files: 0, ocr: 0, meaning: 0, text: "" },
                { tag: "one PDF", files: 1, ocr: 0, meaning: 0, text: "Will rebuild: 1 PDF." },
                { tag: "OCR only", files: 0, ocr: 3, meaning: 0, text: "Will rebuild: 0 PDFs, 3 OCR pages." },
                { tag: "singulars", files: 2, ocr: 1, meaning: 1, text: "Will rebuild: 2 PDFs, 1 OCR page, 1 meaning page." },
                { tag: "large", files: 12000, ocr: 0, meaning: 40000, text: "Will rebuild: 12000 PDFs, 40000 meaning pages." }
            ]
        }

        function test_delete_rebuild_line(data) {
            AppState.indexed_file_count = data.files
            AppState.ocr_done_pages = data.ocr
            AppState.embedded_page_count = data.meaning
            const dialog = open(delete_component)
            const line = child(dialog, "rebuild_line")
            compare(line.visible, data.text !== "")
            if (data.text !== "")
                compare(line.text, data.text)
        }

        function test_delete_confirm_and_cancel() {
            let dialog = open(delete_component)
            keyClick(Qt.Key_Return)
            verify(AppState.delete_index_dialog_visible, "Return on the card does not delete")
            mouseClick(child(dialog, "cancel_button"))
            verify(!AppState.delete_index_dialog_visible)
            verify(AppState.settings_open, "cancelling leaves the settings open")
            compare(Bridge.count("delete_index"), 0)
            AppState.delete_index_dialog_visible = true
            dialog = open(delete_component)
            verify(child(dialog, "body").text.indexOf("Your pinned pages and your PDF files on disk are not touched.") > 0)
            mouseClick(child(dialog, "delete_button"))
            verify(!AppState.delete_index_dialog_visible)
            verify(!AppState.settings_open)
            compare(Bridge.count("delete_index"), 1)
        }

        // The card takes the keys when the dialog opens; Tab then walks its controls in the
        // order they stand and wraps to the first one, never to the card, which shows no focus.
        function test_focus_order_data() {
            return [
                { tag: "notice", component: notice_component, order: ["close_button", "link_button"] },
                { tag: "ocr consent", component: ocr_component,
                  order: ["dont_show_again", "cancel_button", "confirm_button"] },
                { tag: "delete index", component: delete_component, order: ["cancel_button", "delete_button"] },
                { tag: "skipped", component: skipped_component,
                  order: ["close_icon", "diagnostics_button", "close_button"] },
                { tag: "copy chooser", component: copy_component, order: ["cancel_button"] }
            ]
        }

        function test_focus_order(data) {
            const dialog = open(data.component)
            verify(child(dialog, "card").activeFocus, "the card has the keys at first")
            for (let i = 0; i < data.order.length; ++i) {
                keyClick(Qt.Key_Tab)
                verify(child(dialog, data.order[i]).activeFocus, "step " + i + ": " + data.order[i])
            }
            keyClick(Qt.Key_Tab)
            verify(child(dialog, data.order[0]).activeFocus, "the order wraps to the first control")
        }

        function test_skipped_rows_reveal_the_full_path() {
            skipped_rows.append({ file_name: "locked.pdf", display_path: "/home/ana/pdfs/locked.pdf",
                                  error_msg: "", encrypted: true })
            skipped_rows.append({ file_name: "broken.pdf", display_path: "/home/ana/pdfs/sub/broken.pdf",
                                  error_msg: "xref table is damaged", encrypted: false })
            AppState.index_problem_text = "1 encrypted, 1 unreadable"
            const dialog = open(skipped_component)
            compare(child(dialog, "hint").text, "1 encrypted, 1 unreadable \u2014 click a row to reveal in folder.")
            const rows = child(dialog, "rows")
            compare(rows.count, 2)
            const second = rows.itemAt(1)
            compare(child(rows.itemAt(0), "badge").children[0].text, "Encrypted")
            compare(child(second, "badge").children[0].text, "Unreadable")
            verify(!child(rows.itemAt(0), "detail").visible, "no error text, no detail line")
            mouseClick(child(second, "reveal_area"))
            compare(Bridge.last_args("show_file_in_folder"), ["/home/ana/pdfs/sub/broken.pdf"])
            verify(AppState.skipped_dialog_visible, "revealing leaves the dialog open")
            mouseClick(child(dialog, "diagnostics_button"))
            mouseClick(child(dialog, "diagnostics_button"))
            compare(Bridge.count("copy_diagnostics"), 2)
            verify(AppState.skipped_dialog_visible)
            mouseClick(child(dialog, "close_icon"))
            verify(!AppState.skipped_dialog_visible)
        }

        // A long name is cut at its end while the badge stands whole at the right; a long error
        // wraps and makes its row taller; a long path stays on one line.
        function test_skipped_row_long_texts() {
            const long_name = "a-very-long-datasheet-name-that-cannot-fit-on-one-line-".repeat(3) + ".pdf"
            skipped_rows.append({ file_name: long_name, display_path: "/home/ana/" + long_name,
                                  error_msg: "", encrypted: false })
            skipped_rows.append({ file_name: "short.pdf", display_path: "/home/ana/short.pdf",
                                  error_msg: "word ".repeat(60), encrypted: false })
            const dialog = open(skipped_component)
            const rows = child(dialog, "rows")
            const first = rows.itemAt(0)
            const name = child(first, "file_name")
            const badge = child(first, "badge")
            verify(name.truncated, "the name is elided")
            const badge_right = badge.mapToItem(first, badge.width, 0).x
            verify(badge_right <= first.width - 14 + 0.5, "badge inside the row: " + badge_right)
            verify(child(first, "path").truncated)
            verify(child(first, "path").lineCount === 1)
            verify(rows.itemAt(1).height > first.height + 20, "the wrapped error makes its row taller")
        }

        function test_skipped_hint_without_summary() {
            const dialog = open(skipped_component)
            compare(child(dialog, "hint").text, "Skipped files \u2014 click a row to reveal in folder.")
        }

        function fill_copies(n) {
            for (let i = 0; i < n; ++i)
                copy_rows.append({ name: "manual.pdf", folder: "Documents \u203a copy " + i,
                                   path: "/home/ana/Documents/copy " + i + "/manual.pdf", favourite: false })
        }

        function test_copy_chooser_choose_data() {
            return [
                { tag: "open", reveal: false, page: 7, title: "Open which copy?", prompt_end: "open:", label: "Open " },
                { tag: "show in folder", reveal: true, page: 1, title: "Show which copy in folder?", prompt_end: "reveal:", label: "Show " }
            ]
        }

        function test_copy_chooser_choose(data) {
            fill_copies(2)
            AppState.copy_choice_reveal = data.reveal
            AppState.copy_choice_page = data.page
            const dialog = open(copy_component)
            compare(child(dialog, "title").text, data.title)
            verify(child(dialog, "prompt").text.endsWith(data.prompt_end))
            compare(child(dialog, "list_frame").height, 105, "52 + 53")
            keyClick(Qt.Key_Return)
            verify(AppState.copy_chooser_visible, "Return does not choose a row")
            const second = child(dialog, "rows").itemAt(1)
            const area = child(second, "copy_row_area")
            compare(area.Accessible.name, data.label + "manual.pdf in Documents \u203a copy 1")
            mouseClick(area)
            verify(!AppState.copy_chooser_visible)
            compare(Bridge.last_args("open_chosen_copy"), ["/home/ana/Documents/copy 1/manual.pdf", data.page, data.reveal])
        }

        // Many copies in a short window: the card stops at H - 48 and the list scrolls.
        function test_copy_chooser_scrolls_when_taller_than_the_window() {
            top.height = 500
            fill_copies(20)
            const dialog = open(copy_component)
            verify(dialog.cardHeight <= top.height - 48, "card " + dialog.cardHeight)
            const layer = settle(dialog)
            verify(layer.y >= 24, "y " + layer.y + " card " + dialog.cardHeight + " room " + dialog.list_room)
            const scroll = child(dialog, "list_scroll")
            const flick = scroll.contentItem
            verify(flick.contentHeight > flick.height, "the list has more than it shows")
            // The last row can be reached and chosen.
            flick.contentY = flick.contentHeight - flick.height
            const last = child(dialog, "rows").itemAt(19)
            waitForRendering(dialog)
            mouseClick(child(last, "copy_row_area"))
            compare(Bridge.last_args("open_chosen_copy")[0], "/home/ana/Documents/copy 19/manual.pdf")
        }

        function test_copy_chooser_few_copies_do_not_scroll() {
            fill_copies(3)
            const dialog = open(copy_component)
            compare(child(dialog, "list_frame").height, 52 + 53 + 53)
        }
    }
}
