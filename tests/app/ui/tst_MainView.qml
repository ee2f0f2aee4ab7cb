pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// Each conditional child of the main view exists exactly while its condition holds.
TestCase {
    id: test

    name: "MainView"
    width: 1240
    height: 800
    when: windowShown
    visible: true

    Component {
        id: view_component

        MainView {
            width: test.width
            height: test.height
        }
    }

    property MainView view: null

    readonly property var slots: ["refine_panel_slot", "results_header_slot", "results_list_slot",
        "results_pane_slot", "library_pane_slot", "index_progress_panel_slot", "stage_divider_slot",
        "viewer_stage_slot", "splitter_slot", "drop_overlay_slot", "toast_slot", "onboarding_slot",
        "settings_slot", "delete_index_dialog_slot", "skipped_dialog_slot", "ocr_dialog_slot",
        "notice_dialog_slot", "copy_chooser_slot"]

    // What every freshly started window shows: the results pane and the empty viewer stage.
    readonly property var at_start: ["results_pane_slot", "stage_divider_slot", "viewer_stage_slot", "splitter_slot"]

    function reset_state() {
        AppState.current_tab = 0
        AppState.has_results = false
        AppState.preview_visible_mirror = true
        AppState.results_collapsed = false
        AppState.compare_open = false
        AppState.folder_scan_running = false
        AppState.ocr_waiting_pages = 0
        AppState.semantic_enabled_mirror = false
        AppState.model_download_failed = false
        AppState.drop_overlay_visible = false
        AppState.toast_text = ""
        AppState.onboarding_visible = false
        AppState.settings_open = false
        AppState.delete_index_dialog_visible = false
        AppState.skipped_dialog_visible = false
        AppState.notice_visible = false
        AppState.copy_chooser_visible = false
        RootState.ocr_prompt_visible = false
        SearchRequests.refine_panel_open = false
    }

    function init() {
        reset_state()
        view = createTemporaryObject(view_component, test)
        verify(view !== null)
    }

    function cleanup() {
        reset_state()
    }

    function slot(name) {
        const found = findChild(view, name)
        verify(found !== null, "no slot " + name)
        return found
    }

    function active_slots() {
        return slots.filter(name => slot(name).active && slot(name).item !== null)
    }

    function test_conditions_data() {
        return [
            { tag: "first start", set: () => {}, present: at_start },
            { tag: "results listed", set: () => AppState.has_results = true,
              present: ["results_header_slot", "results_list_slot", "stage_divider_slot", "viewer_stage_slot", "splitter_slot"] },
            { tag: "history tab", set: () => AppState.current_tab = 1,
              present: ["library_pane_slot", "stage_divider_slot", "viewer_stage_slot", "splitter_slot"] },
            { tag: "favourites tab with results", set: () => { AppState.current_tab = 2; AppState.has_results = true },
              present: ["library_pane_slot", "stage_divider_slot", "viewer_stage_slot", "splitter_slot"] },
            { tag: "refine panel", set: () => SearchRequests.refine_panel_open = true,
              present: ["refine_panel_slot"].concat(at_start) },
            { tag: "refine panel on another tab", set: () => { SearchRequests.refine_panel_open = true; AppState.current_tab = 1 },
              present: ["refine_panel_slot", "library_pane_slot", "stage_divider_slot", "viewer_stage_slot", "splitter_slot"] },
            { tag: "folder scan", set: () => AppState.folder_scan_running = true,
              present: ["index_progress_panel_slot"].concat(at_start) },
            { tag: "pages waiting for OCR", set: () => AppState.ocr_waiting_pages = 3,
              present: ["index_progress_panel_slot"].concat(at_start) },
            { tag: "meaning model not available", set: () => { AppState.semantic_enabled_mirror = true; AppState.model_download_failed = true },
              present: ["index_progress_panel_slot"].concat(at_start) },
            { tag: "failed download, meaning search off", set: () => AppState.model_download_failed = true,
              present: at_start },
            { tag: "preview off", set: () => AppState.preview_visible_mirror = false,
              present: ["results_pane_slot"] },
            { tag: "results collapsed beside the viewer", set: () => AppState.results_collapsed = true,
              present: ["results_pane_slot", "viewer_stage_slot"] },
            { tag: "collapsed without preview", set: () => { AppState.results_collapsed = true; AppState.preview_visible_mirror = false },
              present: ["results_pane_slot"] },
            { tag: "drag over the window", set: () => AppState.drop_overlay_visible = true,
              present: at_start.concat(["drop_overlay_slot"]) },
            { tag: "toast", set: () => AppState.toast_text = "History cleared",
              present: at_start.concat(["toast_slot"]) },
            { tag: "first run", set: () => AppState.onboarding_visible = true,
              present: at_start.concat(["onboarding_slot"]) },
            { tag: "settings", set: () => AppState.settings_open = true,
              present: at_start.concat(["settings_slot"]) },
            { tag: "delete dialog over settings", set: () => { AppState.settings_open = true; AppState.delete_index_dialog_visible = true },
              present: at_start.concat(["settings_slot", "delete_index_dialog_slot"]) },
            { tag: "skipped PDFs", set: () => AppState.skipped_dialog_visible = true,
              present: at_start.concat(["skipped_dialog_slot"]) },
            { tag: "OCR consent", set: () => RootState.ocr_prompt_visible = true,
              present: at_start.concat(["ocr_dialog_slot"]) },
            { tag: "notice", set: () => AppState.notice_visible = true,
              present: at_start.concat(["notice_dialog_slot"]) },
            { tag: "copy chooser", set: () => AppState.copy_chooser_visible = true,
              present: at_start.concat(["copy_chooser_slot"]) },
        ]
    }

    function test_conditions(data) {
        data.set()
        compare(active_slots().sort(), data.present.slice().sort())
        reset_state()
        compare(active_slots().sort(), at_start.slice().sort(), "back to the first start")
    }

    function test_overlays_are_drawn_in_their_order() {
        const order = ["drop_overlay_slot", "toast_slot", "onboarding_slot", "settings_slot",
            "delete_index_dialog_slot", "skipped_dialog_slot", "ocr_dialog_slot", "notice_dialog_slot",
            "copy_chooser_slot"]
        const children = view.children
        let last = -1
        for (const name of order) {
            const index = Array.prototype.indexOf.call(children, slot(name))
            verify(index > last, name + " is drawn over the one before it")
            last = index
        }
        verify(Array.prototype.indexOf.call(children, slot("viewer_stage_slot")) < last)
    }

    function test_a_dialog_plays_its_entrance_and_takes_the_focus() {
        AppState.notice_visible = true
        const dialog = slot("notice_dialog_slot").item
        verify(dialog.appeared)
        verify(dialog.activeFocus)
        AppState.notice_visible = false
        AppState.notice_visible = true
        verify(slot("notice_dialog_slot").item !== dialog, "a fresh dialog each time")
    }

    function test_drop_card_width_follows_the_window_data() {
        return [
            { tag: "narrow", width: 400, card: 352 },
            { tag: "at 488", width: 488, card: 440 },
            { tag: "wide", width: 1000, card: 440 },
        ]
    }

    function test_drop_card_width_follows_the_window(data) {
        view.width = data.width
        AppState.drop_overlay_visible = true
        const card = findChild(slot("drop_overlay_slot").item, "drop_card")
        compare(card.width, data.card)
        compare(card.height, 140)
        compare(card.x, (data.width - data.card) / 2)
        compare(card.y, (view.height - 140) / 2)
        AppState.drop_overlay_visible = false
        compare(slot("drop_overlay_slot").item, null)
    }

    function test_shortcut_keys_reach_the_window_handler() {
        view.forceActiveFocus()
        Bridge.reset()
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        compare(Bridge.count("open_settings"), 1)
        AppState.settings_open = true
        keyClick(Qt.Key_Comma, Qt.ControlModifier)
        compare(Bridge.count("open_settings"), 1, "silenced while the settings are open")
    }

    function test_dock_rows_grow_while_a_tip_shows() {
        const line = findChild(view, "status_line")
        compare(line.parent.height, 16)
        AppState.indexed_file_count = 3
        compare(Tips.status_shows_tip, true)
        compare(line.parent.height, 30)
        compare(line.text, "Type 3.3..5V or < 50mA to find values in a range")
        AppState.indexed_file_count = 0
    }

    function test_typing_swaps_placeholder_and_clear_button() {
        const input = findChild(view, "search_input")
        const placeholder = findChild(view, "placeholder_slot")
        const clear = findChild(view, "clear_button_slot")
        input.forceActiveFocus()
        verify(placeholder.item !== null)
        verify(clear.item === null)
        Bridge.reset()
        keyClick(Qt.Key_A)
        verify(placeholder.item === null)
        verify(clear.item !== null)
        compare(AppState.query_text, "a")
        compare(Bridge.last_args("edit_query"), ["a"])
        tryCompare(SearchRequests, "search_debounce_running", false, 2000)
        compare(Bridge.count("trigger_search"), 1)
        keyClick(Qt.Key_Escape)
        compare(input.text, "")
        verify(placeholder.item !== null)
        compare(Bridge.count("clear_search"), 1)
    }

    function test_a_query_written_elsewhere_reaches_the_field() {
        const input = findChild(view, "search_input")
        input.forceActiveFocus()
        keyClick(Qt.Key_B)
        AppState.query_text = "ohm law"
        tryCompare(input, "text", "ohm law")
        AppState.query_text = ""
        tryCompare(input, "text", "")
    }

    function test_top_bar_buttons_data() {
        return [
            { tag: "theme", name: "theme_button", call: "cycle_theme" },
            { tag: "feedback", name: "feedback_button", call: "open_feedback_page" },
            { tag: "settings", name: "settings_button", call: "open_settings" },
        ]
    }

    function test_top_bar_buttons(data) {
        const button = findChild(view, data.name)
        compare(button.width, 36)
        compare(button.height, 36)
        compare(button.mapToItem(findChild(view, "top_bar"), 0, 0).y, 11)
        Bridge.reset()
        mouseClick(button)
        compare(Bridge.count(data.call), 1)
        compare(Bridge.calls.length, 1)
    }

    // A tooltip closes with its trigger: when a modal covers it, when the trigger is hidden,
    // and when the pointer leaves, whatever happened in between.
    function tooltip_of(button) {
        return findChild(button, "tooltip")
    }

    function rest_on(button) {
        mouseMove(test, 2, 700)
        mouseMove(button, button.width / 2 - 2, button.height / 2)
        mouseMove(button, button.width / 2, button.height / 2)
        tryCompare(tooltip_of(button), "shown", true, 3000)
    }

    function next_tip_button() {
        AppState.show_tips_mirror = true
        AppState.indexed_file_count = 3
        const tip_slot = findChild(view, "next_tip_slot")
        tryVerify(() => tip_slot.item !== null)
        // The column has its width (an earlier case may have collapsed it).
        tryCompare(RootState, "results_column_width", RootState.results_column_target_width)
        waitForRendering(view)
        return tip_slot.item
    }

    function test_tooltips_close_under_a_modal_data() {
        return [
            { tag: "settings button, settings open", button: "settings_button", cover: () => AppState.settings_open = true, modal: true },
            { tag: "settings button, a dialog", button: "settings_button", cover: () => AppState.notice_visible = true, modal: true },
            { tag: "next tip, settings open", button: "next_tip", cover: () => AppState.settings_open = true, modal: true },
            { tag: "next tip, a dialog", button: "next_tip", cover: () => AppState.delete_index_dialog_visible = true, modal: true },
            { tag: "next tip, the column collapsed", button: "next_tip", cover: () => AppState.results_collapsed = true },
        ]
    }

    function test_tooltips_close_under_a_modal(data) {
        const button = data.button === "next_tip" ? next_tip_button() : findChild(view, data.button)
        rest_on(button)
        data.cover()
        tryCompare(tooltip_of(button), "shown", false)
        if (data.modal)
            compare(button.hovered, false, "the button under the modal shows no hover")
        // Nothing brings it back while the pointer stays put.
        wait(700)
        compare(tooltip_of(button).shown, false)
    }

    // While a tip shows, resting anywhere on the dock tells the counts; a modal over the dock
    // and the collapsed column close that tooltip as well.
    function test_dock_summary_tooltip_closes_under_a_modal_data() {
        return [
            { tag: "settings open", cover: () => AppState.settings_open = true, modal: true },
            { tag: "the column collapsed", cover: () => AppState.results_collapsed = true },
        ]
    }

    function test_dock_summary_tooltip_closes_under_a_modal(data) {
        next_tip_button()
        const dock = findChild(view, "dock_row")
        const summary = findChild(view, "dock_summary_tooltip")
        mouseMove(test, 2, 700)
        mouseMove(dock, 300, 40)
        mouseMove(dock, 302, 40)
        tryCompare(summary, "shown", true, 3000)
        data.cover()
        tryCompare(summary, "shown", false)
        wait(700)
        compare(summary.shown, false)
    }

    function test_next_tip_tooltip_closes_when_left() {
        const button = next_tip_button()
        rest_on(button)
        mouseMove(view, 300, 300)
        tryCompare(tooltip_of(button), "shown", false)
    }

    function test_theme_button_names_the_choice() {
        const button = findChild(view, "theme_button")
        const labels = ["Theme: auto", "Theme: light", "Theme: dark"]
        for (let choice = 0; choice < 3; ++choice) {
            AppState.theme_choice = choice
            compare(button.Accessible.name, labels[choice])
            compare(button.tooltip, labels[choice])
        }
        AppState.theme_choice = 0
    }

    function test_tabs_choose_the_list() {
        const strip = findChild(view, "tab_strip")
        compare(strip.selectedIndex, 0)
        mouseClick(strip, 96 + 2 + 48, 15)
        compare(AppState.current_tab, 1)
        verify(findChild(view, "library_pane_slot").item !== null)
        AppState.current_tab = 0
    }

    function test_option_chips_store_then_report() {
        const row = findChild(view, "options_row")
        const chip = row.children[1]
        compare(chip.label, "Match case")
        Bridge.reset()
        AppState.case_sensitive_mirror = false
        mouseClick(chip)
        compare(AppState.case_sensitive_mirror, true)
        compare(Bridge.last_args("set_case_sensitive"), [true])
        mouseClick(chip)
        compare(AppState.case_sensitive_mirror, false)
        compare(Bridge.last_args("set_case_sensitive"), [false])
    }

    function test_refine_button_toggles_the_panel_and_stays_lit() {
        const button = findChild(view, "refine_button")
        compare(button.width, 30)
        mouseClick(button)
        compare(SearchRequests.refine_panel_open, true)
        verify(button.Accessible.checked)
        // The new panel takes its place below the options once the column is laid out.
        waitForRendering(view)
        mouseClick(button)
        compare(SearchRequests.refine_panel_open, false)
        verify(!button.Accessible.checked)
        AppState.refine_author = "Lee"
        verify(button.Accessible.checked, "a filter in force keeps it lit")
        AppState.refine_author = ""
        AppState.scope_kind = 2
        verify(button.Accessible.checked, "a scope keeps it lit")
        AppState.scope_kind = 0
    }
}
