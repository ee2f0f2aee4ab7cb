pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// Window-only state of the main window: bindings the controller never reads, request counters,
// the root timers, the window functions, the change reactions and the mascot machine. Components
// reach it as `RootState.x`; `AppWindow` feeds it the window size and visibility.
Item {
    id: root

    // ---- Fed by AppWindow ----
    property real window_width: 1240
    property real window_height: 800
    // The native window is on screen (not hidden, not minimised); timers that only animate stop
    // while it is not.
    property bool window_visible: true

    // ---- Focus hand-over to the search field (handled by SearchField) ----
    signal search_field_focus_requested(bool select_all)
    signal search_field_blur_requested()
    // Puts text into the search field without it counting as a user edit, then focuses it and
    // selects [selection_start, selection_end) (UTF-16 offsets).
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
        NumberAnimation { duration: 320; easing.type: Easing.BezierSpline; easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1] }
    }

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

    // ---- Search ----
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
        && search_field_focused
        && search_field_text === AppState.completion_prefix
        && search_field_cursor === AppState.completion_prefix_length
        && search_field_anchor === AppState.completion_prefix_length
        && search_input_width - 4 >= completion_width

    // ---- Index status, progress details and tips ----
    readonly property bool scan_or_upgrade_running: AppState.folder_scan_running || AppState.index_upgrade_running
    readonly property bool indexing_active: scan_or_upgrade_running || AppState.pdf_reading_running
    // Scanned pages left unread because OCR is switched off are the user's choice, not work
    // still to do: with nothing else going on the index is done.
    readonly property bool index_busy: indexing_active
        || (AppState.ocr_waiting_pages > 0 && AppState.ocr_enabled_mirror)
        || (AppState.semantic_enabled_mirror && (AppState.embedding_incomplete || AppState.model_download_running))
    // Search by meaning is on but its model could not be fetched and none is there to use: not
    // work in progress, yet the dock says so and its details offer the retry.
    readonly property bool meaning_unavailable: AppState.semantic_enabled_mirror && AppState.model_download_failed
        && !AppState.model_download_running && !AppState.meaning_model_ready
    readonly property bool ocr_paused: !scan_or_upgrade_running && !AppState.pdf_reading_running
        && AppState.ocr_waiting_pages > 0 && !AppState.ocr_enabled_mirror
    // The progress details stay at hand while OCR is off with pages waiting (their scanned-pages
    // row is where it is switched back on) and while the meaning model is missing (their meaning
    // row offers the retry), also when nothing else runs.
    readonly property bool index_details_available: index_busy || ocr_paused || meaning_unavailable
    readonly property bool ocr_running: !scan_or_upgrade_running && !AppState.pdf_reading_running
        && AppState.ocr_waiting_pages > 0 && AppState.ocr_enabled_mirror
    readonly property real ocr_fraction: share(AppState.ocr_done_pages, AppState.scanned_page_total)
    readonly property bool text_stages_done: !scan_or_upgrade_running && AppState.ocr_waiting_pages === 0
        && (AppState.indexed_file_count > 0 || !AppState.pdf_reading_running)
    readonly property bool large_reading_batch: AppState.pdf_reading_running && AppState.pdf_reading_total >= 11
    readonly property real pdf_reading_fraction: share(AppState.pdf_reading_done, AppState.pdf_reading_total)
    readonly property real embedding_fraction: share(AppState.embedded_page_count, AppState.indexed_page_count)
    readonly property bool embedding_complete: AppState.indexed_page_count > 0 && !scan_or_upgrade_running
        && !AppState.model_download_running && !AppState.embedding_incomplete
        && AppState.embedded_page_count >= AppState.indexed_page_count
    readonly property real index_progress_value: AppState.folder_scan_running ? -1
        : AppState.index_upgrade_running ? -1
        : AppState.pdf_reading_running ? pdf_reading_fraction
        : ocr_running ? ocr_fraction
        : AppState.model_download_running ? AppState.model_download_fraction
        : AppState.embedding_incomplete ? embedding_fraction : ocr_fraction

    property bool progress_details_open: false
    property bool progress_details_auto_opened: false
    property bool progress_details_dismissed: false
    property bool progress_details_auto_latch: false
    readonly property string progress_details_toggle_text: progress_details_open
        ? "Hide index progress details" : "Show index progress details"

    // The tips table; row 4 names the shortcut modifier, so the table follows its label.
    readonly property var search_tips: [
        { key: "range", text: "Type 3.3..5V or < 50mA to find values in a range" },
        { key: "phrase", text: "Put words in quotes to find an exact phrase" },
        { key: "exclude", text: "Put a minus before a word to leave it out: -automotive" },
        { key: "scope", text: "Press " + AppState.modifier_key_label + "+F to search only the open PDF" },
        { key: "refine", text: "The filter button builds value ranges and scopes for you" },
        { key: "none", text: "10uF also finds 10 µF, and 4.7kohm finds 4.7 kΩ" },
        { key: "none", text: "Drag across a page to select an area, then copy its text, a table or an image" },
        { key: "area", text: "Zoomed in? Drag from text to select, from blank space to pan; Shift+drag always selects, Ctrl+drag always pans" },
        { key: "pin", text: "Press P to pin a page, like a pinout, and compare side by side" },
        { key: "toc", text: "Click the page title to jump through a manual's contents" },
        { key: "none", text: "Right-click a result or a page for more actions" },
        { key: "none", text: "Search by meaning also finds pages that say the same thing in other words" },
        { key: "none", text: "Add graph, table or figure to find them by what they show: temperature graph" },
        { key: "none", text: "Try X vs Y or effect of X on Y to find pages that relate the two" },
        { key: "none", text: "The chips under the search show how it was read; remove one to search without it" },
        { key: "settings", text: "Reading research papers? Pick Research articles in Settings to rank whole papers" },
        { key: "none", text: "Turn on Exact to search the words as typed and in that order, with no meaning or close spellings" }
    ]
    property int current_tip_index: 0
    property bool tip_fading: false
    readonly property var shown_tip: tip_row(current_tip_index)
    readonly property string shown_tip_text: shown_tip.text
    // The controller starts the problem line so while the index refuses what is read.
    readonly property bool storing_stopped: AppState.index_problem_text.startsWith("Storing stopped: ")
    readonly property bool status_shows_tip: AppState.show_tips_mirror && (!index_busy || ocr_paused)
        && AppState.indexed_file_count > 0 && !meaning_unavailable && !storing_stopped
    // The pointer rests on the dock or on the tip line: the tip stays.
    property bool tip_hover_paused: false

    function tip_row(index) {
        const tips = search_tips
        if (!tips || index < 0 || index >= tips.length)
            return { key: "", text: "" }
        return tips[index]
    }

    // The stage label and the status line describe the same stage; the tip replaces only the line.
    readonly property string stage_label_text: AppState.index_upgrade_running ? "Upgrading the index"
        : AppState.folder_scan_running ? "Digging for PDFs"
        : AppState.pdf_reading_running ? "Reading text"
        : ocr_running ? "Reading scanned pages"
        : AppState.model_download_running && AppState.semantic_enabled_mirror ? "Downloading language model"
        : AppState.semantic_enabled_mirror && AppState.embedding_incomplete ? "Reading for meaning"
        : AppState.layout_pending_pages > 0 && AppState.ocr_enabled_mirror ? "Finding figures"
        : AppState.indexed_file_count + (Math.abs(AppState.indexed_file_count - 1) < 0.000001 ? " PDF indexed" : " PDFs indexed")
    readonly property string status_line_text: status_shows_tip ? shown_tip_text
        : AppState.index_upgrade_running ? "One-time update, search keeps working"
        : AppState.folder_scan_running ? AppState.scan_folders_searched + " folders searched, " + AppState.scan_pdfs_found + " PDFs found"
        : AppState.pdf_reading_running ? AppState.pdf_reading_done + " of " + AppState.pdf_reading_total + " PDFs"
        : ocr_running ? AppState.ocr_done_pages + " of " + AppState.scanned_page_total + " pages"
        : AppState.model_download_running && AppState.semantic_enabled_mirror ? AppState.model_status_text
        : AppState.semantic_enabled_mirror && AppState.embedding_incomplete ? AppState.embedded_page_count + " of " + AppState.indexed_page_count + " pages"
        : AppState.layout_pending_pages > 0 && AppState.ocr_enabled_mirror ? AppState.layout_pending_pages + (AppState.layout_pending_pages === 1 ? " page left" : " pages left")
        : storing_stopped ? AppState.index_problem_text
        : meaning_unavailable ? "The meaning model is not available"
        : summary_text()

    function summary_text() {
        const skipped = AppState.encrypted_file_count + AppState.unreadable_file_count
        let text = AppState.text_file_count + " with text, " + AppState.scanned_file_count + " scanned"
        if (skipped > 0)
            text += " \u00b7 " + skipped + " skipped"
        return text
    }

    function share(done, total) {
        if (total < 1)
            return 0
        return Math.min(1, done / total)
    }

    // ---- Settings panel and dialogs ----
    property int settings_focus_request: 0
    property int settings_section: 0
    property bool ocr_prompt_visible: false
    readonly property bool modal_overlay_open: AppState.onboarding_visible || AppState.settings_open
        || ocr_prompt_visible || AppState.delete_index_dialog_visible || AppState.skipped_dialog_visible
        || AppState.notice_visible || AppState.copy_chooser_visible

    // ---- Mascot ----
    readonly property bool mascot_wanted: AppState.show_mascot_mirror
    property bool mascot_shown: AppState.show_mascot_mirror
    property int mascot_clock: 0
    property int mascot_event: 0
    property bool mascot_event_active: false
    property int mascot_event_frame: 0
    property int mascot_event_frames_left: 0
    property int mascot_idle_frames: 0
    property int mascot_typing_frames: 0
    readonly property int mascot_index_pose: AppState.folder_scan_running ? 5
        : AppState.index_upgrade_running ? 5
        : AppState.pdf_reading_running ? 6
        : ocr_running ? 7 : 0
    readonly property bool mascot_watching: pointer_over_page
        && ((!!AppState.pane_view_main && AppState.pane_view_main.has_image)
            || (!!AppState.pane_view_compare && AppState.pane_view_compare.has_image))
        && AppState.preview_visible_mirror
    readonly property int mascot_pose: mascot_event_active ? mascot_event
        : mascot_typing_frames > 0 ? 1
        : mascot_watching ? 14
        : mascot_index_pose !== 0 ? mascot_index_pose
        : mascot_idle_frames >= 231 ? 8 : 0
    readonly property bool mascot_dig_alternate: mascot_pose === 5 && modulo(mascot_clock, 96) >= 48
    readonly property int mascot_sprite_row: mascot_row_of(mascot_pose)
    readonly property bool mascot_play_once: mascot_event_active && mascot_pose !== 2
    readonly property int mascot_frame: mascot_play_once
        ? Math.min(mascot_event_frame, mascot_frames_in_row(mascot_sprite_row) - 1)
        : modulo(mascot_clock, mascot_frames_in_row(mascot_sprite_row))
    readonly property real mascot_sway: mascot_pose !== 5 ? 0
        : (modulo(mascot_clock, 96) < 48 ? 0.2 * modulo(mascot_clock, 96) : 0.2 * (96 - modulo(mascot_clock, 96)))
    // The dock's index decoration animates only while index work moves on a visible window.
    readonly property bool decoration_running: AppState.window_shown && window_visible && index_busy && !ocr_paused
    // The frame timer runs only while the mascot is on a visible window.
    readonly property bool mascot_animating: mascot_shown && AppState.window_shown && window_visible

    function modulo(n, m) {
        const r = n % m
        return r < 0 ? r + m : r
    }

    function mascot_row_of(pose) {
        if (pose === 5)
            return mascot_dig_alternate ? 6 : 5
        if (pose <= 4)
            return pose
        if (pose >= 6 && pose <= 13)
            return pose + 1
        return 15
    }

    function mascot_frames_in_row(row) {
        const frames = Theme.mascotFrames
        return row >= 0 && row < frames.length ? frames[row] : 16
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
        watch("large_reading_batch", () => large_reading_batch, on => {
            if (on && !progress_details_dismissed && !progress_details_auto_latch) {
                progress_details_auto_latch = true
                progress_details_open = true
                progress_details_auto_opened = true
            }
        })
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
        watch("mascot_wanted", () => mascot_wanted, on => {
            if (AppState.show_mascot_mirror) {
                mascot_shown = true
                play_mascot_event(13, 20)
            } else {
                play_mascot_event(12, 16)
            }
        })
        watch("mascot_watching", () => mascot_watching, () => mascot_idle_frames = 0)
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
        watch("index_busy", () => index_busy, busy => {
            if (!busy)
                progress_details_auto_latch = false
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

    onLarge_reading_batchChanged: mark("large_reading_batch")
    onMascot_wantedChanged: mark("mascot_wanted")
    onMascot_watchingChanged: mark("mascot_watching")
    onPalette_snapshotChanged: mark("palette_snapshot")
    onIndex_busyChanged: mark("index_busy")
    onOcr_prompt_visibleChanged: mark("ocr_prompt_visible")
    onResults_column_hiddenChanged: mark("results_column_hidden")
    // The window opening (from the tray, restored) gives the keys to the field, unless an
    // overlay holds them. Not a value-compared reaction: a hide and a show within one event
    // still open the window.
    onWindow_visibleChanged: {
        if (window_visible && AppState.window_shown)
            Qt.callLater(restore_search_focus)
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
                Qt.callLater(root.restore_search_focus)
        }
    }

    // Calls the controller makes into the window.
    Connections {
        target: Bridge
        function onApply_search_scope(text) { root.apply_search_scope(text) }
        function onSet_search_field_text(text, selection_start, selection_end, run) {
            root.set_search_field_text(text, selection_start, selection_end, run)
        }
    }

    // ---- Timers ----
    Timer {
        id: progress_details_close_timer
        interval: 5000
        repeat: true
        running: root.progress_details_open && root.progress_details_auto_opened && !root.indexing_active
        onTriggered: {
            root.progress_details_open = false
            root.progress_details_auto_opened = false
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

    Timer {
        id: tip_rotation_timer
        interval: 12000
        repeat: true
        running: AppState.window_shown && root.window_visible && root.status_shows_tip && !root.tip_hover_paused
        onTriggered: root.tip_fading = true
    }

    Timer {
        id: tip_fade_timer
        interval: 180
        repeat: true
        running: root.tip_fading
        onTriggered: root.advance_tip()
    }

    Timer {
        id: mascot_frame_timer
        interval: 110
        repeat: true
        running: root.mascot_animating
        onTriggered: root.mascot_step()
    }

    // Tests drive the timers by hand through these.
    readonly property bool mascot_timer_running: mascot_frame_timer.running
    readonly property bool tip_rotation_running: tip_rotation_timer.running

    function advance_tip() {
        const count = search_tips ? search_tips.length : 0
        current_tip_index = count > 0 ? modulo(current_tip_index + 1, count) : 0
        tip_fading = false
    }

    // "Next tip": fade to the next tip now and count a full 12 s from here.
    function next_tip() {
        tip_fading = true
        tip_rotation_timer.restart()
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

    function invoke_query_edited(text) {
        search_debounce_running = false
        AppState.query_text = text
        Bridge.edit_query(text)
        invoke_trigger_search()
        Bridge.remember_recent_search()
        search_field_focus_requested(false)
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
        if (mascot_event_active && mascot_event >= 2 && mascot_event <= 4)
            mascot_event_active = false
        mascot_typing_frames = 10
        mascot_idle_frames = 0
        if (text === "") {
            search_debounce_running = false
            Bridge.clear_search()
        } else {
            search_debounce_running = true
            search_debounce_timer.restart()
        }
    }

    function restore_search_focus() {
        if (AppState.onboarding_visible || ocr_prompt_visible || AppState.delete_index_dialog_visible
                || AppState.skipped_dialog_visible || AppState.notice_visible || AppState.copy_chooser_visible) {
            search_field_blur_requested()
        } else if (AppState.settings_open) {
            search_field_blur_requested()
            settings_focus_request = next_request(settings_focus_request)
        } else {
            search_field_focus_requested(false)
        }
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

    function invoke_submit_query(step) {
        if (search_field_text === "")
            return
        if (search_debounce_running) {
            search_debounce_running = false
            invoke_trigger_search()
            Bridge.remember_recent_search()
        } else {
            Bridge.submit_query(step)
        }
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

    function invoke_trigger_search() {
        AppState.current_tab = 0
        play_mascot_event(2, 7)
        Bridge.trigger_search()
    }

    function toggle_progress_details() {
        progress_details_open = !progress_details_open
        progress_details_dismissed = !progress_details_open
        progress_details_auto_opened = false
        mascot_idle_frames = 0
    }

    function close_progress_details() {
        progress_details_open = false
        progress_details_dismissed = true
        progress_details_auto_opened = false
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

    // ---- Entry points for the controller ----
    function apply_search_scope(text) {
        AppState.results_collapsed = false
        Bridge.search_everywhere()
        search_debounce_running = false
        AppState.query_text = text
        search_field_text_requested(text, text.length, text.length)
        Bridge.edit_query(text)
        Bridge.trigger_search()
        Bridge.remember_recent_search()
    }

    // Never arms the 220 ms delay: it searches only when `run` says so.
    function set_search_field_text(text, selection_start, selection_end, run) {
        AppState.results_collapsed = false
        AppState.query_text = text
        search_field_text_requested(text, clamp_offset(selection_start, text), clamp_offset(selection_end, text))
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

    // ---- Tips ----
    function run_shown_tip_action() {
        const key = tip_row(current_tip_index).key
        if (key === "none")
            return
        apply_tip_action(key)
    }

    function apply_tip_action(key) {
        if (key === "range" || key === "phrase" || key === "exclude") {
            Bridge.insert_query_example(key)
        } else if (key === "scope") {
            invoke_search_in_open_pdf()
        } else if (key === "refine") {
            refine_panel_open = true
        } else if (key === "pin") {
            if (pane_has_page())
                Bridge.pin_pane_page(AppState.compare_open ? AppState.active_pane : 0)
        } else if (key === "area") {
            if (pane_has_page())
                area_select_active = true
        } else if (key === "toc") {
            // The active pane opens its contents panel.
            if (active_pane_view && active_pane_view.toc_available)
                active_pane_view.toc_open = true
        } else if (key === "settings") {
            Bridge.open_settings()
        }
        play_mascot_event(10, 5)
    }

    // ---- Mascot ----
    function play_mascot_event(pose, frames) {
        mascot_event = pose
        mascot_event_active = true
        mascot_event_frame = 0
        mascot_event_frames_left = frames
        mascot_idle_frames = 0
    }

    function mascot_step() {
        mascot_clock = saturating_add(mascot_clock)
        mascot_event_frame = saturating_add(mascot_event_frame)
        mascot_idle_frames = saturating_add(mascot_idle_frames)
        if (mascot_typing_frames > 0)
            mascot_typing_frames -= 1
        if (mascot_event_active) {
            mascot_event_frames_left -= 1
            if (mascot_event_frames_left <= 0) {
                mascot_event_active = false
                mascot_event_frame = 0
                if (mascot_event === 12)
                    mascot_shown = false
                mascot_event_finished(mascot_event)
            }
        }
    }

    function mascot_event_finished(event) {
        if (event === 2)
            play_mascot_event(AppState.has_results ? 3 : 4, 20)
    }

    readonly property bool mascot_clickable: mascot_shown
        && (!mascot_event_active || (mascot_event !== 12 && mascot_event !== 13))

    function mascot_clicked() {
        if (mascot_clickable)
            play_mascot_event(11, 14)
    }

    function mascot_hovered() {
        if (!mascot_event_active)
            play_mascot_event(9, 12)
    }

    // ---- Keys ----
    // Shortcuts go by key code and modifiers, never by the typed text, so that they work with any
    // keyboard layout.
    function primary_modifier() {
        return AppState.use_command_key ? Qt.MetaModifier : Qt.ControlModifier
    }

    // 0: plain (or Shift alone), 1: the primary modifier, -1: another modifier combination.
    function classify(modifiers) {
        const primary = primary_modifier()
        const secondary = primary === Qt.ControlModifier ? Qt.MetaModifier : Qt.ControlModifier
        if ((modifiers & primary) && !(modifiers & secondary) && !(modifiers & Qt.AltModifier))
            return 1
        if (modifiers & (Qt.AltModifier | Qt.ControlModifier | Qt.MetaModifier))
            return -1
        return 0
    }

    function is_return(key) {
        return key === Qt.Key_Return || key === Qt.Key_Enter
    }

    // Page Up/Down on the active pane; null when the pane shows no page (the key goes on).
    function page_key(step) {
        if (!pane_has_page())
            return null
        const view = active_pane_view
        if (step < 0 && view.page <= 1)
            return true
        if (step > 0 && view.page >= view.total_pages)
            return true
        Bridge.step_pane_page(active_pane_index, step)
        return true
    }

    function handle_main_window_key(event) {
        const accepted = main_window_key(event.key, event.modifiers)
        event.accepted = accepted
        return accepted
    }

    function main_window_key(key, modifiers) {
        if (modal_overlay_open)
            return false
        const kind = classify(modifiers)
        if (kind === 1) {
            switch (key) {
            case Qt.Key_K:
            case Qt.Key_L:
                focus_search_field()
                return true
            case Qt.Key_F:
                invoke_search_in_open_pdf()
                return true
            case Qt.Key_Comma:
                Bridge.open_settings()
                return true
            case Qt.Key_G:
                if (!pane_has_page())
                    return false
                request_pane_page_entry()
                return true
            case Qt.Key_0:
            case Qt.Key_1:
            case Qt.Key_Equal:
            case Qt.Key_Plus:
            case Qt.Key_Minus:
                if (!pane_has_page())
                    return false
                request_pane_zoom(zoom_code(key))
                return true
            }
            return false
        }
        if (kind < 0)
            return false
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        if (key === Qt.Key_F3 && active_match_count > 0) {
            request_pane_match_step(shift ? -1 : 1)
            return true
        }
        if (shift)
            return false
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) {
            const handled = page_key(key === Qt.Key_PageUp ? -1 : 1)
            if (handled !== null)
                return true
        }
        if (key === Qt.Key_Escape) {
            if (refine_panel_open) {
                refine_panel_open = false
                return true
            }
            if (progress_details_open) {
                close_progress_details()
                return true
            }
        }
        return false
    }

    function zoom_code(key) {
        if (key === Qt.Key_0)
            return 0
        if (key === Qt.Key_1)
            return 1
        if (key === Qt.Key_Minus)
            return 3
        return 2
    }

    // `field` is the search field's text input: the handler reads and edits its text directly.
    function handle_search_field_key(event, field) {
        const accepted = search_field_key(event.key, event.modifiers, field)
        event.accepted = accepted
        return accepted
    }

    function search_field_key(key, modifiers, field) {
        if (key === Qt.Key_Backspace && field.text === "" && AppState.scope_kind !== 0) {
            Bridge.search_everywhere()
            return true
        }
        const kind = classify(modifiers)
        if (kind === 1) {
            switch (key) {
            case Qt.Key_F:
                invoke_search_in_open_pdf()
                return true
            case Qt.Key_K:
            case Qt.Key_L:
                field.selectAll()
                return true
            case Qt.Key_G:
                if (!pane_has_page())
                    return false
                request_pane_page_entry()
                return true
            }
            return false
        }
        if (kind < 0)
            return false
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        // Shift does not keep the Right arrow from taking the completion.
        if ((key === Qt.Key_Tab || key === Qt.Key_Right) && completion_visible) {
            field.text = AppState.completion_prefix + AppState.completion_suffix
            field.cursorPosition = field.text.length
            invoke_clear_query(field.text)
            return true
        }
        if (is_return(key) && shift) {
            invoke_submit_query(-1)
            return true
        }
        if (key === Qt.Key_F3 && active_match_count > 0) {
            request_pane_match_step(shift ? -1 : 1)
            return true
        }
        if (shift)
            return false
        if ((key === Qt.Key_Down || key === Qt.Key_Up) && AppState.has_results) {
            Bridge.step_result_pdf(key === Qt.Key_Down ? 1 : -1)
            return true
        }
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) {
            const handled = page_key(key === Qt.Key_PageUp ? -1 : 1)
            if (handled !== null)
                return true
        }
        if (key === Qt.Key_Escape) {
            if (refine_panel_open) {
                refine_panel_open = false
                return true
            }
            if (field.text === "") {
                if (AppState.scope_kind !== 0) {
                    Bridge.search_everywhere()
                    return true
                }
                return false
            }
            field.text = ""
            AppState.query_text = ""
            search_debounce_running = false
            Bridge.clear_search()
            return true
        }
        return false
    }
}
