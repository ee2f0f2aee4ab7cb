pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Parts
import VornPdf.Controller

// The rotating search tips of the dock's status line and what each tip's action does.
// Components reach it as `Tips.x`. Reads RootState, DockStatus and SearchRequests; the mascot
// follows `tip_action_run`.
Item {
    id: root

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
    readonly property bool status_shows_tip: DockStatus.status_known && AppState.show_tips_mirror
        && !DockStatus.index_busy && !DockStatus.ocr_paused
        && AppState.indexed_file_count > 0 && !DockStatus.meaning_unavailable && !DockStatus.storing_stopped
        && !DockStatus.index_set_aside && !DockStatus.folders_unreadable
    // The dock's line under the stage label: the tip while one shows, otherwise the index's line.
    readonly property string status_line_text: status_shows_tip ? shown_tip_text : DockStatus.index_line_text
    // The pointer rests on the dock or on the tip line: the tip stays.
    property bool tip_hover_paused: false

    function tip_row(index) {
        const tips = search_tips
        if (!tips || index < 0 || index >= tips.length)
            return { key: "", text: "" }
        return tips[index]
    }

    Timer {
        id: tip_rotation_timer
        interval: 12000
        repeat: true
        running: AppState.window_shown && RootState.window_visible && root.status_shows_tip && !root.tip_hover_paused
        onTriggered: root.tip_fading = true
    }

    Timer {
        id: tip_fade_timer
        interval: 180
        repeat: true
        running: root.tip_fading
        onTriggered: root.advance_tip()
    }

    // Tests drive the timer by hand through this.
    readonly property bool tip_rotation_running: tip_rotation_timer.running

    function advance_tip() {
        const count = search_tips ? search_tips.length : 0
        current_tip_index = count > 0 ? RootState.modulo(current_tip_index + 1, count) : 0
        tip_fading = false
    }

    // "Next tip": fade to the next tip now and count a full 12 s from here.
    function next_tip() {
        tip_fading = true
        tip_rotation_timer.restart()
    }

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
            RootState.invoke_search_in_open_pdf()
        } else if (key === "refine") {
            SearchRequests.set_refine_panel_open(true)
        } else if (key === "pin") {
            if (RootState.pane_has_page())
                Bridge.pin_pane_page(AppState.compare_open ? AppState.active_pane : 0)
        } else if (key === "area") {
            RootState.start_area_select()
        } else if (key === "toc") {
            // The active pane opens its contents panel.
            if (RootState.active_pane_view && RootState.active_pane_view.toc_available)
                RootState.active_pane_view.toc_open = true
        } else if (key === "settings") {
            Bridge.open_settings()
        }
        tip_action_run()
    }

    // A tip's action ran (the mole reacts to it).
    signal tip_action_run()
}
