pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The request counters, the change reactions, the OCR consent and the split, against the
// recording bridge.
ShellTestCase {
    id: test

    name: "RootState"

    function test_request_counters_wrap_to_one() {
        compare(RootState.next_request(0), 1)
        compare(RootState.next_request(41), 42)
        compare(RootState.next_request(2147483647), 1)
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
