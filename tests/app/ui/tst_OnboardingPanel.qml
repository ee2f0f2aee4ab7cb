pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The first-run setup: its card, the folder rows and what their switches ask for, the choices it
// keeps in the window state, the primary button's label and action, and its keys.
Item {
    id: top

    width: 1240
    height: 800

    Component {
        id: panel_component
        OnboardingPanel {}
    }

    ListModel {
        id: folders
    }

    property var keys_seen: []
    Keys.onPressed: event => top.keys_seen.push(event.key)

    TestCase {
        id: test

        name: "OnboardingPanel"
        when: windowShown

        function init() {
            Bridge.reset()
            top.width = 1240
            top.height = 800
            top.keys_seen = []
            folders.clear()
            AppState.onboarding_visible = true
            AppState.checked_folder_count = 0
            AppState.meaning_offered = true
            AppState.meaning_opt_in = true
            AppState.search_profile_choice = 0
            AppState.check_updates_mirror = true
            Theme.dark = true
        }

        function cleanup() {
            Theme.dark = true
        }

        function open() {
            const panel = createTemporaryObject(panel_component, top, { folders: folders })
            verify(panel !== null)
            panel.appeared = true
            waitForRendering(panel)
            return panel
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found !== null, "no " + name)
            return found
        }

        // What the controller does with a row's wish: replace the row, publish the count.
        function publish(rows) {
            folders.clear()
            let checked = 0
            for (const row of rows) {
                folders.append(row)
                checked += row.checked ? 1 : 0
            }
            AppState.checked_folder_count = checked
        }

        function test_card_geometry_data() {
            return [
                { tag: "large window", w: 1240, h: 800, cw: 600, ch: 660, cx: 320, cy: 70 },
                { tag: "small window", w: 500, h: 400, cw: 452, ch: 352, cx: 24, cy: 24 }
            ]
        }

        function test_card_geometry(data) {
            top.width = data.w
            top.height = data.h
            const panel = open()
            const layer = child(panel, "card_layer")
            compare(layer.width, data.cw)
            compare(layer.height, data.ch)
            compare(layer.x, data.cx)
            tryCompare(layer, "y", data.cy, 2000)
            compare(child(panel, "headline").width, data.cw - 56)
        }

        function test_primary_label_and_note_follow_the_count() {
            publish([{ label: "Documents", path: "/home/ana/Documents", checked: true }])
            const panel = open()
            const primary = child(panel, "primary_button")
            compare(primary.text, "Start indexing")
            compare(child(panel, "closing_note").text, "You can add or remove folders later in Settings.")
            const wide = primary.width
            publish([{ label: "Documents", path: "/home/ana/Documents", checked: false }])
            compare(primary.text, "Skip for now")
            verify(primary.width !== wide, "the button follows its label")
            compare(child(panel, "closing_note").text,
                    "No folders selected \u2014 click \"Add another folder\" or skip and add folders later in Settings.")
            mouseClick(primary)
            compare(Bridge.count("finish_onboarding"), 1, "skipping finishes too")
        }

        // Each row's switch asks for the opposite of its row, with the row's index.
        function test_folder_rows_data() {
            return [
                { tag: "candidates ticked and unticked", rows: [
                    { label: "Documents", path: "/home/ana/Documents", checked: true },
                    { label: "Drive (D:)", path: "D:\\", checked: false }], click: 1, asks: [1, true] },
                { tag: "an existing root, ticked", rows: [
                    { label: "Documents", path: "/home/ana/Documents", checked: true },
                    { label: "papers", path: "/srv/papers", checked: true }], click: 1, asks: [1, false] },
                { tag: "the first row", rows: [
                    { label: "Downloads", path: "/home/ana/Downloads", checked: true }], click: 0, asks: [0, false] }
            ]
        }

        function test_folder_rows(data) {
            publish(data.rows)
            const panel = open()
            const repeater = child(panel, "folder_rows")
            compare(repeater.count, data.rows.length)
            for (let i = 0; i < data.rows.length; ++i) {
                const sw = child(repeater.itemAt(i), "card_switch")
                compare(sw.checked, data.rows[i].checked, "row " + i)
                compare(sw.label, data.rows[i].label)
            }
            // A click on the texts does nothing; the switch asks.
            mouseClick(child(repeater.itemAt(data.click), "card_title"))
            compare(Bridge.count("check_onboarding_folder"), 0)
            mouseClick(child(repeater.itemAt(data.click), "card_switch"))
            compare(Bridge.last_args("check_onboarding_folder"), data.asks)
        }

        function test_rows_stack_with_dividers_between() {
            publish([{ label: "Documents", path: "/home/ana/Documents", checked: true },
                     { label: "Downloads", path: "/home/ana/Downloads", checked: true },
                     { label: "Empty", path: "", checked: false }])
            const panel = open()
            const repeater = child(panel, "folder_rows")
            const first = repeater.itemAt(0)
            const second = repeater.itemAt(1)
            compare(second.height, first.height + 1, "a divider above every later row")
            compare(repeater.itemAt(2).height, 56 + 1, "a row without a path is 56 high")
            compare(second.y, first.height)
            compare(child(panel, "folder_list").height, first.height + second.height + 57)
        }

        function test_no_folders_no_list() {
            const panel = open()
            verify(!child(panel, "folder_list").visible)
            compare(child(panel, "primary_button").text, "Skip for now")
        }

        function test_choices_live_in_the_window_state() {
            const panel = open()
            const meaning = child(panel, "meaning_offer")
            verify(meaning.visible)
            mouseClick(child(meaning, "card_switch"))
            compare(AppState.meaning_opt_in, false)
            mouseClick(child(meaning, "card_switch"))
            compare(AppState.meaning_opt_in, true, "two toggles restore the first state")
            mouseClick(child(child(panel, "update_card"), "card_switch"))
            compare(AppState.check_updates_mirror, false)
            const chip = child(panel, "profile_chip")
            compare(chip.width, 336)
            mouseClick(chip, 164 + 2 + 3 + 80, chip.height / 2)
            compare(AppState.search_profile_choice, 1)
            compare(Bridge.count("set_search_profile"), 0, "nothing is stored before finishing")
            AppState.meaning_offered = false
            verify(!meaning.visible)
        }

        function test_meaning_card_height() {
            const panel = open()
            const meaning = child(panel, "meaning_offer")
            verify(meaning.height >= 56)
            const tall = meaning.height
            top.width = 420
            tryVerify(() => meaning.height > tall, 2000, "a narrow card wraps more lines")
        }

        function test_add_folder_and_finish() {
            const panel = open()
            mouseClick(child(panel, "add_folder_button"))
            compare(Bridge.count("add_folder"), 1)
            publish([{ label: "papers", path: "/home/ana/papers", checked: true }])
            verify(child(panel, "folder_list").visible, "the added folder shows, ticked")
            compare(child(panel, "primary_button").text, "Start indexing")
            mouseClick(child(panel, "primary_button"))
            compare(Bridge.count("finish_onboarding"), 1)
        }

        // The backdrop and Escape never end the setup; the panel takes no focus of its own.
        function test_only_the_primary_button_finishes() {
            const panel = open()
            mouseClick(panel, 5, 5)
            top.forceActiveFocus()
            keyClick(Qt.Key_Escape)
            compare(Bridge.calls.length, 0)
            verify(AppState.onboarding_visible)
        }

        function test_tab_order_ends_with_the_footer() {
            publish([{ label: "Documents", path: "/home/ana/Documents", checked: true }])
            const panel = open()
            top.forceActiveFocus()
            const order = [child(child(panel, "folder_rows").itemAt(0), "card_switch"),
                           child(child(panel, "meaning_offer"), "card_switch"),
                           child(child(panel, "update_card"), "card_switch"),
                           child(panel, "add_folder_button"),
                           child(panel, "primary_button")]
            let seen = []
            for (let i = 0; i < 12 && seen.length < order.length; ++i) {
                keyClick(Qt.Key_Tab)
                const at = order.findIndex(item => item.activeFocus)
                if (at >= 0 && seen.indexOf(at) < 0)
                    seen.push(at)
            }
            compare(seen, [0, 1, 2, 3, 4])
            keyClick(Qt.Key_Space)
            compare(Bridge.count("finish_onboarding"), 1, "Space on the focused primary button")
        }
    }
}
