pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The History and Favourites pane: empty states, the History header, and every row action reaching
// its window callback with the row's path, by click, key, star and menu.
TestCase {
    id: test

    name: "LibraryPane"
    width: 520
    height: 600
    when: windowShown
    visible: true

    ListModel {
        id: row_model
    }

    Component {
        id: pane_component

        LibraryPane {
            width: test.width
            height: test.height
            rows: row_model
        }
    }

    property LibraryPane pane: null

    readonly property var history_texts: ({
        title: "Nothing opened yet",
        body: "The last 100 PDFs you open show up here, newest first."
    })
    readonly property var favourite_texts: ({
        title: "No favourites yet",
        body: "Star a PDF in the viewer or in History to keep it here."
    })

    function add_row(name, favourite) {
        row_model.append({ name: name, folder: "Home › manuals", path: "/home/u/manuals/" + name, favourite: favourite })
    }

    function make_pane(history) {
        const texts = history ? history_texts : favourite_texts
        pane = createTemporaryObject(pane_component, test, {
            history_mode: history, empty_title: texts.title, empty_text: texts.body
        })
        verify(pane !== null)
        return pane
    }

    function init() {
        row_model.clear()
        Bridge.reset()
        Theme.dark = true
    }

    function list() {
        const slot = findChild(pane, "library_list_slot")
        return slot.active ? slot.item : null
    }

    function row(index) {
        const l = list()
        verify(l !== null, "no list")
        return l.rowAt(index)
    }

    function test_empty_states_data() {
        return [
            { tag: "history", history: true, texts: history_texts },
            { tag: "favourites", history: false, texts: favourite_texts }
        ]
    }

    function test_empty_states(data) {
        make_pane(data.history)
        const empty = findChild(pane, "library_empty")
        verify(empty !== null)
        compare(empty.title, data.texts.title)
        compare(empty.body, data.texts.body)
        compare(list(), null)
        compare(findChild(pane, "clear_history_button"), null)
    }

    function test_history_header_counts_data() {
        return [
            { tag: "one", rows: 1, text: "1 recent PDF" },
            { tag: "two", rows: 2, text: "2 recent PDFs" },
            { tag: "a hundred", rows: 100, text: "100 recent PDFs" }
        ]
    }

    function test_history_header_counts(data) {
        for (let i = 0; i < data.rows; ++i)
            add_row("doc" + i + ".pdf", false)
        make_pane(true)
        const count = findChild(pane, "history_count")
        verify(count !== null)
        compare(count.text, data.text)
        verify(findChild(pane, "clear_history_button") !== null)
    }

    function test_favourites_have_no_header() {
        add_row("a.pdf", true)
        add_row("b.pdf", true)
        make_pane(false)
        compare(findChild(pane, "history_header"), null)
        compare(row(0).mapToItem(list(), 0, 0).y, 8)
        compare(row(1).mapToItem(list(), 0, 0).y, 8 + 54 + 4)
        compare(row(0).height, 54)
        compare(row(0).width, test.width - 16)
    }

    function test_clear_history_by_click_and_keys() {
        add_row("a.pdf", false)
        make_pane(true)
        const button = findChild(pane, "clear_history_button")
        compare(button.height, 26)
        mouseClick(button)
        compare(Bridge.count("clear_history"), 1)
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(Bridge.count("clear_history"), 3)
        keyClick(Qt.Key_Escape)
        compare(Bridge.count("clear_history"), 3)
        compare(Bridge.calls.length, 3)
    }

    function test_removing_the_last_row_shows_the_empty_state() {
        add_row("a.pdf", false)
        make_pane(true)
        verify(list() !== null)
        row_model.clear()
        compare(list(), null)
        compare(findChild(pane, "library_empty").title, "Nothing opened yet")
    }

    function test_click_opens_and_star_toggles() {
        add_row("a.pdf", false)
        add_row("b.pdf", false)
        make_pane(true)
        mouseClick(row(1), 40, 27)
        compare(Bridge.last_args("open_library_entry"), ["/home/u/manuals/b.pdf"])
        const star = findChild(row(1), "star_button")
        mouseClick(star)
        compare(Bridge.last_args("toggle_favourite"), ["/home/u/manuals/b.pdf"])
        compare(Bridge.count("open_library_entry"), 1)
        // A double click opens once per click; there is no double-click action of its own.
        mouseDoubleClickSequence(row(0), 40, 27)
        compare(Bridge.count("open_library_entry"), 3)
    }

    function test_star_keys() {
        add_row("a.pdf", false)
        make_pane(false)
        const star = findChild(row(0), "star_button")
        star.forceActiveFocus()
        compare(star.border.width, 2)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(Bridge.count("toggle_favourite"), 2)
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Escape)
        compare(Bridge.calls.length, 2)
    }

    function test_star_look_follows_the_favourite_data() {
        return [
            { tag: "favourite dark", favourite: true, dark: true, tip: "Remove from favourites", colour: "#8fe3d1" },
            { tag: "favourite light", favourite: true, dark: false, tip: "Remove from favourites", colour: "#0d7566" },
            { tag: "plain dark", favourite: false, dark: true, tip: "Add to favourites", colour: "#a7bab6" },
            { tag: "plain light", favourite: false, dark: false, tip: "Add to favourites", colour: "#3b5351" }
        ]
    }

    function test_star_look_follows_the_favourite(data) {
        add_row("a.pdf", data.favourite)
        make_pane(false)
        Theme.dark = data.dark
        const r = row(0)
        const glyph = findChild(r, "star_glyph")
        compare(glyph.filled, data.favourite)
        compare(glyph.color, Qt.color(data.colour))
        compare(findChild(r, "star_tooltip").text, data.tip)
        compare(findChild(r, "star_button").Accessible.name, data.tip)
        compare(findChild(r, "star_button").Accessible.checked, data.favourite)
        // The controller's rebuilt row flips everything together.
        row_model.setProperty(0, "favourite", !data.favourite)
        compare(glyph.filled, !data.favourite)
        compare(findChild(r, "star_tooltip").text, data.favourite ? "Add to favourites" : "Remove from favourites")
    }

    function test_long_texts_elide_on_one_line() {
        row_model.append({ name: "a".repeat(300) + ".pdf", folder: "Home › " + "deep › ".repeat(60), path: "/x.pdf", favourite: false })
        make_pane(false)
        const r = row(0)
        const name = findChild(r, "row_name")
        const folder = findChild(r, "row_folder")
        verify(name.truncated)
        verify(folder.truncated)
        compare(r.height, 54)
        compare(findChild(r, "star_button").width, 30)
        compare(name.lineCount, 1)
    }

    function open_menu(r, x, y) {
        mousePress(r, x, y, Qt.RightButton)
        mouseRelease(r, x, y, Qt.RightButton)
        verify(r.open_menu !== null, "no menu")
        tryCompare(r.open_menu, "opened", true)
        return r.open_menu
    }

    function test_menu_entries_data() {
        return [
            { tag: "history", history: true, favourite: false, titles: ["Open", "Open side by side", "Open in viewer",
                "Show in folder", "Search in this PDF", "-", "Add to favourites", "Copy file path", "-", "Remove from history"] },
            { tag: "favourites", history: false, favourite: true, titles: ["Open", "Open side by side", "Open in viewer",
                "Show in folder", "Search in this PDF", "-", "Remove from favourites", "Copy file path"] }
        ]
    }

    function test_menu_entries(data) {
        add_row("a.pdf", data.favourite)
        make_pane(data.history)
        const menu = open_menu(row(0), 50, 20)
        compare(menu.entry_titles(), data.titles)
        menu.close()
    }

    function test_menu_actions_reach_their_callbacks_data() {
        return [
            { tag: "open", entry: 0, call: "open_library_entry" },
            { tag: "side by side", entry: 1, call: "open_library_entry_right" },
            { tag: "viewer", entry: 2, call: "open_file_externally" },
            { tag: "folder", entry: 3, call: "show_file_in_folder" },
            { tag: "search", entry: 4, call: "search_in_library_file" },
            { tag: "favourite", entry: 6, call: "toggle_favourite" },
            { tag: "copy", entry: 7, call: "copy_text" },
            { tag: "remove", entry: 9, call: "remove_library_path" }
        ]
    }

    function test_menu_actions_reach_their_callbacks(data) {
        add_row("a.pdf", false)
        add_row("b.pdf", false)
        make_pane(true)
        const menu = open_menu(row(1), 100, 30)
        menu.itemAt(data.entry).triggered()
        compare(Bridge.calls.length, 1)
        compare(Bridge.last_args(data.call), ["/home/u/manuals/b.pdf"])
        tryCompare(row(1), "open_menu", null)
    }

    function test_menu_reads_the_path_when_chosen() {
        add_row("a.pdf", false)
        make_pane(true)
        const menu = open_menu(row(0), 10, 10)
        row_model.setProperty(0, "path", "/moved/a.pdf")
        menu.itemAt(0).triggered()
        compare(Bridge.last_args("open_library_entry"), ["/moved/a.pdf"])
    }

    function test_right_press_on_the_star_opens_the_menu_only() {
        add_row("a.pdf", false)
        make_pane(false)
        const r = row(0)
        const star = findChild(r, "star_button")
        const p = star.mapToItem(r, 15, 15)
        const menu = open_menu(r, p.x, p.y)
        verify(menu.opened)
        compare(Bridge.calls.length, 0)
        menu.close()
    }

    function test_a_second_right_press_replaces_the_menu() {
        add_row("a.pdf", false)
        make_pane(false)
        const r = row(0)
        const first = open_menu(r, 20, 20)
        mousePress(r, 460, 30, Qt.RightButton)
        mouseRelease(r, 460, 30, Qt.RightButton)
        const second = r.open_menu
        verify(second !== null)
        verify(second !== first)
        tryCompare(second, "opened", true)
        second.close()
        tryCompare(r, "open_menu", null)
    }

    function test_row_accessibility() {
        add_row("a.pdf", false)
        make_pane(false)
        const background = findChild(row(0), "row_background")
        compare(background.Accessible.role, Accessible.Button)
        compare(background.Accessible.name, "Open a.pdf")
    }
}
