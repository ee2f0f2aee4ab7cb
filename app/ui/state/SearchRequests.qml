pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Controller

// What the search field asks for: the search delay, the user's edits, the option chips, the refine
// panel and the controller's calls that put text into the field. Components reach it as
// `SearchRequests.x`. Reads only RootState; the mascot follows its two signals.
Item {
    id: root

    property bool search_debounce_running: false
    property bool refine_panel_open: false
    readonly property bool refine_filters_active: AppState.refine_modified_choice !== 0
        || AppState.refine_created_choice !== 0 || AppState.refine_pages_choice !== 0
        || AppState.refine_size_choice !== 0 || AppState.refine_author !== ""
        || AppState.refine_sort_choice !== 0
    readonly property bool refine_highlighted: refine_panel_open || refine_filters_active || AppState.scope_kind !== 0
    property real completion_width: 0
    property real completion_min_width: 0
    readonly property bool completion_visible: AppState.completion_suffix !== ""
        && RootState.search_field_focused
        && RootState.search_field_text === AppState.completion_prefix
        && RootState.search_field_cursor === AppState.completion_prefix_length
        && RootState.search_field_anchor === AppState.completion_prefix_length
        && RootState.search_input_width - 4 >= completion_width

    // The user edited the query (typing, a taken completion); a search went off.
    signal query_typed()
    signal search_triggered()

    // Calls the controller makes into the window.
    Connections {
        target: Bridge
        function onApply_search_scope(text) { root.apply_search_scope(text) }
        function onSet_search_field_text(text, selection_start, selection_end, run) {
            root.set_search_field_text(text, selection_start, selection_end, run)
        }
    }

    Timer {
        id: search_debounce_timer
        objectName: "search_debounce_timer"
        interval: 220
        running: root.search_debounce_running
        onTriggered: {
            root.search_debounce_running = false
            root.invoke_trigger_search()
        }
    }

    function invoke_query_edited(text) {
        search_debounce_running = false
        AppState.query_text = text
        Bridge.edit_query(text)
        invoke_trigger_search()
        Bridge.remember_recent_search()
        RootState.search_field_focus_requested(false)
    }

    function invoke_apply_refine_filters() {
        AppState.refine_modified_choice = 0
        AppState.refine_created_choice = 0
        AppState.refine_pages_choice = 0
        AppState.refine_size_choice = 0
        AppState.refine_sort_choice = 0
        AppState.refine_author = ""
        Bridge.apply_refine_filters()
    }

    // What every user edit of the search field does; programmatic edits never come here.
    function invoke_clear_query(text) {
        AppState.query_text = text
        Bridge.edit_query(text)
        query_typed()
        if (text === "") {
            search_debounce_running = false
            Bridge.clear_search()
        } else {
            search_debounce_running = true
            search_debounce_timer.restart()
        }
    }

    function invoke_submit_query(step) {
        if (RootState.search_field_text === "")
            return
        if (search_debounce_running) {
            search_debounce_running = false
            invoke_trigger_search()
            Bridge.remember_recent_search()
        } else {
            Bridge.submit_query(step)
        }
    }

    function invoke_trigger_search() {
        AppState.current_tab = 0
        search_triggered()
        Bridge.trigger_search()
    }

    // The option chips write their mirror first, so the controller's handler sees the new state.
    function set_match_filename(on) {
        AppState.match_filename_mirror = on
        Bridge.set_match_filename(on)
    }

    function set_case_sensitive(on) {
        AppState.case_sensitive_mirror = on
        Bridge.set_case_sensitive(on)
    }

    function set_exact_words(on) {
        AppState.exact_words_mirror = on
        Bridge.set_exact_words(on)
    }

    function toggle_refine_panel() {
        refine_panel_open = !refine_panel_open
    }

    function set_refine_panel_open(on) {
        refine_panel_open = on
    }

    // The query was emptied or sent by other means: no search waits for the delay any more.
    function stop_search_delay() {
        search_debounce_running = false
    }

    // ---- Entry points for the controller ----
    function apply_search_scope(text) {
        AppState.results_collapsed = false
        Bridge.search_everywhere()
        search_debounce_running = false
        AppState.query_text = text
        RootState.search_field_text_requested(text, text.length, text.length)
        Bridge.edit_query(text)
        Bridge.trigger_search()
        Bridge.remember_recent_search()
    }

    // Never arms the 220 ms delay: it searches only when `run` says so.
    function set_search_field_text(text, selection_start, selection_end, run) {
        AppState.results_collapsed = false
        AppState.query_text = text
        RootState.search_field_text_requested(text, clamp_offset(selection_start, text), clamp_offset(selection_end, text))
        Bridge.edit_query(text)
        search_debounce_running = false
        if (text === "") {
            Bridge.clear_search()
        } else if (run) {
            Bridge.trigger_search()
            Bridge.remember_recent_search()
        }
    }

    // An offset inside a surrogate pair moves forward to the next character boundary.
    function clamp_offset(offset, text) {
        if (offset < 1)
            return 0
        if (offset >= text.length)
            return text.length
        const code = text.charCodeAt(offset)
        return code >= 0xdc00 && code <= 0xdfff ? offset + 1 : offset
    }
}
