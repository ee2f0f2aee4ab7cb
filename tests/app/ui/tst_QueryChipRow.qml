pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The chips under the search field: their looks per kind, the width cap, the cut-off at the right
// edge and the removal by position.
TestCase {
    id: test

    name: "QueryChipRow"
    width: 800
    height: 100
    when: windowShown
    visible: true

    ListModel { id: chips }

    Component {
        id: row_component

        QueryChipRow {
            x: 16
            width: 500
            height: 30
            model: chips
        }
    }

    property QueryChipRow row: null

    function init() {
        Theme.dark = true
        chips.clear()
        chips.append({ key: "", label: "", text: "ohm", plain_term: true })
        chips.append({ key: "", label: "Phrase", text: "\u201cgate drive\u201d", plain_term: false })
        chips.append({ key: "", label: "Without", text: "automotive", plain_term: false })
        chips.append({ key: "acr:1", label: "Also", text: "MOSFET", plain_term: false })
        row = createTemporaryObject(row_component, test)
        verify(row !== null)
        waitForRendering(row)
        Bridge.reset()
    }

    function chip(index) {
        const found = findChild(row, "query_chip_" + index)
        verify(found !== null, "no chip " + index)
        return found
    }

    function test_plain_and_kinded_chips_look_apart_data() {
        return [
            { tag: "plain word", index: 0, kind: false, border: 0, fill: "#00000000", weight: Font.Normal, text_x: 2, ink: "#7c9591" },
            { tag: "phrase", index: 1, kind: true, border: 1, fill: "#172427", weight: Font.DemiBold, text_x: -1, ink: "#e6eeec" },
            { tag: "reading of the search", index: 3, kind: true, border: 1, fill: "#172427", weight: Font.DemiBold, text_x: -1, ink: "#e6eeec" },
        ]
    }

    function test_plain_and_kinded_chips_look_apart(data) {
        const c = chip(data.index)
        const kind = findChild(c, "chip_kind")
        const text = findChild(c, "chip_text")
        compare(kind.visible, data.kind)
        compare(c.border.width, data.border)
        compare(String(c.color), data.fill)
        compare(text.font.weight, data.weight)
        compare(String(text.color), data.ink)
        if (data.kind) {
            compare(kind.x, 8)
            compare(text.x, 8 + kind.implicitWidth + 5)
        } else {
            compare(text.x, data.text_x)
        }
        // Padding, kind label, text, gap, the 18 px cross and 3 px on the right.
        compare(c.width, (data.kind ? 8 + kind.implicitWidth + 5 : 2) + text.implicitWidth + 5 + 18 + 3)
        compare(findChild(c, "chip_remove").tooltip, "Remove " + chips.get(data.index).text)
    }

    function test_chips_stand_six_apart_and_the_last_are_cut_off() {
        for (let i = 1; i < chips.count; ++i)
            compare(chip(i).x, chip(i - 1).x + chip(i - 1).width + 6)
        for (let i = 0; i < 8; ++i)
            chips.append({ key: "", label: "", text: "word" + i, plain_term: true })
        waitForRendering(row)
        verify(row.clip, "chips past the edge are cut off")
        const last = chip(chips.count - 1)
        verify(last.x + last.width > row.width, "the row neither wraps nor shrinks")
        compare(last.y, 3)
    }

    function test_a_chip_wider_than_the_row_is_capped_and_elided() {
        chips.setProperty(1, "text", "\u201c" + "very long phrase ".repeat(20) + "\u201d")
        waitForRendering(row)
        const c = chip(1)
        compare(c.width, row.width)
        verify(findChild(c, "chip_text").truncated)
        const cross = findChild(c, "chip_remove")
        compare(cross.x + cross.width + 3, c.width, "the cross stays whole at the right end")
    }

    function test_the_cross_removes_by_position() {
        mouseClick(findChild(chip(2), "chip_remove"))
        compare(Bridge.count("remove_query_chip"), 1)
        compare(Bridge.last_args("remove_query_chip"), [2])
        mouseClick(chip(1), 4, 12)
        compare(Bridge.count("remove_query_chip"), 1, "the chip body does nothing")
    }

    function test_space_and_return_on_the_focused_cross_remove() {
        const cross = findChild(chip(3), "chip_remove")
        cross.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_A)
        compare(Bridge.calls.map(c => c.name + c.args[0]), ["remove_query_chip3", "remove_query_chip3"])
    }

    function test_light_theme_recolours_the_chips() {
        Theme.dark = false
        compare(String(chip(1).color), "#ffffff")
        compare(String(chip(1).border.color), "#c0cecb")
        compare(String(findChild(chip(0), "chip_text").color), "#57706d")
        compare(String(findChild(chip(1), "chip_text").color), "#0e1e1d")
        Theme.dark = true
    }
}
