pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The pins bar: one chip per pinned page with its side colours, tooltip and menu, the compare
// toggle and Swap sides; every action is a window callback with the chip's index.
TestCase {
    id: test

    name: "PinsPanel"
    width: 1000
    height: 200
    when: windowShown
    visible: true

    ListModel {
        id: pin_model
    }

    Component {
        id: panel_component

        PinsPanel {
            width: test.width
            height: test.height
            pins: pin_model
        }
    }

    property PinsPanel panel: null

    function add_pin(label, page, shown_in) {
        pin_model.append({ file_name: label + ".pdf", label: label, page: page, shown_in: shown_in })
    }

    function make_panel(compare_open, active_pane) {
        panel = createTemporaryObject(panel_component, test, { compare_open: compare_open, active_pane: active_pane })
        verify(panel !== null)
        return panel
    }

    function init() {
        pin_model.clear()
        Bridge.reset()
    }

    function chip(index) {
        const c = panel.chip_strip.chip(index)
        verify(c !== null, "no chip " + index)
        return c
    }

    function test_chip_click_opens_on_the_right_side_data() {
        return [
            { tag: "compare off", compare: false, active: 1, side: 0 },
            { tag: "compare on, right active", compare: true, active: 1, side: 1 },
            { tag: "compare on, left active", compare: true, active: 0, side: 0 }
        ]
    }

    function test_chip_click_opens_on_the_right_side(data) {
        add_pin("Pinout", 3, -1)
        add_pin("Timing", 7, -1)
        add_pin("Registers", 12, -1)
        make_panel(data.compare, data.active)
        mouseClick(chip(2), 20, 14)
        compare(Bridge.calls.length, 1)
        compare(Bridge.last_args("open_pin"), [2, data.side])
        // A double click opens twice with the same arguments.
        mouseDoubleClickSequence(chip(2), 20, 14)
        compare(Bridge.count("open_pin"), 3)
        compare(Bridge.last_args("open_pin"), [2, data.side])
    }

    function test_unpin_button() {
        add_pin("Pinout", 3, 0)
        add_pin("Timing", 7, -1)
        make_panel(false, 0)
        const button = findChild(chip(1), "unpin_button")
        verify(button.visible)
        compare(button.width, 20)
        mouseClick(button)
        compare(Bridge.calls.length, 1)
        compare(Bridge.last_args("unpin"), [1])
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Escape)
        compare(Bridge.count("unpin"), 3)
        compare(Bridge.count("open_pin"), 0)
        compare(button.Accessible.name, "Unpin")
        compare(findChild(button, "tooltip").text, "Unpin")
    }

    function test_side_colours_data() {
        return [
            { tag: "left", shown_in: 0, border: "#8fe3d1", width: 1.5, pin: "#8fe3d1" },
            { tag: "right", shown_in: 1, border: "#f4c152", width: 1.5, pin: "#f4c152" },
            { tag: "nowhere", shown_in: -1, border: "#14ffffff", width: 1, pin: "#8fe3d1" }
        ]
    }

    function test_side_colours(data) {
        add_pin("Pinout", 3, data.shown_in)
        make_panel(true, 0)
        // The chips ignore the theme.
        for (const dark of [true, false]) {
            Theme.dark = dark
            compare(chip(0).border.color, Qt.color(data.border))
            compare(chip(0).border.width, data.width)
            compare(findChild(chip(0), "pin_glyph").color, Qt.color(data.pin))
            compare(findChild(chip(0), "pin_label").color, Qt.color("#e6eeec"))
        }
        Theme.dark = true
    }

    function test_chip_texts() {
        add_pin("Pinout", 12, -1)
        make_panel(false, 0)
        compare(findChild(chip(0), "pin_label").text, "Pinout")
        compare(findChild(chip(0), "pin_page").text, " \u00b7 p.12")
        compare(findChild(chip(0), "pin_chip_area").Accessible.name, "Pinout")
    }

    function test_tooltip_text_data() {
        return [
            { tag: "compare off", compare: false, active: 1, shown_in: 1, text: "a.pdf, page 4" },
            { tag: "on the left", compare: true, active: 1, shown_in: 0, text: "a.pdf, page 4 \u00b7 on the left" },
            { tag: "on the right", compare: true, active: 0, shown_in: 1, text: "a.pdf, page 4 \u00b7 on the right" },
            { tag: "opens left", compare: true, active: 0, shown_in: -1, text: "a.pdf, page 4 \u00b7 opens on the left" },
            { tag: "opens right", compare: true, active: 1, shown_in: -1, text: "a.pdf, page 4 \u00b7 opens on the right" }
        ]
    }

    function test_tooltip_text(data) {
        pin_model.append({ file_name: "a.pdf", label: "Intro", page: 4, shown_in: data.shown_in })
        make_panel(data.compare, data.active)
        compare(findChild(chip(0), "pin_tooltip").text, data.text)
    }

    function test_tooltip_opens_after_a_rest() {
        add_pin("Pinout", 3, -1)
        make_panel(false, 0)
        const tip = findChild(chip(0), "pin_tooltip")
        mouseMove(chip(0), 30, 10)
        compare(tip.shown, false)
        tryCompare(tip, "shown", true, 2000)
        mouseMove(test, 500, 150)
        tryCompare(tip, "shown", false)
    }

    function open_menu(c) {
        mousePress(c, 20, 14, Qt.RightButton)
        mouseRelease(c, 20, 14, Qt.RightButton)
        verify(c.open_menu !== null, "no menu")
        tryCompare(c.open_menu, "opened", true)
        return c.open_menu
    }

    function test_menu_data() {
        return [
            { tag: "compare off", compare: false, titles: ["Open", "Open side by side", "-", "Unpin"] },
            { tag: "compare on", compare: true, titles: ["Open on the left", "Open on the right", "-", "Unpin"] }
        ]
    }

    function test_menu(data) {
        add_pin("Pinout", 3, 0)
        add_pin("Timing", 7, 1)
        add_pin("Registers", 12, -1)
        make_panel(data.compare, 1)
        const c = chip(2)
        let menu = open_menu(c)
        compare(Bridge.calls.length, 0)
        compare(menu.entry_titles(), data.titles)
        menu.itemAt(0).triggered()
        compare(Bridge.last_args("open_pin"), [2, 0])
        tryCompare(c, "open_menu", null)
        menu = open_menu(c)
        menu.itemAt(1).triggered()
        compare(Bridge.last_args("open_pin"), [2, 1])
        tryCompare(c, "open_menu", null)
        menu = open_menu(c)
        menu.itemAt(3).triggered()
        compare(Bridge.last_args("unpin"), [2])
        compare(Bridge.calls.length, 3)
    }

    function test_eight_pins_make_eight_chips() {
        for (let i = 0; i < 8; ++i)
            add_pin("Page " + i, i + 1, -1)
        make_panel(false, 0)
        compare(panel.chip_strip.chip_count, 8)
        for (let i = 0; i < 8; ++i)
            compare(findChild(chip(i), "pin_page").text, " \u00b7 p." + (i + 1))
        // Rows come and go with the controller's list; chips follow in place.
        pin_model.remove(3)
        compare(panel.chip_strip.chip_count, 7)
        compare(findChild(chip(3), "pin_label").text, "Page 4")
        mouseClick(chip(3), 20, 14)
        compare(Bridge.last_args("open_pin"), [3, 0])
    }

    function test_the_bar_clips_instead_of_wrapping() {
        for (let i = 0; i < 8; ++i)
            add_pin("A rather long section title number " + i, 100 + i, -1)
        make_panel(false, 0)
        const bar = panel.pins_bar
        compare(Qt.rect(bar.x, bar.y, bar.width, bar.height), Qt.rect(16, 14, test.width - 32, 28))
        verify(bar.clip)
        for (let i = 0; i < 8; ++i)
            compare(chip(i).y, 0)
        // The compare group stays whole at the right end.
        const group = findChild(panel, "compare_group")
        compare(group.mapToItem(bar, 0, 0).x + group.width, bar.width)
        // Resizing the stage keeps the bar 16 px in from both sides.
        panel.width = 700
        compare(bar.width, 700 - 32)
        compare(group.mapToItem(bar, 0, 0).x + group.width, bar.width)
    }

    function test_chips_shorten_their_labels_to_fit() {
        add_pin("A rather long section title", 3, -1)
        add_pin("Another long section title", 7, -1)
        make_panel(false, 0)
        const label = findChild(chip(0), "pin_label")
        compare(label.truncated, false)
        const wide = chip(0).width
        compare(wide, Math.ceil(chip(0).preferred_width - 0.001))
        // A narrower stage: the chips give up label room before anything is clipped.
        panel.width = 440
        verify(chip(1).visible)
        verify(chip(0).width < wide)
        verify(label.truncated)
        const group = findChild(panel, "compare_group")
        tryVerify(() => chip(1).x + chip(1).width <= group.x - 8 + 2)
        // An empty label leaves the glyph, the page and the button.
        pin_model.setProperty(0, "label", "")
        compare(findChild(chip(0), "pin_label").visible, false)
        compare(chip(0).width, Math.ceil(12 + 13 + 6 + findChild(chip(0), "pin_page").implicitWidth + 6 + 20 - 0.001))
    }

    // The chips that are drawn end before the compare group; `whole` of them keep their labels.
    function check_strip(whole_labels) {
        const group = findChild(panel, "compare_group")
        const bar = panel.pins_bar
        let drawn = 0
        for (let i = 0; i < panel.chip_strip.chip_count; ++i) {
            const c = chip(i)
            if (!c.visible)
                continue
            ++drawn
            // The strip's row places its chips when it is polished, which may come a frame later.
            tryVerify(() => c.mapToItem(bar, c.width, 0).x <= group.x - 8 + 0.5, 2000, "chip " + i + " runs under the group")
            if (whole_labels)
                compare(findChild(c, "pin_label").truncated, false, "chip " + i)
        }
        return drawn
    }

    function test_short_labels_stay_whole_and_clear_of_the_group_data() {
        return [
            { tag: "wide", width: 1600 },
            { tag: "medium", width: 1000 },
            { tag: "narrow", width: 420 }
        ]
    }

    function test_short_labels_stay_whole_and_clear_of_the_group(data) {
        for (let i = 0; i < 13; ++i)
            add_pin("pin " + i, i + 1, -1)
        make_panel(false, 0)
        panel.width = data.width
        waitForRendering(panel)
        const drawn = check_strip(true)
        verify(drawn >= 1)
        // The chips left out are the last ones, and one more would not have fitted beside the
        // "+N" chip that stands for them.
        for (let i = 0; i < 13; ++i)
            compare(chip(i).visible, i < drawn, "chip " + i)
        const more = findChild(panel, "more_pins_chip")
        compare(more.visible, drawn < 13)
        if (drawn < 13) {
            const last = chip(drawn - 1)
            verify(last.x + last.width + 8 + chip(drawn).fixed_width + chip(drawn).label_room
                   + 8 + more.width > panel.chip_strip.available_width)
            compare(findChild(more, "more_pins_text").text, "+" + (13 - drawn))
            const group = findChild(panel, "compare_group")
            tryVerify(() => more.mapToItem(panel.pins_bar, more.width, 0).x <= group.x - 8 + 0.5)
        }
    }

    // Pins that find no room are reached through the "+N" chip: its menu names each one and
    // opens it as its chip would (on the active side while comparing).
    function test_pins_without_room_are_reached_through_the_more_chip() {
        for (let i = 0; i < 3; ++i)
            add_pin("A rather long section title number " + i, 10 + i, -1)
        const long_label = "Commands for Animation and the timeline of every overlay on the slides"
        add_pin(long_label, 13, -1)
        make_panel(true, 1)
        panel.width = 560
        waitForRendering(panel)
        const drawn = check_strip(false)
        verify(drawn >= 1 && drawn < 4, "drawn " + drawn)
        const more = findChild(panel, "more_pins_chip")
        verify(more.visible)
        compare(findChild(more, "more_pins_text").text, "+" + (4 - drawn))
        compare(findChild(more, "more_pins_area").Accessible.name,
                (4 - drawn) === 1 ? "1 more pinned page" : (4 - drawn) + " more pinned pages")
        mouseClick(more)
        tryVerify(() => more.open_menu !== null && more.open_menu.opened)
        const menu = more.open_menu
        compare(menu.count, 4 - drawn)
        for (let i = 0; i < menu.count; ++i) {
            const n = drawn + i
            const entry = menu.itemAt(i)
            compare(entry.text, (n === 3 ? long_label : "A rather long section title number " + n)
                    + " \u00b7 p." + (10 + n))
            // The page stays in sight however long the label: the label is cut before it.
            const page = findChild(entry, "more_pins_page")
            compare(page.text, " \u00b7 p." + (10 + n))
            verify(page.mapToItem(entry, page.implicitWidth, 0).x <= entry.width - entry.rightPadding + 0.5,
                   "entry " + i)
        }
        menu.itemAt(menu.count - 1).triggered()
        compare(Bridge.last_args("open_pin"), [3, 1])
        // With room for every chip the "+N" chip goes.
        panel.width = 3000
        waitForRendering(panel)
        compare(check_strip(true), 4)
        verify(!more.visible)
    }

    function test_only_the_long_label_gives_way() {
        add_pin("pin 0", 1, -1)
        add_pin("A rather long section title that goes on and on about the device", 2, -1)
        add_pin("pin 2", 3, -1)
        make_panel(false, 0)
        panel.width = 640
        waitForRendering(panel)
        compare(check_strip(false), 3)
        compare(findChild(chip(0), "pin_label").truncated, false)
        compare(findChild(chip(2), "pin_label").truncated, false)
        verify(findChild(chip(1), "pin_label").truncated)
        // The long label takes all the room the others leave.
        const group = findChild(panel, "compare_group")
        verify(chip(2).x + chip(2).width > group.x - 8 - 2)
    }

    function test_compare_group_data() {
        return [
            { tag: "off", compare: false, swap: false, border: "#14ffffff", ink: "#e6eeec", request: true },
            { tag: "on", compare: true, swap: true, border: "#8fe3d1", ink: "#8fe3d1", request: false }
        ]
    }

    function test_compare_group(data) {
        add_pin("Pinout", 3, 0)
        make_panel(data.compare, 0)
        const group = findChild(panel, "compare_group")
        const toggle = findChild(panel, "compare_toggle")
        compare(group.border.color, Qt.color(data.border))
        compare(findChild(panel, "compare_label").color, Qt.color(data.ink))
        compare(findChild(panel, "swap_sides_slot").active, data.swap)
        compare(group.width, toggle.width + (data.swap ? 26 : 0))
        mouseClick(toggle)
        compare(Bridge.last_args("show_compare_pane"), [data.request])
        toggle.forceActiveFocus()
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Escape)
        compare(Bridge.count("show_compare_pane"), 3)
        if (data.swap) {
            mouseClick(findChild(panel, "swap_sides_button"))
            compare(Bridge.count("swap_panes"), 1)
        }
        // The panel never writes the compare state itself.
        compare(panel.compare_open, data.compare)
    }

    function test_compare_toggle_accessibility() {
        make_panel(false, 0)
        const face = findChild(panel, "compare_toggle").children[0]
        compare(face.Accessible.name, "Compare")
        compare(face.Accessible.checked, false)
        panel.compare_open = true
        compare(face.Accessible.checked, true)
        compare(face.Accessible.checkable, true)
        compare(findChild(panel, "swap_sides_button").Accessible.name, "Swap sides")
        compare(findChild(panel, "swap_sides_button").Accessible.checkable, false)
    }

    function test_without_pins_only_the_compare_group() {
        make_panel(true, 0)
        compare(panel.chip_strip.chip_count, 0)
        const group = findChild(panel, "compare_group")
        compare(group.mapToItem(panel.pins_bar, 0, 0).x + group.width, panel.pins_bar.width)
    }
}
