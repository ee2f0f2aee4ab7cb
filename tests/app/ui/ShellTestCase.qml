pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// What the tests of the shell's singletons share: a pane state standing in for the controller's,
// the search field's text input, spies on the focus hand-over, and the reset to a quiet window
// before and after each test.
TestCase {
    // A pane state standing in for the controller's: a page shown or not, its matches.
    property var no_page: ({ has_image: false, page: 1, total_pages: 1, highlight_boxes: [], toc_available: false })
    property var page_2_of_5: ({ has_image: true, page: 2, total_pages: 5, highlight_boxes: [], toc_available: false })
    property var page_with_matches: ({ has_image: true, page: 1, total_pages: 5,
        highlight_boxes: [Qt.rect(0, 0, 0.1, 0.1), Qt.rect(0, 0.2, 0.1, 0.1)], toc_available: false })

    // The search field's text input, as the key handler sees it.
    readonly property QtObject field: QtObject {
        property string text: ""
        property int cursorPosition: 0
        property bool selected_all: false
        function selectAll() { selected_all = true }
    }

    readonly property SignalSpy focus_spy: SignalSpy { target: RootState; signalName: "search_field_focus_requested" }
    readonly property SignalSpy blur_spy: SignalSpy { target: RootState; signalName: "search_field_blur_requested" }
    readonly property SignalSpy text_spy: SignalSpy { target: RootState; signalName: "search_field_text_requested" }
    readonly property SignalSpy debounce_spy: SignalSpy { signalName: "runningChanged" }

    function reset_state() {
        AppState.settings_open = false
        AppState.onboarding_visible = false
        AppState.notice_visible = false
        AppState.delete_index_dialog_visible = false
        AppState.copy_chooser_visible = false
        AppState.skipped_dialog_visible = false
        RootState.ocr_prompt_visible = false
        AppState.compare_open = false
        AppState.active_pane = 0
        AppState.use_command_key = false
        AppState.results_collapsed = false
        AppState.preview_visible_mirror = true
        AppState.has_results = false
        AppState.scope_kind = 0
        AppState.current_tab = 0
        AppState.query_text = ""
        AppState.pdf_reading_running = false
        AppState.pdf_reading_total = 0
        AppState.folder_scan_running = false
        SearchRequests.refine_panel_open = false
        DockStatus.progress_details_open = false
        DockStatus.progress_details_dismissed = false
        DockStatus.progress_details_auto_opened = false
        DockStatus.progress_details_auto_latch = false
        SearchRequests.search_debounce_running = false
        RootState.search_field_text = ""
        RootState.active_pane_view = no_page
        field.text = ""
        field.selected_all = false
    }

    function init() {
        reset_state()
        wait(0)
        Bridge.reset()
        focus_spy.clear()
        blur_spy.clear()
        text_spy.clear()
    }

    function cleanup() {
        reset_state()
        wait(0)
    }

    // A key event as the toolkit delivers it; `text` is what the layout typed.
    function key(code, modifiers, text) {
        return { key: code, modifiers: modifiers ?? Qt.NoModifier, text: text ?? "", accepted: false }
    }

    function press_window(code, modifiers, text) {
        const event = key(code, modifiers, text)
        const accepted = KeyRouting.handle_main_window_key(event)
        compare(event.accepted, accepted)
        return accepted
    }

    function press_field(code, modifiers, text) {
        const event = key(code, modifiers, text)
        return KeyRouting.handle_search_field_key(event, field)
    }
}
