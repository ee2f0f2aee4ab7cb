pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The settings overlay against the recording bridge: every control of every page (what it calls
// with which arguments, and what it shows for a state), the section keys and the ways to close.
TestCase {
    id: test

    name: "SettingsPanel"
    width: 900
    height: 820
    when: windowShown
    visible: true

    Component {
        id: panel_component

        SettingsPanel {
            width: test.width
            height: test.height
            appeared: true
        }
    }

    Component {
        id: search_page_component

        SearchPage {
            width: 700
        }
    }

    property SettingsPanel panel: null

    function reset_state() {
        Bridge.reset()
        Theme.dark = true
        RootState.settings_section = 0
        RootState.ocr_prompt_visible = false
        AppState.use_command_key = false
        AppState.modifier_key_label = "Ctrl"
        AppState.indexed_folders = []
        AppState.excluded_folders = []
        AppState.external_viewer_choice = 0
        AppState.custom_viewer_path_text = ""
        AppState.custom_viewer_args_text = ""
        AppState.theme_choice = 0
        AppState.preview_visible_mirror = true
        AppState.show_mascot_mirror = true
        AppState.show_tips_mirror = true
        AppState.keep_in_tray_mirror = true
        AppState.tray_available = true
        AppState.launch_at_login_mirror = false
        AppState.launch_at_login_offered = true
        AppState.check_updates_mirror = true
        AppState.app_version_text = "0.6.1"
        AppState.update_status_text = ""
        AppState.update_in_progress = false
        AppState.update_available = false
        AppState.update_ready = false
        AppState.update_manual_download = false
        AppState.ocr_enabled_mirror = false
        AppState.ocr_notice_dismissed_mirror = false
        AppState.search_profile_choice = 0
        AppState.max_results_mirror = 500
        AppState.meaning_offered = true
        AppState.semantic_enabled_mirror = false
        AppState.model_status_text = ""
        AppState.model_download_failed = false
        AppState.index_summary_text = "3 PDFs indexed"
        AppState.index_problem_text = ""
        AppState.unreadable_file_count = 0
        AppState.encrypted_file_count = 0
        AppState.lookup_hint_text = "Bind a key to the command."
        AppState.lookup_command_text = "/usr/bin/vornpdf --query-clipboard"
        AppState.delete_index_dialog_visible = false
    }

    function init() {
        reset_state()
        panel = createTemporaryObject(panel_component, test)
        verify(panel !== null)
        panel.forceActiveFocus()
    }

    function cleanup() {
        reset_state()
    }

    function child(name) {
        const found = findChild(panel, name)
        verify(found !== null, "no item " + name)
        return found
    }

    function show(section) {
        RootState.settings_section = section
        waitForRendering(panel)
    }

    // Scrolls the body until `item` is in view, as a user would before clicking it.
    function reveal(item) {
        const body = child("body")
        const top = item.mapToItem(body.contentItem, 0, 0).y
        if (top < body.contentY || top + item.height > body.contentY + body.height)
            body.contentY = Math.max(Math.min(top - 20, body.contentHeight - body.height), 0)
        waitForRendering(panel)
    }

    function calls_made() {
        return Bridge.calls.map(call => call.name)
    }

    // Clicks option `index` of a choice chip.
    function choose(chip, index) {
        mouseClick(chip, chip.inset + index * (chip.segmentWidth + 2) + chip.segmentWidth / 2, chip.height / 2)
    }

    // ---- Frame ----

    function test_card_size_follows_the_window_data() {
        return [
            { tag: "large", w: 900, h: 820, cw: 620, ch: 680 },
            { tag: "668 x 728", w: 668, h: 728, cw: 620, ch: 680 },
            { tag: "small", w: 500, h: 400, cw: 452, ch: 352 }
        ]
    }

    function test_card_size_follows_the_window(data) {
        panel.width = data.w
        panel.height = data.h
        const card = child("card")
        compare(card.width, data.cw)
        compare(card.height, data.ch)
        compare(card.x, (data.w - data.cw) / 2)
        tryCompare(card, "y", (data.h - data.ch) / 2)
    }

    function test_close_rules_data() {
        return [
            { tag: "close button", act: () => mouseClick(child("close_settings")) },
            { tag: "backdrop", act: () => mouseClick(child("backdrop"), 5, 5) },
            { tag: "escape", act: () => keyClick(Qt.Key_Escape) },
            { tag: "escape with a modifier", act: () => keyClick(Qt.Key_Escape, Qt.ShiftModifier) },
            { tag: "space on the focused close button", act: () => {
                child("close_settings").forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Space)
            } },
            { tag: "return on the focused close button", act: () => {
                child("close_settings").forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Return)
            } },
            { tag: "escape from a focused button of a page", act: () => {
                child("rescan_now").forceActiveFocus(Qt.TabFocusReason)
                keyClick(Qt.Key_Escape)
            } }
        ]
    }

    function test_close_rules(data) {
        data.act()
        compare(calls_made(), ["close_settings"], "one close, nothing else")
    }

    function test_clicks_inside_the_card_do_not_close() {
        const card = child("card")
        mouseClick(card, card.width / 2, 40)
        mouseClick(card, card.width - 5, card.height - 5)
        compare(Bridge.calls.length, 0)
        verify(card.activeFocus, "a click in the card gives it the keyboard")
    }

    function test_focus_request_gives_the_keyboard_back() {
        const card = child("card")
        child("rescan_now").forceActiveFocus(Qt.TabFocusReason)
        verify(!card.activeFocus)
        RootState.settings_focus_request = RootState.settings_focus_request + 1
        verify(card.activeFocus)
        keyClick(Qt.Key_3, Qt.ControlModifier)
        compare(RootState.settings_section, 2)
    }

    // ---- Section navigation ----

    function test_section_keys_data() {
        return [
            { tag: "Ctrl+1", key: Qt.Key_1, mods: Qt.ControlModifier, command: false, want: 0 },
            { tag: "Ctrl+2", key: Qt.Key_2, mods: Qt.ControlModifier, command: false, want: 1 },
            { tag: "Ctrl+3", key: Qt.Key_3, mods: Qt.ControlModifier, command: false, want: 2 },
            { tag: "Ctrl+4", key: Qt.Key_4, mods: Qt.ControlModifier, command: false, want: 3 },
            { tag: "Ctrl+Shift+4", key: Qt.Key_4, mods: Qt.ControlModifier | Qt.ShiftModifier, command: false, want: 3 },
            { tag: "Ctrl+5", key: Qt.Key_5, mods: Qt.ControlModifier, command: false, want: -1 },
            { tag: "plain 3", key: Qt.Key_3, mods: Qt.NoModifier, command: false, want: -1 },
            { tag: "Alt+3", key: Qt.Key_3, mods: Qt.AltModifier, command: false, want: -1 },
            { tag: "Ctrl+Alt+3", key: Qt.Key_3, mods: Qt.ControlModifier | Qt.AltModifier, command: false, want: -1 },
            { tag: "Ctrl+Meta+3", key: Qt.Key_3, mods: Qt.ControlModifier | Qt.MetaModifier, command: false, want: -1 },
            { tag: "Command+3", key: Qt.Key_3, mods: Qt.MetaModifier, command: true, want: 2 },
            { tag: "Ctrl+3 with Command keys", key: Qt.Key_3, mods: Qt.ControlModifier, command: true, want: -1 }
        ]
    }

    function test_section_keys(data) {
        AppState.use_command_key = data.command
        RootState.settings_section = 1
        keyClick(data.key, data.mods)
        compare(RootState.settings_section, data.want >= 0 ? data.want : 1)
        compare(Bridge.calls.length, 0, "the section is the window's own")
    }

    function test_section_keys_work_while_a_page_control_has_focus() {
        child("add_folder").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_4, Qt.ControlModifier)
        compare(RootState.settings_section, 3)
        verify(findChild(panel, "index_card") !== null)
    }

    function test_only_the_chosen_page_exists_data() {
        return [
            { tag: "Folders", section: 0, item: "watched_card" },
            { tag: "Search", section: 1, item: "profile_row" },
            { tag: "App", section: 2, item: "viewer_card" },
            { tag: "Index", section: 3, item: "index_card" }
        ]
    }

    function test_only_the_chosen_page_exists(data) {
        const bar = child("sections")
        choose(bar, data.section)
        compare(RootState.settings_section, data.section)
        compare(bar.selectedIndex, data.section)
        const marks = ["watched_card", "profile_row", "viewer_card", "index_card"]
        for (const name of marks)
            tryVerify(() => (findChild(panel, name) !== null) === (name === data.item), 1000, name)
    }

    function test_section_bar_keys() {
        const bar = child("sections")
        compare(bar.segmentWidth, 118)
        compare(bar.width, 484)
        keyClick(Qt.Key_Tab)
        // Focus walks to the bar's entries; Return on one chooses it.
        let steps = 0
        while (!(panel.Window.activeFocusItem && panel.Window.activeFocusItem.parent === bar) && steps < 10) {
            keyClick(Qt.Key_Tab)
            ++steps
        }
        verify(steps < 10, "Tab reaches the section bar")
        keyClick(Qt.Key_Tab)
        keyClick(Qt.Key_Return)
        compare(RootState.settings_section, 1)
    }

    function test_section_switch_keeps_the_offset_within_the_page() {
        show(3)
        const body = child("body")
        tryVerify(() => body.contentHeight > body.height + 200)
        body.contentY = 150
        show(2)
        tryVerify(() => body.contentHeight > body.height)
        compare(body.contentY, 150, "the offset stays")
        body.contentY = body.contentHeight - body.height
        show(0)
        tryCompare(body, "contentHeight", body.height)
        compare(body.contentY, 0, "a short page shows no scrolled-away area")
    }

    function test_a_new_panel_opens_on_the_last_section() {
        show(2)
        const again = createTemporaryObject(panel_component, test)
        verify(findChild(again, "viewer_card") !== null)
    }

    // ---- Folders ----

    function test_folder_lists_and_removes() {
        AppState.indexed_folders = ["/home/u/Manuals", "/home/u/Papers", "/home/u/Scans"]
        AppState.excluded_folders = ["/home/u/Manuals/old"]
        waitForRendering(panel)
        const watched = child("watched_rows")
        const skipped = child("skipped_rows")
        compare(watched.count, 3)
        compare(skipped.count, 1)
        compare(watched.itemAt(0).height, 46)
        compare(watched.itemAt(1).height, 47)
        // 46 + 47 + 47 + divider + 54 button row
        compare(child("watched_card").height, 46 + 47 + 47 + 1 + 54)
        compare(child("skipped_card").height, 46 + 1 + 54)

        mouseClick(findChild(watched.itemAt(2), "remove"))
        compare(Bridge.last_args("remove_folder"), [2])
        mouseClick(findChild(skipped.itemAt(0), "remove"))
        compare(Bridge.last_args("remove_excluded_folder"), [0])
        compare(calls_made(), ["remove_folder", "remove_excluded_folder"])

        // The controller answers with the shorter list; the rows below move up an index.
        AppState.indexed_folders = ["/home/u/Manuals", "/home/u/Scans"]
        compare(watched.count, 2)
        mouseClick(findChild(watched.itemAt(1), "remove"))
        compare(Bridge.last_args("remove_folder"), [1])

        AppState.excluded_folders = []
        tryCompare(child("skipped_card"), "height", 54)
    }

    function test_remove_by_keyboard() {
        AppState.indexed_folders = ["/a", "/b"]
        const remove = findChild(child("watched_rows").itemAt(1), "remove")
        remove.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_A)
        compare(Bridge.count("remove_folder"), 2)
        compare(Bridge.last_args("remove_folder"), [1])
    }

    function test_folder_buttons_data() {
        return [
            { tag: "Add folder", name: "add_folder", call: "add_folder" },
            { tag: "Rescan now", name: "rescan_now", call: "rescan_now" },
            { tag: "Skip a folder", name: "exclude_folder", call: "exclude_folder" }
        ]
    }

    function test_folder_buttons(data) {
        mouseClick(child(data.name))
        compare(calls_made(), [data.call])
        child(data.name).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(calls_made(), [data.call, data.call])
    }

    function test_long_paths_stay_inside_the_card() {
        const longPath = "/home/u/" + "a-very-long-folder-name/".repeat(20) + "the-end"
        AppState.indexed_folders = [longPath, "/short"]
        waitForRendering(panel)
        const rows = child("watched_rows")
        const card = child("watched_card")
        const row = rows.itemAt(0)
        const text = findChild(row, "path")
        compare(row.height, 46, "one line, whatever the length")
        compare(rows.itemAt(1).height, 47)
        verify(text.truncated)
        verify(text.x + text.width <= card.width - 50, "the text leaves room for the cross")
        verify(text.implicitWidth > text.width)
        compare(text.elide, Text.ElideMiddle)
        compare(findChild(row, "path_tooltip").text, longPath)
        verify(findChild(row, "path_tooltip").active)
        verify(!findChild(rows.itemAt(1), "path_tooltip").active, "a path that fits needs no tooltip")
        // The cross stays at the card's right edge.
        compare(findChild(row, "remove").x, card.width - 38)
    }

    // ---- Controls: what each does ----

    function test_controls_data() {
        return [
            { tag: "viewer choice", section: 2, name: "viewer_choice", option: 2,
              calls: [["set_external_viewer", [2]]], check: () => compare(AppState.external_viewer_choice, 2) },
            { tag: "theme choice waits for the handler", section: 2, name: "theme_choice", option: 2,
              calls: [["set_theme", [2]]], check: () => {
                  compare(AppState.theme_choice, 0)
                  compare(child("theme_choice").selectedIndex, 0)
              } },
            { tag: "page preview waits", section: 2, name: "preview_switch",
              calls: [["set_preview_visible", [false]]], check: () => {
                  verify(AppState.preview_visible_mirror)
                  verify(child("preview_switch").checked)
              } },
            { tag: "mascot waits", section: 2, name: "mascot_switch",
              calls: [["set_show_mascot", [false]]], check: () => verify(AppState.show_mascot_mirror) },
            { tag: "tips move at once", section: 2, name: "tips_switch",
              calls: [["set_show_tips", [false]]], check: () => {
                  verify(!AppState.show_tips_mirror)
                  verify(!child("tips_switch").checked)
              } },
            { tag: "tray", section: 2, name: "tray_switch",
              calls: [["set_keep_in_tray", [false]]], check: () => verify(!AppState.keep_in_tray_mirror) },
            { tag: "start at login", section: 2, name: "login_switch",
              calls: [["set_launch_at_login", [true]]], check: () => verify(AppState.launch_at_login_mirror) },
            { tag: "update check", section: 2, name: "update_check_switch",
              calls: [["set_check_updates", [false]]], check: () => verify(!AppState.check_updates_mirror) },
            { tag: "check now", section: 2, name: "update_action",
              calls: [["check_for_updates", []]], check: () => {} },
            { tag: "OCR off", section: 1, name: "ocr_switch", before: () => AppState.ocr_enabled_mirror = true,
              calls: [["set_ocr_enabled", [false]]], check: () => verify(AppState.ocr_enabled_mirror) },
            { tag: "OCR on asks first", section: 1, name: "ocr_switch",
              calls: [], check: () => {
                  verify(RootState.ocr_prompt_visible)
                  verify(!child("ocr_switch").checked)
              } },
            { tag: "OCR on after the notice", section: 1, name: "ocr_switch",
              before: () => AppState.ocr_notice_dismissed_mirror = true,
              calls: [["set_ocr_enabled", [true]]], check: () => {
                  verify(!RootState.ocr_prompt_visible)
                  verify(!child("ocr_switch").checked, "moves when the handler stores it")
              } },
            { tag: "research articles", section: 1, name: "profile_choice", option: 1,
              calls: [["set_search_profile", [1]]], check: () => {
                  compare(AppState.search_profile_choice, 1)
                  compare(child("profile_choice").selectedIndex, 1)
              } },
            { tag: "250 results", section: 1, name: "count_choice", option: 0,
              calls: [["set_max_results", [250]]], check: () => compare(AppState.max_results_mirror, 250) },
            { tag: "1000 results", section: 1, name: "count_choice", option: 2,
              calls: [["set_max_results", [1000]]], check: () => compare(AppState.max_results_mirror, 1000) },
            { tag: "meaning on", section: 1, name: "meaning_switch",
              calls: [["set_semantic_enabled", [true]]], check: () => {
                  verify(AppState.semantic_enabled_mirror)
                  verify(child("model_row").visible)
              } },
            { tag: "retry download", section: 1, name: "retry_download",
              before: () => { AppState.semantic_enabled_mirror = true; AppState.model_download_failed = true },
              calls: [["retry_model_download", []]], check: () => {} },
            { tag: "delete index only asks", section: 3, name: "delete_index",
              calls: [], check: () => verify(AppState.delete_index_dialog_visible) },
            { tag: "view skipped", section: 3, name: "view_skipped",
              before: () => AppState.unreadable_file_count = 1,
              calls: [["view_skipped_files", []]], check: () => {} },
            { tag: "copy diagnostics", section: 3, name: "copy_diagnostics",
              calls: [["copy_diagnostics", []]], check: () => {} },
            { tag: "copy command", section: 3, name: "copy_command",
              calls: [["copy_lookup_command", []]], check: () => {} }
        ]
    }

    function test_controls(data) {
        if (data.before)
            data.before()
        show(data.section)
        const control = child(data.name)
        verify(control.visible)
        reveal(control)
        if (data.option !== undefined)
            choose(control, data.option)
        else
            mouseClick(control)
        compare(Bridge.calls.map(call => [call.name, call.args]), data.calls)
        data.check()
    }

    // Space and Return on a focused switch or button act once each, like a click.
    function test_controls_by_keyboard_data() {
        return [
            { tag: "tray switch", section: 2, name: "tray_switch", call: "set_keep_in_tray", args: [[false], [true]] },
            { tag: "meaning switch", section: 1, name: "meaning_switch", call: "set_semantic_enabled", args: [[true], [false]] },
            { tag: "copy command", section: 3, name: "copy_command", call: "copy_lookup_command", args: [[], []] }
        ]
    }

    function test_controls_by_keyboard(data) {
        show(data.section)
        child(data.name).forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_X)
        compare(Bridge.calls.map(call => [call.name, call.args]), data.args.map(a => [data.call, a]))
    }

    // Without a system tray closing quits: the switch shows off, cannot be changed, and its row
    // says why.
    function test_tray_switch_without_a_tray() {
        AppState.tray_available = false
        show(2)
        const control = child("tray_switch")
        reveal(control)
        verify(!control.checked)
        verify(!control.enabled)
        compare(child("tray_row").hint, "This desktop has no system tray, so closing the window quits VornPdf.")
        mouseClick(control)
        control.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        compare(Bridge.calls.length, 0)
        AppState.tray_available = true
        verify(control.checked)
        verify(control.enabled)
        compare(child("tray_row").hint, "Indexing continues after you close the window. Quit from the tray icon.")
    }

    // ---- State: what each control shows ----

    function test_shown_values_data() {
        return [
            { tag: "theme", section: 2, set: () => AppState.theme_choice = 1,
              check: () => compare(child("theme_choice").selectedIndex, 1) },
            { tag: "preview off", section: 2, set: () => AppState.preview_visible_mirror = false,
              check: () => verify(!child("preview_switch").checked) },
            { tag: "mascot off", section: 2, set: () => AppState.show_mascot_mirror = false,
              check: () => verify(!child("mascot_switch").checked) },
            { tag: "tips off", section: 2, set: () => AppState.show_tips_mirror = false,
              check: () => verify(!child("tips_switch").checked) },
            { tag: "tray off", section: 2, set: () => AppState.keep_in_tray_mirror = false,
              check: () => verify(!child("tray_switch").checked) },
            { tag: "login on", section: 2, set: () => AppState.launch_at_login_mirror = true,
              check: () => verify(child("login_switch").checked) },
            { tag: "login not offered", section: 2, set: () => AppState.launch_at_login_offered = false,
              check: () => verify(!child("login_row").visible) },
            { tag: "update check off", section: 2, set: () => AppState.check_updates_mirror = false,
              check: () => verify(!child("update_check_switch").checked) },
            { tag: "version and status", section: 2, set: () => AppState.update_status_text = "You are up to date.",
              check: () => {
                  compare(child("update_status_row").title, "VornPdf 0.6.1")
                  compare(child("update_status_row").hint, "You are up to date.")
              } },
            { tag: "OCR on", section: 1, set: () => AppState.ocr_enabled_mirror = true,
              check: () => verify(child("ocr_switch").checked) },
            { tag: "articles", section: 1, set: () => AppState.search_profile_choice = 1,
              check: () => compare(child("profile_choice").selectedIndex, 1) },
            { tag: "1000 results", section: 1, set: () => AppState.max_results_mirror = 1000,
              check: () => compare(child("count_choice").selectedIndex, 2) },
            { tag: "a hand-edited count selects nothing", section: 1, set: () => AppState.max_results_mirror = 750,
              check: () => {
                  compare(child("count_choice").selectedIndex, -1)
                  verify(!findChild(child("count_choice"), "marker").visible)
              } },
            { tag: "meaning not offered", section: 1, set: () => AppState.meaning_offered = false,
              check: () => verify(!child("meaning_card").visible) },
            { tag: "meaning off hides the model row", section: 1, set: () => {},
              check: () => {
                  verify(!child("meaning_switch").checked)
                  verify(!child("model_row").visible)
              } },
            { tag: "download progress", section: 1, set: () => {
                  AppState.semantic_enabled_mirror = true
                  AppState.model_status_text = "Downloading model… 4 of 50 MB"
              }, check: () => {
                  verify(child("meaning_switch").checked)
                  compare(child("model_status").text, "Downloading model… 4 of 50 MB")
                  verify(!child("retry_download").visible)
                  compare(child("model_row").height, 56)
              } },
            { tag: "download failed", section: 1, set: () => {
                  AppState.semantic_enabled_mirror = true
                  AppState.model_status_text = "Download failed: connection refused"
                  AppState.model_download_failed = true
              }, check: () => {
                  compare(child("model_status").text, "Download failed: connection refused")
                  verify(child("retry_download").visible)
                  compare(child("model_row").height, 60)
              } },
            { tag: "summary", section: 3, set: () => AppState.index_summary_text = "1 PDF indexed",
              check: () => compare(child("delete_row").title, "1 PDF indexed") },
            { tag: "no skipped files", section: 3, set: () => {},
              check: () => verify(!child("skipped_row").visible) },
            { tag: "skipped files", section: 3, set: () => {
                  AppState.encrypted_file_count = 2
                  AppState.index_problem_text = "2 encrypted"
              }, check: () => {
                  verify(child("skipped_row").visible)
                  compare(child("skipped_row").hint, "2 encrypted")
              } },
            { tag: "lookup command", section: 3, set: () => {},
              check: () => compare(child("lookup_command").text, "/usr/bin/vornpdf --query-clipboard") }
        ]
    }

    function test_shown_values(data) {
        show(data.section)
        data.set()
        data.check()
        compare(Bridge.calls.length, 0, "showing calls nothing")
    }

    function test_viewer_hint_and_custom_block_follow_the_choice_data() {
        return [
            { tag: "OS default", choice: 0, custom: false, hint: "Uses your system's default PDF application." },
            { tag: "Page-jump", choice: 1, custom: false,
              hint: "Probes page-jumping viewers (SumatraPDF, Acrobat, Skim, Papers, Evince, Okular) before falling back to OS default." },
            { tag: "Custom", choice: 2, custom: true, hint: "Runs a custom executable. Use {page} and {path} in arguments." },
            { tag: "unknown", choice: 7, custom: false, hint: "Runs a custom executable. Use {page} and {path} in arguments." }
        ]
    }

    function test_viewer_hint_and_custom_block_follow_the_choice(data) {
        show(2)
        AppState.external_viewer_choice = data.choice
        const viewer = child("viewer_choice")
        compare(viewer.parent.parent.hint, data.hint)
        compare(child("custom_viewer_slot").item !== null, data.custom)
    }

    function test_update_button_states_data() {
        return [
            { tag: "check", set: {}, label: "Check now", call: "check_for_updates" },
            { tag: "checking", set: { update_in_progress: true }, label: "Checking…", call: "" },
            { tag: "update", set: { update_available: true }, label: "Update", call: "install_update" },
            { tag: "updating", set: { update_available: true, update_in_progress: true }, label: "Updating…", call: "" },
            { tag: "download", set: { update_available: true, update_manual_download: true }, label: "Download",
              call: "open_download_page", args: ["download"] },
            { tag: "restart", set: { update_available: true, update_ready: true }, label: "Restart now", call: "restart_to_update" },
            { tag: "restarting", set: { update_ready: true, update_in_progress: true }, label: "Restarting…", call: "" }
        ]
    }

    function test_update_button_states(data) {
        show(2)
        for (const key in data.set)
            AppState[key] = data.set[key]
        const button = child("update_action")
        compare(button.text, data.label)
        reveal(button)
        mouseClick(button)
        compare(calls_made(), data.call === "" ? [] : [data.call])
        if (data.args)
            compare(Bridge.last_args(data.call), data.args)
    }

    function test_shortcut_texts_follow_the_modifier() {
        show(3)
        const page = child("page_slot").item
        compare(page.shortcuts.length, 14)
        compare(page.shortcuts[0][0], "Ctrl+K / /")
        AppState.modifier_key_label = "Cmd"
        compare(page.shortcuts[0][0], "Cmd+K / /")
        compare(page.shortcuts[10][0], "Cmd+C / Cmd+Shift+C")
        // Shift+C copies a quote with its citation, a table only when the selection holds one.
        compare(page.shortcuts[10][1], "Copy selected text / quote with citation, or table")
        compare(page.shortcuts[9][1], "Select an area; zoomed in, drag from text or Shift+drag (blank space or Cmd+drag pans)")
        // 460 px, or more where a description needs a second line: none is cut off.
        const card = child("shortcuts_card")
        verify(card.height >= 460, card.height)
        const table = child("shortcuts_table")
        compare(card.height, Math.max(460, table.children[0].implicitHeight + 12))
    }

    function test_delete_text_keeps_what_the_user_made() {
        show(3)
        const hint = child("delete_row").hint
        for (const kept of ["pins", "favourites", "history", "files on disk"])
            verify(hint.indexOf(kept) >= 0, kept)
    }

    // ---- Custom viewer fields: every edit is sent at once ----

    function test_custom_viewer_fields_send_every_edit() {
        AppState.external_viewer_choice = 2
        AppState.custom_viewer_path_text = "/usr/bin/okular"
        show(2)
        const path = child("viewer_path")
        const args = child("viewer_args")
        compare(path.text, "/usr/bin/okular")
        args.inputItem.forceActiveFocus()
        keyClick(Qt.Key_P)
        compare(calls_made(), ["set_custom_viewer"])
        compare(Bridge.last_args("set_custom_viewer"), ["/usr/bin/okular", "p"])
        compare(AppState.custom_viewer_args_text, "p")
        keyClick(Qt.Key_Space)
        compare(Bridge.count("set_custom_viewer"), 2)
        compare(Bridge.last_args("set_custom_viewer"), ["/usr/bin/okular", "p "])
        // Return and leaving the field send nothing more.
        keyClick(Qt.Key_Return)
        path.inputItem.forceActiveFocus()
        compare(Bridge.count("set_custom_viewer"), 2)
        // An edit of the path sends the unchanged arguments with it.
        keyClick(Qt.Key_X)
        compare(Bridge.last_args("set_custom_viewer"), ["/usr/bin/okularx", "p "])
        compare(Bridge.count("set_custom_viewer"), 3)
        child("viewer_browse").forceActiveFocus(Qt.TabFocusReason)
        compare(Bridge.count("set_custom_viewer"), 3)
        // Clearing the path sends an empty path with the arguments.
        path.inputItem.forceActiveFocus()
        path.inputItem.selectAll()
        keyClick(Qt.Key_Delete)
        compare(Bridge.last_args("set_custom_viewer"), ["", "p "])
        compare(AppState.custom_viewer_path_text, "")
    }

    function test_browse_asks_for_the_picker_and_shows_the_chosen_file() {
        AppState.external_viewer_choice = 2
        show(2)
        child("viewer_args").inputItem.forceActiveFocus()
        keyClick(Qt.Key_A)
        mouseClick(child("viewer_browse"))
        compare(calls_made(), ["set_custom_viewer", "choose_viewer_executable"])
        AppState.custom_viewer_path_text = "/opt/viewer"
        compare(child("viewer_path").text, "/opt/viewer")
        compare(Bridge.count("set_custom_viewer"), 1, "the controller's answer is not sent back")
    }

    function test_a_value_set_without_the_keyboard_is_sent_at_once() {
        AppState.external_viewer_choice = 2
        show(2)
        child("viewer_args").setValueAsUser("--page {page} {path}")
        compare(calls_made(), ["set_custom_viewer"])
        compare(Bridge.last_args("set_custom_viewer"), ["", "--page {page} {path}"])
        compare(AppState.custom_viewer_args_text, "--page {page} {path}")
    }

    function test_closing_sends_nothing_more() {
        AppState.external_viewer_choice = 2
        show(2)
        child("viewer_path").inputItem.forceActiveFocus()
        keyClick(Qt.Key_Q)
        compare(Bridge.count("set_custom_viewer"), 1)
        keyClick(Qt.Key_Escape)
        panel.destroy()
        wait(0)
        compare(Bridge.count("set_custom_viewer"), 1)
        compare(Bridge.last_args("set_custom_viewer"), ["q", ""])
    }

    // ---- Layout numbers ----

    function test_text_columns_at_page_width_700() {
        const page = createTemporaryObject(search_page_component, test)
        compare(findChild(page, "meaning_row").columnWidth, 622)
        compare(findChild(page, "profile_row").columnWidth, 326)
        compare(findChild(page, "count_row").columnWidth, 490)
        // Rows are as tall as the taller of their texts and their control, plus 13 above and below.
        const profile = findChild(page, "profile_row")
        tryCompare(profile, "height", Math.max(62, profile.titleItem.implicitHeight + 3 + profile.hintItem.implicitHeight + 26))
        tryCompare(findChild(page, "count_row"), "height", 62, 1000, "no hint: the choice group decides")
        compare(findChild(profile, "control_slot").y, 13)
        const meaning = findChild(page, "meaning_row")
        verify(meaning.hintItem.lineCount >= 2, "the long hint wraps")
        tryCompare(meaning, "height", meaning.titleItem.implicitHeight + 3 + meaning.hintItem.implicitHeight + 26)
        compare(findChild(meaning, "control_slot").y, 13, "the switch hangs from the top")
    }

    function test_page_width_and_theme_colours() {
        const card = child("card")
        compare(child("page_slot").width, 620 - 52)
        const dark = grabImage(card)
        verify(Qt.colorEqual(dark.pixel(card.width / 2, 40), "#121c1f"), "dark card " + dark.pixel(card.width / 2, 40))
        Theme.dark = false
        waitForRendering(card)
        const light = grabImage(card)
        verify(Qt.colorEqual(light.pixel(card.width / 2, 40), "#f4f7f6"), "light card " + light.pixel(card.width / 2, 40))
        // A watched card of the Folders page: #ffffff on the light theme.
        const watched = child("watched_card")
        const at = watched.mapToItem(card, watched.width - 20, watched.height / 2)
        const fill = light.pixel(at.x, at.y)
        verify(Qt.colorEqual(fill, "#ffffff"), "light watched card " + fill)
    }
}
