pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The window's shortcuts, the search delay, the controller's entry points and the change
// reactions, against the recording bridge.
TestCase {
    id: test

    name: "RootState"

    // A pane state standing in for the controller's: a page shown or not, its matches.
    property var no_page: ({ has_image: false, page: 1, total_pages: 1, highlight_boxes: [], toc_available: false })
    property var page_2_of_5: ({ has_image: true, page: 2, total_pages: 5, highlight_boxes: [], toc_available: false })
    property var page_with_matches: ({ has_image: true, page: 1, total_pages: 5,
        highlight_boxes: [Qt.rect(0, 0, 0.1, 0.1), Qt.rect(0, 0.2, 0.1, 0.1)], toc_available: false })

    // The search field's text input, as the key handler sees it.
    QtObject {
        id: field

        property string text: ""
        property int cursorPosition: 0
        property bool selected_all: false
        function selectAll() { selected_all = true }
    }

    SignalSpy { id: focus_spy; target: RootState; signalName: "search_field_focus_requested" }
    SignalSpy { id: blur_spy; target: RootState; signalName: "search_field_blur_requested" }
    SignalSpy { id: text_spy; target: RootState; signalName: "search_field_text_requested" }
    SignalSpy { id: debounce_spy; signalName: "runningChanged" }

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
        RootState.refine_panel_open = false
        RootState.progress_details_open = false
        RootState.progress_details_dismissed = false
        RootState.progress_details_auto_opened = false
        RootState.progress_details_auto_latch = false
        RootState.search_debounce_running = false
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
        const accepted = RootState.handle_main_window_key(event)
        compare(event.accepted, accepted)
        return accepted
    }

    function press_field(code, modifiers, text) {
        const event = key(code, modifiers, text)
        return RootState.handle_search_field_key(event, field)
    }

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

    function test_request_counters_wrap_to_one() {
        compare(RootState.next_request(0), 1)
        compare(RootState.next_request(41), 42)
        compare(RootState.next_request(2147483647), 1)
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
        RootState.refine_panel_open = true
        RootState.progress_details_open = true
        RootState.progress_details_auto_opened = true
        verify(press_window(Qt.Key_Escape))
        compare(RootState.refine_panel_open, false)
        compare(RootState.progress_details_open, true)
        verify(press_window(Qt.Key_Escape))
        compare(RootState.progress_details_open, false)
        compare(RootState.progress_details_dismissed, true)
        compare(RootState.progress_details_auto_opened, false)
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
        RootState.refine_panel_open = true
        RootState.active_pane_view = page_with_matches
        verify(!press_window(Qt.Key_K, Qt.ControlModifier))
        verify(!press_window(Qt.Key_F, Qt.ControlModifier))
        verify(!press_window(Qt.Key_F3))
        verify(!press_window(Qt.Key_PageDown))
        verify(!press_window(Qt.Key_Escape))
        compare(RootState.refine_panel_open, true)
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
        RootState.search_debounce_running = true
        verify(press_field(Qt.Key_Escape))
        compare(field.text, "")
        compare(AppState.query_text, "")
        compare(RootState.search_debounce_running, false)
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

    // ---- Search delay ----

    function test_typing_searches_once_after_the_last_key() {
        RootState.invoke_clear_query("a")
        // Each key starts the pause again: its timer stops and starts.
        debounce_spy.target = findChild(RootState, "search_debounce_timer")
        debounce_spy.clear()
        RootState.invoke_clear_query("ab")
        compare(debounce_spy.count, 2, "the second key restarted the pause")
        compare(Bridge.count("edit_query"), 2)
        compare(Bridge.count("trigger_search"), 0)
        tryCompare(RootState, "search_debounce_running", false, 2000)
        compare(Bridge.count("trigger_search"), 1)
        compare(AppState.query_text, "ab")
    }

    function test_clearing_within_the_delay_searches_nothing() {
        RootState.invoke_clear_query("a")
        RootState.invoke_clear_query("")
        compare(Bridge.count("clear_search"), 1)
        wait(400)
        compare(Bridge.count("trigger_search"), 0)
    }

    function test_enter_runs_a_pending_search_at_once() {
        RootState.invoke_clear_query("ab")
        RootState.search_field_text = "ab"
        RootState.invoke_submit_query(1)
        compare(Bridge.count("trigger_search"), 1)
        compare(Bridge.count("remember_recent_search"), 1)
        wait(400)
        compare(Bridge.count("trigger_search"), 1, "no second search when the delay would have passed")
        RootState.invoke_submit_query(1)
        compare(Bridge.last_args("submit_query"), [1])
    }

    // ---- Entry points for the controller ----

    function test_set_search_field_text_never_arms_the_delay_data() {
        return [
            { tag: "no run", text: "ohm", run: false, triggers: 0, clears: 0 },
            { tag: "run", text: "ohm", run: true, triggers: 1, clears: 0 },
            { tag: "empty text with run", text: "", run: true, triggers: 0, clears: 1 },
        ]
    }

    function test_set_search_field_text_never_arms_the_delay(data) {
        AppState.results_collapsed = true
        RootState.search_debounce_running = true
        Bridge.set_search_field_text(data.text, 0, 99, data.run)
        compare(AppState.query_text, data.text)
        compare(AppState.results_collapsed, false)
        compare(RootState.search_debounce_running, false)
        compare(text_spy.count, 1)
        const args = text_spy.signalArguments[0]
        compare([args[0], args[1], args[2]], [data.text, 0, data.text.length])
        compare(Bridge.count("edit_query"), 1)
        compare(Bridge.count("trigger_search"), data.triggers)
        compare(Bridge.count("remember_recent_search"), data.triggers)
        compare(Bridge.count("clear_search"), data.clears)
        wait(400)
        compare(Bridge.count("trigger_search"), data.triggers)
    }

    function test_selection_inside_a_surrogate_pair_moves_forward() {
        // "a" then U+1F600 (two UTF-16 units): offset 2 falls inside the pair.
        compare(RootState.clamp_offset(2, "a\ud83d\ude00b"), 3)
        compare(RootState.clamp_offset(-4, "ab"), 0)
        compare(RootState.clamp_offset(99, "ab"), 2)
    }

    function test_apply_search_scope_runs_the_text_everywhere() {
        AppState.results_collapsed = true
        Bridge.apply_search_scope("ohm law")
        compare(AppState.results_collapsed, false)
        compare(Bridge.calls.map(call => call.name),
                ["search_everywhere", "edit_query", "trigger_search", "remember_recent_search"])
        compare(AppState.query_text, "ohm law")
    }

    // ---- Change reactions ----

    function test_compare_mode_keeps_the_users_collapse_choice() {
        AppState.compare_open = true
        tryCompare(AppState, "results_collapsed", true)
        AppState.compare_open = false
        tryCompare(AppState, "results_collapsed", false)
        AppState.results_collapsed = true
        AppState.compare_open = true
        wait(0)
        AppState.compare_open = false
        wait(0)
        compare(AppState.results_collapsed, true)
    }

    function test_a_query_brings_the_search_tab_back() {
        AppState.current_tab = 1
        AppState.query_text = ""
        wait(0)
        compare(AppState.current_tab, 1)
        AppState.query_text = "ohm"
        tryCompare(AppState, "current_tab", 0)
    }

    function test_a_reaction_runs_once_for_several_writes() {
        AppState.notice_visible = true
        AppState.notice_visible = false
        AppState.notice_visible = true
        wait(0)
        compare(blur_spy.count, 1)
        AppState.notice_visible = false
        wait(0)
        compare(focus_spy.count, 1)
    }

    function test_settings_regain_the_focus_when_the_last_dialog_closes() {
        AppState.settings_open = true
        wait(0)
        const request = RootState.settings_focus_request
        verify(request >= 1)
        AppState.delete_index_dialog_visible = true
        wait(0)
        compare(RootState.settings_focus_request, request)
        AppState.delete_index_dialog_visible = false
        wait(0)
        compare(RootState.settings_focus_request, request + 1)
    }

    function test_details_open_by_themselves_once_per_busy_period() {
        AppState.pdf_reading_running = true
        AppState.pdf_reading_total = 10
        wait(0)
        compare(RootState.progress_details_open, false, "ten PDFs are not a large batch")
        AppState.pdf_reading_total = 11
        tryCompare(RootState, "progress_details_open", true)
        verify(RootState.progress_details_auto_opened)
        RootState.toggle_progress_details()
        compare(RootState.progress_details_open, false)
        verify(RootState.progress_details_dismissed)
        AppState.pdf_reading_running = false
        wait(0)
        compare(RootState.progress_details_auto_latch, false)
        AppState.pdf_reading_running = true
        wait(0)
        compare(RootState.progress_details_open, false, "the user closed them")
    }

    function test_invoke_set_ocr_enabled_asks_first() {
        AppState.ocr_notice_dismissed_mirror = false
        RootState.invoke_set_ocr_enabled(true)
        compare(RootState.ocr_prompt_visible, true)
        compare(Bridge.count("set_ocr_enabled"), 0)
        RootState.invoke_set_ocr_enabled(false)
        compare(Bridge.last_args("set_ocr_enabled"), [false])
        AppState.ocr_notice_dismissed_mirror = true
        RootState.invoke_set_ocr_enabled(true)
        compare(Bridge.last_args("set_ocr_enabled"), [true])
    }

    // ---- Status line ----

    function test_status_texts_data() {
        return [
            { tag: "nothing indexed", set: { }, stage: "0 PDFs indexed", line: "0 with text, 0 scanned" },
            { tag: "one PDF, tips off", set: { indexed_file_count: 1, text_file_count: 1, show_tips_mirror: false },
              stage: "1 PDF indexed", line: "1 with text, 0 scanned" },
            { tag: "skipped", set: { indexed_file_count: 962, text_file_count: 950, scanned_file_count: 12, encrypted_file_count: 1, unreadable_file_count: 1, show_tips_mirror: false },
              stage: "962 PDFs indexed", line: "950 with text, 12 scanned \u00b7 2 skipped" },
            { tag: "scan wins over reading", set: { folder_scan_running: true, pdf_reading_running: true, scan_folders_searched: 4, scan_pdfs_found: 17 },
              stage: "Digging for PDFs", line: "4 folders searched, 17 PDFs found" },
            { tag: "upgrade", set: { index_upgrade_running: true }, stage: "Upgrading the index", line: "One-time update, search keeps working" },
            { tag: "reading", set: { pdf_reading_running: true, pdf_reading_done: 12, pdf_reading_total: 80 }, stage: "Reading text", line: "12 of 80 PDFs" },
            { tag: "OCR", set: { ocr_waiting_pages: 3, ocr_done_pages: 7, scanned_page_total: 10 }, stage: "Reading scanned pages", line: "7 of 10 pages" },
            { tag: "download with meaning off", set: { model_download_running: true, layout_pending_pages: 1 },
              stage: "Finding figures", line: "1 page left" },
            { tag: "download with meaning on", set: { model_download_running: true, semantic_enabled_mirror: true, model_status_text: "Downloading model\u2026 3 of 90 MB" },
              stage: "Downloading language model", line: "Downloading model\u2026 3 of 90 MB" },
            { tag: "reading for meaning", set: { semantic_enabled_mirror: true, embedding_incomplete: true, embedded_page_count: 5, indexed_page_count: 9 },
              stage: "Reading for meaning", line: "5 of 9 pages" },
            { tag: "figures need OCR on", set: { layout_pending_pages: 4, ocr_enabled_mirror: false, indexed_file_count: 2, text_file_count: 2, show_tips_mirror: false },
              stage: "2 PDFs indexed", line: "2 with text, 0 scanned" },
            // OCR switched off leaves scanned pages unread by choice: the index is done.
            { tag: "OCR off shows a tip", set: { ocr_waiting_pages: 3, ocr_enabled_mirror: false, indexed_file_count: 5 },
              stage: "5 PDFs indexed", line: "Type 3.3..5V or < 50mA to find values in a range" },
            { tag: "OCR off, tips off", set: { ocr_waiting_pages: 3, ocr_enabled_mirror: false, indexed_file_count: 5, text_file_count: 3, scanned_file_count: 2, show_tips_mirror: false },
              stage: "5 PDFs indexed", line: "3 with text, 2 scanned" },
            { tag: "storing stopped takes the tip's place", set: { indexed_file_count: 19, text_file_count: 19,
                index_problem_text: "Storing stopped: database or disk is full \u00b7 381 not stored" },
              stage: "19 PDFs indexed", line: "Storing stopped: database or disk is full \u00b7 381 not stored" },
            { tag: "other problems leave the summary", set: { indexed_file_count: 2, text_file_count: 2, unreadable_file_count: 1,
                show_tips_mirror: false, index_problem_text: "1 unreadable" },
              stage: "2 PDFs indexed", line: "2 with text, 0 scanned \u00b7 1 skipped" },
        ]
    }

    function test_status_texts(data) {
        const defaults = { indexed_file_count: 0, text_file_count: 0, scanned_file_count: 0, encrypted_file_count: 0,
            unreadable_file_count: 0, folder_scan_running: false, pdf_reading_running: false, index_upgrade_running: false,
            scan_folders_searched: 0, scan_pdfs_found: 0, pdf_reading_done: 0, pdf_reading_total: 0, ocr_waiting_pages: 0,
            ocr_done_pages: 0, scanned_page_total: 0, model_download_running: false, semantic_enabled_mirror: false,
            embedding_incomplete: false, embedded_page_count: 0, indexed_page_count: 0, layout_pending_pages: 0,
            ocr_enabled_mirror: true, show_tips_mirror: true, model_status_text: "", index_problem_text: "" }
        for (const name in defaults)
            AppState[name] = name in data.set ? data.set[name] : defaults[name]
        compare(RootState.stage_label_text, data.stage)
        compare(RootState.status_line_text, data.line)
        for (const name in defaults)
            AppState[name] = defaults[name]
    }

    function test_ocr_switched_off_is_no_pending_work() {
        AppState.indexed_file_count = 5
        AppState.ocr_waiting_pages = 3
        AppState.ocr_enabled_mirror = false
        verify(RootState.ocr_paused)
        verify(!RootState.index_busy)
        verify(RootState.index_details_available)  // the way to switch OCR back on
        AppState.ocr_enabled_mirror = true
        verify(RootState.index_busy)
        verify(RootState.ocr_running)
        AppState.ocr_waiting_pages = 0
        AppState.indexed_file_count = 0
        verify(!RootState.index_busy)
    }

    function test_fractions_never_divide_by_zero() {
        compare(RootState.ocr_fraction, 0)
        compare(RootState.pdf_reading_fraction, 0)
        compare(RootState.embedding_fraction, 0)
        compare(RootState.embedding_complete, false)
        AppState.pdf_reading_done = 12
        AppState.pdf_reading_total = 10
        compare(RootState.pdf_reading_fraction, 1)
        AppState.pdf_reading_done = 0
        AppState.pdf_reading_total = 0
    }

    function test_tips_rotate_and_wrap() {
        RootState.current_tip_index = RootState.search_tips.length - 1
        RootState.tip_fading = true
        RootState.advance_tip()
        compare(RootState.current_tip_index, 0)
        compare(RootState.tip_fading, false)
        compare(RootState.shown_tip_text, "Type 3.3..5V or < 50mA to find values in a range")
        AppState.modifier_key_label = "Cmd"
        compare(RootState.tip_row(3).text, "Press Cmd+F to search only the open PDF")
        AppState.modifier_key_label = "Ctrl"
        RootState.mascot_event_active = false
        RootState.current_tip_index = 5
        RootState.run_shown_tip_action()
        compare(RootState.mascot_event_active, false, "a tip without an action does nothing")
        RootState.current_tip_index = 0
        RootState.run_shown_tip_action()
        compare(Bridge.last_args("insert_query_example"), ["range"])
        compare(RootState.mascot_event, 10)
        RootState.mascot_event_active = false
    }

    Component {
        id: pane_view_component

        FakePaneView {}
    }

    function test_contents_tip_opens_the_active_panes_contents_data() {
        return [
            { tag: "contents", page: true, contents: true, opened: true },
            { tag: "no contents entries", page: true, contents: false, opened: false },
            { tag: "no page", page: false, contents: false, opened: false },
        ]
    }

    function test_contents_tip_opens_the_active_panes_contents(data) {
        const view = createTemporaryObject(pane_view_component, test,
                                           { has_image: data.page, toc_available: data.contents, toc_open: false })
        RootState.active_pane_view = view
        RootState.current_tip_index = RootState.search_tips.findIndex(row => row.key === "toc")
        verify(RootState.current_tip_index >= 0)
        RootState.mascot_event_active = false
        RootState.run_shown_tip_action()
        compare(view.toc_open, data.opened)
        compare(RootState.mascot_event_active, true, "the mole reacts either way")
        RootState.mascot_event_active = false
        RootState.current_tip_index = 0
    }

    function test_column_width_keeps_both_sides_at_340() {
        RootState.window_width = 1600
        RootState.window_height = 1000
        RootState.reset_split()
        fuzzyCompare(RootState.results_width_ratio, 1 - ((1000 - 144) / 1.4142 + 49) / 1600, 1e-9)
        fuzzyCompare(RootState.results_column_target_width, 945.7, 0.5)
        RootState.window_width = 860
        RootState.window_height = 1400
        compare(RootState.results_column_target_width, 340, "the results keep 340")
        RootState.window_height = 200
        compare(RootState.results_column_target_width, 860 - 340, "the viewer keeps 340")
        AppState.preview_visible_mirror = false
        compare(RootState.results_column_target_width, 860)
        AppState.preview_visible_mirror = true
        AppState.results_collapsed = true
        compare(RootState.results_column_target_width, 0)
        RootState.window_width = 1240
        RootState.window_height = 800
    }
}
