pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Controller

// Window-only state of the main window that its parts share: bindings the controller never reads,
// the split of results and viewer, the panes' request counters, the focus hand-over, the window
// functions and the deferred change reactions. Components reach it as `RootState.x`; `AppWindow`
// feeds it the window size and visibility. The dock's status (DockStatus), the tips (Tips), the
// mascot (MascotState), the search field's requests (SearchRequests) and the keys (KeyRouting)
// have singletons of their own, each over this one: it reads none of them.
Item {
    id: root

    // ---- Fed by AppWindow ----
    property real window_width: 1240
    property real window_height: 800
    // The native window is on screen (not hidden, not minimised); timers that only animate stop
    // while it is not.
    property bool window_visible: true
    // The item that last held the keys while the window was on screen (AppWindow reports it).
    property Item last_focus_item: null
    // The viewer's parts the first frame leaves out have loaded: its panes make their page views.
    property bool viewer_parts_loaded: false

    // ---- Focus hand-over to the search field (handled by SearchField) ----
    signal search_field_focus_requested(bool select_all)
    signal search_field_blur_requested()
    // Puts text into the search field without it counting as a user edit, then focuses it (unless
    // an overlay holds the keys) and selects [selection_start, selection_end) (UTF-16 offsets).
    signal search_field_text_requested(string text, int selection_start, int selection_end)
    // The search field reports its own text and cursor here so that the key handlers and the
    // completion rule can read them.
    property string search_field_text: ""
    property bool search_field_focused: false
    property int search_field_cursor: 0
    property int search_field_anchor: 0
    property real search_input_width: 0

    // ---- Window and shell ----
    property bool toast_visible: false
    readonly property string theme_toggle_label: AppState.theme_choice === 0 ? "Theme: auto"
        : AppState.theme_choice === 1 ? "Theme: light" : "Theme: dark"
    readonly property real top_block_width: results_column_width
    readonly property real dock_row_width: results_column_width
    property real dock_left_padding: AppState.show_mascot_mirror ? 94 : 16
    Behavior on dock_left_padding { NumberAnimation { duration: 300 } }
    readonly property real search_row_width: results_column_width - 32
    readonly property real search_row_layout_width: results_column_width - 32
    readonly property color palette_snapshot: system_palette.window

    SystemPalette { id: system_palette }

    // ---- Viewer stage and panes ----
    // The pane state the shortcuts act on (tests may stand a plain record in for it).
    property var active_pane_view: AppState.compare_open && AppState.active_pane === 1
        ? AppState.pane_view_compare : AppState.pane_view_main
    readonly property int active_pane_index: AppState.compare_open && AppState.active_pane === 1 ? 1 : 0
    readonly property bool active_page_shown: !!active_pane_view && active_pane_view.has_image
    readonly property int active_match_count: active_pane_view && active_pane_view.highlight_boxes
        ? active_pane_view.highlight_boxes.length : 0
    property bool area_select_active: false
    property bool pointer_over_page: false
    property int hit_step: 1
    property int hit_step_request_main: 0
    property int hit_step_request_compare: 0
    property int reveal_request_main: 0
    property int reveal_request_compare: 0
    property int pane_command: 0
    property int pane_command_request_main: 0
    property int pane_command_request_compare: 0
    property bool results_collapsed_saved: false
    readonly property bool results_column_hidden: AppState.preview_visible_mirror && AppState.results_collapsed
    // Until the first drag of the splitter this follows the window so that a whole portrait page
    // fits the viewer at the window's height; the first drag replaces the binding by a plain value.
    property real results_width_ratio: default_split_ratio()
    property real split_grab_x: 0
    readonly property real results_column_target_width: column_width_for(window_width, results_width_ratio)
    // Follows the target over 320 ms; a drag of the splitter sets it without animation.
    property bool splitter_dragging: false
    property real results_column_width: results_column_target_width
    Behavior on results_column_width {
        enabled: !root.splitter_dragging
        NumberAnimation { id: column_slide; duration: 320; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1] }
    }

    // While it runs the column's controls move under a resting pointer (tests wait for its end).
    readonly property bool results_column_sliding: column_slide.running

    function column_width_for(w, ratio) {
        if (results_column_hidden)
            return 0
        if (!AppState.preview_visible_mirror)
            return w
        const upper = w - 340
        const wanted = ratio * w
        const inner = isNaN(upper) ? wanted : Math.min(wanted, upper)
        return Math.max(340, inner)
    }

    function default_split_ratio() {
        return 1 - ((window_height - 144) / 1.4142 + 49) / Math.max(window_width, 1)
    }

    // A double click on the splitter gives the split back to the window size.
    function reset_split() {
        results_width_ratio = Qt.binding(default_split_ratio)
    }

    // The splitter's drag: keeps the grab point under the pointer and each side at least 340 px.
    function drag_split_to(boundary_x) {
        const w = Math.max(window_width, 1)
        const lower = 340 / w
        const upper = 1 - 340 / w
        results_width_ratio = Math.max(lower, Math.min(boundary_x / w, upper))
    }

    // ---- Settings panel and dialogs ----
    property int settings_focus_request: 0
    property int settings_section: 0
    property bool ocr_prompt_visible: false
    readonly property bool modal_overlay_open: AppState.onboarding_visible || AppState.settings_open
        || ocr_prompt_visible || AppState.delete_index_dialog_visible || AppState.skipped_dialog_visible
        || AppState.notice_visible || AppState.copy_chooser_visible

    // ---- Arithmetic the parts share ----
    function modulo(n, m) {
        const r = n % m
        return r < 0 ? r + m : r
    }

    // ---- Request counters ----
    readonly property int counter_max: 2147483647

    // Request counters rise by one and wrap to 1, never to 0: a pane acts on every value >= 1.
    function next_request(value) {
        return value >= counter_max || value < 0 ? 1 : value + 1
    }

    function saturating_add(value) {
        return value >= counter_max ? counter_max : value + 1
    }

    // ---- Deferred, value-compared change reactions ----
    // A change only marks its reaction; after the current event the watched value is read again
    // and the reaction runs only when it differs from the value it last saw, so several writes
    // within one event give one reaction and a write of the same value gives none.
    property var reactions: ({})
    property var marked: []
    property bool reactions_installed: false

    function watch(name, read, react) {
        reactions[name] = { read: read, react: react, last: read() }
    }

    function mark(name) {
        if (!reactions_installed)
            return
        if (marked.indexOf(name) < 0)
            marked.push(name)
        Qt.callLater(run_marked)
    }

    function run_marked() {
        for (let pass = 0; pass < 16 && marked.length > 0; ++pass) {
            const names = marked
            marked = []
            for (const name of names) {
                const reaction = reactions[name]
                const value = reaction.read()
                if (value === reaction.last)
                    continue
                reaction.last = value
                reaction.react(value)
            }
        }
        if (marked.length > 0) {
            console.warn("change reactions did not settle:", marked.join(", "))
            marked = []
        }
    }

    Component.onCompleted: {
        watch("compare_open", () => AppState.compare_open, on => {
            if (on) {
                results_collapsed_saved = AppState.results_collapsed
                AppState.results_collapsed = true
            } else {
                AppState.results_collapsed = results_collapsed_saved
            }
        })
        watch("notice_visible", () => AppState.notice_visible, () => restore_search_focus())
        watch("dark_theme_active", () => AppState.dark_theme_active, on => Theme.dark = on)
        watch("toast_serial", () => AppState.toast_serial, () => {
            toast_visible = AppState.toast_text !== ""
            toast_restarted()
        })
        watch("palette_snapshot", () => palette_snapshot.toString(), () => Bridge.read_fixed_value())
        watch("query_text", () => AppState.query_text, text => {
            if (search_field_text !== text)
                search_field_text_synced(text)
            if (text !== "")
                AppState.current_tab = 0
        })
        watch("delete_index_dialog_visible", () => AppState.delete_index_dialog_visible, () => restore_search_focus())
        watch("copy_chooser_visible", () => AppState.copy_chooser_visible, () => restore_search_focus())
        watch("ocr_prompt_visible", () => ocr_prompt_visible, () => restore_search_focus())
        watch("settings_open", () => AppState.settings_open, () => restore_search_focus())
        watch("skipped_dialog_visible", () => AppState.skipped_dialog_visible, () => restore_search_focus())
        watch("onboarding_visible", () => AppState.onboarding_visible, () => restore_search_focus())
        watch("results_column_hidden", () => results_column_hidden, hidden => {
            if (!hidden)
                search_field_focus_requested(false)
        })
        Theme.dark = AppState.dark_theme_active
        reactions_installed = true
        // The field takes the keys at start; an overlay already open (the first-run flow, a
        // notice) keeps them instead.
        Qt.callLater(restore_search_focus)
    }

    // The toast bubble restarts its showing time on every new toast, also one with the same text.
    signal toast_restarted()
    // The field follows `query_text` when it was written elsewhere (not by typing).
    signal search_field_text_synced(string text)

    onPalette_snapshotChanged: mark("palette_snapshot")
    onOcr_prompt_visibleChanged: mark("ocr_prompt_visible")
    onResults_column_hiddenChanged: mark("results_column_hidden")
    // The window opening (from the tray, restored) gives the keys to the field, unless an
    // overlay holds them. Not a value-compared reaction: a hide and a show within one event
    // still open the window.
    onWindow_visibleChanged: {
        if (window_visible && AppState.window_shown)
            Qt.callLater(return_focus_after_show)
    }

    Connections {
        target: AppState
        function onCompare_open_changed() { root.mark("compare_open") }
        function onNotice_visible_changed() { root.mark("notice_visible") }
        function onDark_theme_active_changed() { root.mark("dark_theme_active") }
        function onToast_serial_changed() { root.mark("toast_serial") }
        function onQuery_text_changed() { root.mark("query_text") }
        function onDelete_index_dialog_visible_changed() { root.mark("delete_index_dialog_visible") }
        function onCopy_chooser_visible_changed() { root.mark("copy_chooser_visible") }
        function onSettings_open_changed() { root.mark("settings_open") }
        function onSkipped_dialog_visible_changed() { root.mark("skipped_dialog_visible") }
        function onOnboarding_visible_changed() { root.mark("onboarding_visible") }
        function onWindow_shown_changed() {
            if (AppState.window_shown && root.window_visible)
                Qt.callLater(root.return_focus_after_show)
        }
    }

    // ---- Window functions ----
    function pane_has_page() {
        return active_page_shown
    }

    function invoke_search_in_open_pdf() {
        if (pane_has_page())
            Bridge.search_in_open_pdf()
        AppState.results_collapsed = false
        search_field_focus_requested(true)
    }

    function invoke_set_ocr_enabled(on) {
        if (on && !AppState.ocr_notice_dismissed_mirror)
            ocr_prompt_visible = true
        else
            Bridge.set_ocr_enabled(on)
    }

    // The tip that teaches area selection switches it on where a page is shown.
    function start_area_select() {
        if (pane_has_page())
            area_select_active = true
    }

    function request_pane_zoom(command) {
        if (!pane_has_page())
            return
        pane_command = command
        if (active_pane_index === 1)
            pane_command_request_compare = next_request(pane_command_request_compare)
        else
            pane_command_request_main = next_request(pane_command_request_main)
    }

    function restore_search_focus() {
        if (AppState.onboarding_visible || ocr_prompt_visible || AppState.delete_index_dialog_visible
                || AppState.skipped_dialog_visible || AppState.notice_visible || AppState.copy_chooser_visible) {
            search_field_blur_requested()
        } else if (AppState.settings_open) {
            search_field_blur_requested()
            settings_focus_request = next_request(settings_focus_request)
        } else if (!results_column_hidden) {
            // The field takes the keys only where it can be seen: beside the maximised viewer
            // they stay with the page.
            search_field_focus_requested(false)
        }
    }

    // Shown again (from the tray, restored): the keys go back where they were. Only when that
    // item is gone, hidden, behind an overlay or in the folded-away results column does the
    // rule above choose.
    function return_focus_after_show() {
        const item = last_focus_item
        if (item && item.visible && item.enabled && !in_hidden_results_column(item))
            item.forceActiveFocus()
        else
            restore_search_focus()
    }

    function in_hidden_results_column(item) {
        if (!results_column_hidden)
            return false
        for (let up = item; up; up = up.parent) {
            if (up.objectName === "results_column")
                return true
        }
        return false
    }

    function request_pane_page_entry() {
        if (!pane_has_page())
            return
        AppState.preview_visible_mirror = true
        if (active_pane_index === 1)
            reveal_request_compare = next_request(reveal_request_compare)
        else
            reveal_request_main = next_request(reveal_request_main)
    }

    function focus_search_field() {
        AppState.results_collapsed = false
        search_field_focus_requested(true)
    }

    function request_pane_match_step(step) {
        if (active_match_count < 1)
            return
        hit_step = step
        if (active_pane_index === 1)
            hit_step_request_compare = next_request(hit_step_request_compare)
        else
            hit_step_request_main = next_request(hit_step_request_main)
    }
}
