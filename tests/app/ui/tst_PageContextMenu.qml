import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The page's context menu: which entries are enabled for which selection, the titles that follow
// the pane's state while the menu is open, and the call each entry makes.
Item {
    id: top

    width: 800
    height: 900

    TestCase {
        id: test

        name: "PageContextMenu"
        when: windowShown
        width: 800
        height: 900

        Component {
            id: view_component

            FakePaneView {}
        }

        Component {
            id: pane_component

            ViewerPane {
                width: 800
                height: 900
            }
        }

        property var view: null
        property var old_views: []
        property var pane: null
        readonly property var selection_entries: ["menu_copy", "menu_copy_quote", "menu_copy_table",
            "menu_append_table", "menu_copy_image", "menu_float", "menu_search_selection"]
        readonly property var page_entries: ["menu_pin", "menu_favourite", "menu_search_pdf",
            "menu_open_viewer", "menu_show_folder"]

        function make(fields) {
            // The state outlives the pane, as the window's does: it goes at the next test's start.
            view = view_component.createObject(top, fields ?? {})
            old_views.push(view)
            pane = createTemporaryObject(pane_component, top, { view: view, pane_index: 1 })
            wait(0)
            Bridge.reset()
        }

        function find_menu() {
            // The menu is a popup, not an item child: reach it through the page view's property.
            return findChild(pane, "page_view").context_menu
        }

        function entry(name) {
            const m = find_menu()
            for (let i = 0; i < m.count; ++i) {
                const item = m.itemAt(i)
                if (item && item.objectName === name)
                    return item
            }
            return null
        }

        function init() {
            for (const old of old_views)
                old.destroy()
            old_views = []
            Bridge.reset()
            AppState.active_pane = 0
            AppState.compare_open = false
        }

        function test_enabled_entries_data() {
            return [
                { tag: "no selection", fields: {}, enabled: [] },
                { tag: "words with text", fields: { has_selection: true, selected_words: 4 },
                  enabled: ["menu_copy", "menu_copy_quote", "menu_search_selection"] },
                { tag: "area with a table", fields: { has_selection: true, is_area_selection: true, selected_words: 6, table_selection: true },
                  enabled: ["menu_copy", "menu_copy_quote", "menu_copy_table", "menu_copy_image", "menu_float", "menu_search_selection"] },
                { tag: "area with a table, one copied before", fields: { has_selection: true, is_area_selection: true, selected_words: 6, table_selection: true, table_started: true },
                  enabled: selection_entries },
                { tag: "area without text", fields: { has_selection: true, is_area_selection: true, selected_words: 0 },
                  enabled: ["menu_copy_image", "menu_float"] },
            ]
        }

        function test_enabled_entries(data) {
            make(data.fields)
            for (const name of selection_entries)
                compare(entry(name).enabled, data.enabled.indexOf(name) >= 0, name)
            for (const name of page_entries)
                compare(entry(name).enabled, true, name)
            verify(entry("menu_separator") !== null)
        }

        function test_titles_follow_the_state_while_open() {
            make({})
            find_menu().show_at(100, 100)
            compare(entry("menu_pin").text, "Pin this page")
            compare(entry("menu_favourite").text, "Add to favourites")
            view.pinned = true
            view.favourite = true
            compare(entry("menu_pin").text, "Unpin this page")
            compare(entry("menu_favourite").text, "Remove from favourites")
            find_menu().close()
        }

        function test_entries_call_the_window_data() {
            return [
                { tag: "copy", entry: "menu_copy", call: "copy_selection", args: [1, "text"] },
                { tag: "quote", entry: "menu_copy_quote", call: "copy_selection", args: [1, "quote"] },
                { tag: "table", entry: "menu_copy_table", call: "copy_selection", args: [1, "table"] },
                { tag: "append", entry: "menu_append_table", call: "copy_selection", args: [1, "table_append"] },
                { tag: "image", entry: "menu_copy_image", call: "copy_selection", args: [1, "image"] },
                { tag: "search selection", entry: "menu_search_selection", call: "search_for_selection", args: [1] },
                { tag: "pin", entry: "menu_pin", call: "pin_pane_page", args: [1] },
                { tag: "favourite", entry: "menu_favourite", call: "toggle_pane_favourite", args: [1] },
                { tag: "search in PDF", entry: "menu_search_pdf", call: "search_in_open_pdf", args: [] },
                { tag: "open in viewer", entry: "menu_open_viewer", call: "open_pane_file_externally", args: [1] },
                { tag: "show in folder", entry: "menu_show_folder", call: "show_pane_file_in_folder", args: [1] },
                { tag: "float", entry: "menu_float", call: "float_selection", args: null },
            ]
        }

        function test_entries_call_the_window(data) {
            make({ has_selection: true, is_area_selection: true, selected_words: 6, table_selection: true, table_started: true })
            // The window's search function acts only while the active pane shows a page.
            RootState.active_pane_view = view
            find_menu().show_at(50, 60)
            tryCompare(find_menu(), "opened", true)
            entry(data.entry).triggered()
            compare(Bridge.count(data.call), 1)
            if (data.args !== null)
                compare(Bridge.last_args(data.call), data.args)
            else
                compare(Bridge.last_args(data.call)[0], 1)
            if (["pin_pane_page", "toggle_pane_favourite", "search_in_open_pdf"].indexOf(data.call) >= 0)
                compare(AppState.active_pane, 1)
            find_menu().close()
        }

        function test_right_click_on_the_page_opens_the_menu() {
            make({})
            const touch = findChild(pane, "page_touch")
            mouseClick(touch, 120, 140, Qt.RightButton)
            tryCompare(find_menu(), "opened", true)
            compare(AppState.active_pane, 1)
            find_menu().close()
        }
    }
}
