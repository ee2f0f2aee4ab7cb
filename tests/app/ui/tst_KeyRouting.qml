pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The window's shortcuts and the search field's keys, against the recording bridge.
ShellTestCase {
    id: test

    name: "KeyRouting"

    // ---- Window shortcuts ----

    function test_focus_shortcuts_data() {
        return [
            { tag: "Ctrl+K", code: Qt.Key_K, modifiers: Qt.ControlModifier, accepted: true },
            { tag: "Ctrl+L", code: Qt.Key_L, modifiers: Qt.ControlModifier, accepted: true },
            { tag: "Ctrl+Shift+K", code: Qt.Key_K, modifiers: Qt.ControlModifier | Qt.ShiftModifier, accepted: true },
            { tag: "Ctrl+Alt+K", code: Qt.Key_K, modifiers: Qt.ControlModifier | Qt.AltModifier, accepted: false },
            { tag: "Ctrl+Meta+K", code: Qt.Key_K, modifiers: Qt.ControlModifier | Qt.MetaModifier, accepted: false },
            { tag: "K alone", code: Qt.Key_K, modifiers: Qt.NoModifier, accepted: false },
            // A Cyrillic layout types "л" on the K key: the key code decides, not the text.
            { tag: "Ctrl+K on a Cyrillic layout", code: Qt.Key_K, modifiers: Qt.ControlModifier, text: "\u043b", accepted: true },
            { tag: "Ctrl with the text k on another key", code: Qt.Key_Q, modifiers: Qt.ControlModifier, text: "k", accepted: false },
        ]
    }

    function test_focus_shortcuts(data) {
        AppState.results_collapsed = true
        compare(press_window(data.code, data.modifiers, data.text), data.accepted)
        compare(focus_spy.count, data.accepted ? 1 : 0)
        if (data.accepted) {
            compare(focus_spy.signalArguments[0][0], true, "the whole text is selected")
            compare(AppState.results_collapsed, false)
        }
    }

    function test_command_key_takes_the_place_of_ctrl() {
        AppState.use_command_key = true
        verify(press_window(Qt.Key_K, Qt.MetaModifier))
        verify(!press_window(Qt.Key_K, Qt.ControlModifier))
    }

    function test_pane_shortcuts_data() {
        return [
            { tag: "Ctrl+0 fits", code: Qt.Key_0, command: 0 },
            { tag: "Ctrl+1 actual size", code: Qt.Key_1, command: 1 },
            { tag: "Ctrl+= zooms in", code: Qt.Key_Equal, command: 2 },
            { tag: "Ctrl++ zooms in", code: Qt.Key_Plus, command: 2 },
            { tag: "Ctrl+- zooms out", code: Qt.Key_Minus, command: 3 },
            { tag: "Ctrl+G enters a page", code: Qt.Key_G, command: -1 },
        ]
    }

    function test_pane_shortcuts(data) {
        const zoom_before = RootState.pane_command_request_main
        const reveal_before = RootState.reveal_request_main
        verify(!press_window(data.code, Qt.ControlModifier), "rejected without a page")
        compare(RootState.pane_command_request_main, zoom_before)
        compare(RootState.reveal_request_main, reveal_before)

        RootState.active_pane_view = page_2_of_5
        AppState.preview_visible_mirror = false
        verify(press_window(data.code, Qt.ControlModifier))
        if (data.command < 0) {
            compare(RootState.reveal_request_main, reveal_before + 1)
            compare(AppState.preview_visible_mirror, true)
        } else {
            compare(RootState.pane_command, data.command)
            compare(RootState.pane_command_request_main, zoom_before + 1)
        }
        // The same key twice is two requests.
        verify(press_window(data.code, Qt.ControlModifier))
        if (data.command < 0)
            compare(RootState.reveal_request_main, reveal_before + 2)
        else
            compare(RootState.pane_command_request_main, zoom_before + 2)
    }

    function test_requests_go_to_the_active_compared_pane() {
        RootState.active_pane_view = page_with_matches
        AppState.compare_open = true
        AppState.active_pane = 1
        const main = RootState.pane_command_request_main
        const compared = RootState.pane_command_request_compare
        verify(press_window(Qt.Key_0, Qt.ControlModifier))
        compare(RootState.pane_command_request_main, main)
        compare(RootState.pane_command_request_compare, compared + 1)
        const steps = RootState.hit_step_request_compare
        verify(press_window(Qt.Key_F3, Qt.ShiftModifier))
        compare(RootState.hit_step, -1)
        compare(RootState.hit_step_request_compare, steps + 1)
    }

    function test_match_step_needs_matches() {
        const before = RootState.hit_step_request_main
        RootState.active_pane_view = page_2_of_5
        verify(!press_window(Qt.Key_F3))
        compare(RootState.hit_step_request_main, before)
        RootState.active_pane_view = page_with_matches
        verify(press_window(Qt.Key_F3))
        compare(RootState.hit_step, 1)
        compare(RootState.hit_step_request_main, before + 1)
    }

    function test_page_keys_data() {
        return [
            { tag: "Page Down", code: Qt.Key_PageDown, view: "page_2_of_5", accepted: true, step: 1 },
            { tag: "Page Up", code: Qt.Key_PageUp, view: "page_2_of_5", accepted: true, step: -1 },
            { tag: "Page Up on page 1", code: Qt.Key_PageUp, view: "page_with_matches", accepted: true, step: 0 },
            { tag: "Page Down without a page", code: Qt.Key_PageDown, view: "no_page", accepted: false, step: 0 },
            { tag: "Shift+Page Down", code: Qt.Key_PageDown, view: "page_2_of_5", modifiers: Qt.ShiftModifier, accepted: false, step: 0 },
        ]
    }

    function test_page_keys(data) {
        RootState.active_pane_view = test[data.view]
        compare(press_window(data.code, data.modifiers), data.accepted)
        compare(Bridge.count("step_pane_page"), data.step === 0 ? 0 : 1)
        if (data.step !== 0)
            compare(Bridge.last_args("step_pane_page"), [0, data.step])
    }

    function test_escape_closes_one_thing_per_press() {
        SearchRequests.refine_panel_open = true
        DockStatus.progress_details_open = true
        DockStatus.progress_details_auto_opened = true
        verify(press_window(Qt.Key_Escape))
        compare(SearchRequests.refine_panel_open, false)
        compare(DockStatus.progress_details_open, true)
        verify(press_window(Qt.Key_Escape))
        compare(DockStatus.progress_details_open, false)
        compare(DockStatus.progress_details_dismissed, true)
        compare(DockStatus.progress_details_auto_opened, false)
        verify(!press_window(Qt.Key_Escape))
    }

    function test_overlays_silence_the_window_keys_data() {
        return [
            { tag: "settings", open: () => AppState.settings_open = true },
            { tag: "first run", open: () => AppState.onboarding_visible = true },
            { tag: "OCR consent", open: () => RootState.ocr_prompt_visible = true },
            { tag: "delete dialog", open: () => AppState.delete_index_dialog_visible = true },
            { tag: "skipped PDFs", open: () => AppState.skipped_dialog_visible = true },
            { tag: "notice", open: () => AppState.notice_visible = true },
            { tag: "copy chooser", open: () => AppState.copy_chooser_visible = true },
        ]
    }

    function test_overlays_silence_the_window_keys(data) {
        data.open()
        SearchRequests.refine_panel_open = true
        RootState.active_pane_view = page_with_matches
        verify(!press_window(Qt.Key_K, Qt.ControlModifier))
        verify(!press_window(Qt.Key_F, Qt.ControlModifier))
        verify(!press_window(Qt.Key_F3))
        verify(!press_window(Qt.Key_PageDown))
        verify(!press_window(Qt.Key_Escape))
        compare(SearchRequests.refine_panel_open, true)
        compare(Bridge.calls.length, 0)
    }

    function test_find_in_pdf_searches_only_with_a_page() {
        verify(press_window(Qt.Key_F, Qt.ControlModifier))
        compare(Bridge.count("search_in_open_pdf"), 0)
        compare(focus_spy.count, 1)
        RootState.active_pane_view = page_2_of_5
        verify(press_window(Qt.Key_F, Qt.ControlModifier))
        compare(Bridge.count("search_in_open_pdf"), 1)
    }

    // ---- Search field keys ----

    function test_search_field_escape_steps_back() {
        field.text = "ohm"
        AppState.scope_kind = 2
        SearchRequests.search_debounce_running = true
        verify(press_field(Qt.Key_Escape))
        compare(field.text, "")
        compare(AppState.query_text, "")
        compare(SearchRequests.search_debounce_running, false)
        compare(Bridge.count("clear_search"), 1)
        verify(press_field(Qt.Key_Escape))
        compare(Bridge.count("search_everywhere"), 1)
        AppState.scope_kind = 0
        verify(!press_field(Qt.Key_Escape))
    }

    function test_search_field_backspace_drops_the_scope_only_when_empty() {
        AppState.scope_kind = 1
        field.text = "a"
        verify(!press_field(Qt.Key_Backspace))
        field.text = ""
        verify(press_field(Qt.Key_Backspace))
        compare(Bridge.count("search_everywhere"), 1)
        AppState.scope_kind = 0
        verify(!press_field(Qt.Key_Backspace))
    }

    function test_search_field_steps_results_only_while_listed() {
        verify(!press_field(Qt.Key_Down))
        AppState.has_results = true
        verify(press_field(Qt.Key_Down))
        verify(press_field(Qt.Key_Up))
        compare(Bridge.count("step_result_pdf"), 2)
        compare(Bridge.last_args("step_result_pdf"), [-1])
        verify(!press_field(Qt.Key_Down, Qt.ShiftModifier))
    }

    function test_search_field_leaves_zoom_keys_to_the_window() {
        RootState.active_pane_view = page_2_of_5
        verify(!press_field(Qt.Key_0, Qt.ControlModifier))
        verify(!press_field(Qt.Key_Comma, Qt.ControlModifier))
        verify(press_field(Qt.Key_K, Qt.ControlModifier, "\u043b"))
        verify(field.selected_all)
        verify(press_field(Qt.Key_G, Qt.ControlModifier))
    }

    function test_shift_return_submits_backwards() {
        verify(press_field(Qt.Key_Return, Qt.ShiftModifier))
        compare(Bridge.count("submit_query"), 0, "nothing for an empty field")
        RootState.search_field_text = "ohm"
        verify(press_field(Qt.Key_Return, Qt.ShiftModifier))
        compare(Bridge.last_args("submit_query"), [-1])
    }
}
