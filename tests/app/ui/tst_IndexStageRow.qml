pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf

// A stage row: its texts' colours, the bar's fill, completion and sweep, and the pulse timer that
// runs only while the sweep can be seen.
TestCase {
    id: test

    name: "IndexStageRow"
    width: 400
    height: 200
    when: windowShown
    visible: true

    Component {
        id: row_component

        IndexStageRow {
            width: 300
            title: "Read text"
            count_text: "3 of 12"
            detail: "b.pdf"
        }
    }

    property IndexStageRow row: null

    function init() {
        Theme.dark = true
        row = createTemporaryObject(row_component, test)
        verify(row !== null)
    }

    function fill() {
        const slot = findChild(row, "stage_fill_slot")
        return slot.active ? slot.item : null
    }

    function sweep() {
        const slot = findChild(row, "stage_sweep_slot")
        return slot.active ? slot.item : null
    }

    function test_fill_width_data() {
        return [
            { tag: "empty", progress: 0, complete: false, width: 0, colour: "#f4c152" },
            { tag: "half", progress: 0.5, complete: false, width: 150, colour: "#f4c152" },
            { tag: "past the end", progress: 1.7, complete: false, width: 300, colour: "#f4c152" },
            { tag: "below zero", progress: -0.2, complete: false, width: 0, colour: "#f4c152" },
            { tag: "complete", progress: 0.3, complete: true, width: 300, colour: "#8fe3d1" }
        ]
    }

    function test_fill_width(data) {
        row.progress = data.progress
        row.complete = data.complete
        tryCompare(fill(), "width", data.width)
        compare(fill().color, Qt.color(data.colour))
        compare(fill().visible, data.width > 0)
        compare(sweep(), null)
    }

    function test_texts_follow_muted_and_theme_data() {
        return [
            { tag: "dark", dark: true, muted: false, title: "#e6eeec", count: "#a7bab6", weight: Font.DemiBold },
            { tag: "light", dark: false, muted: false, title: "#0e1e1d", count: "#3b5351", weight: Font.DemiBold },
            { tag: "dark muted", dark: true, muted: true, title: "#7c9591", count: "#7c9591", weight: Font.Medium },
            { tag: "light muted", dark: false, muted: true, title: "#57706d", count: "#57706d", weight: Font.Medium }
        ]
    }

    function test_texts_follow_muted_and_theme(data) {
        Theme.dark = data.dark
        row.muted = data.muted
        const title = findChild(row, "stage_title")
        compare(title.color, Qt.color(data.title))
        compare(title.font.weight, data.weight)
        compare(findChild(row, "stage_count").color, Qt.color(data.count))
        compare(findChild(row, "stage_detail").color, Qt.color(data.dark ? "#7c9591" : "#57706d"))
        compare(findChild(row, "stage_track").color, Qt.color(data.dark ? "#213235" : "#d6e0de"))
    }

    function test_long_detail_elides() {
        row.detail = "a very long file name that keeps going ".repeat(20)
        const detail = findChild(row, "stage_detail")
        const height = row.implicitHeight
        verify(detail.truncated)
        compare(detail.lineCount, 1)
        compare(row.implicitHeight, height)
        compare(detail.width, row.width)
    }

    function test_height_is_the_two_lines_and_the_bar() {
        const title = findChild(row, "stage_title")
        const detail = findChild(row, "stage_detail")
        compare(row.implicitHeight, title.implicitHeight + detail.implicitHeight + 18)
        compare(findChild(row, "stage_track").height, 4)
    }

    function test_empty_count_keeps_the_title_gap() {
        row.count_text = ""
        const title = findChild(row, "stage_title")
        verify(title.width <= row.width - 10)
    }

    function test_sweep() {
        row.progress = 0.6
        row.indeterminate = true
        // The fill goes at once; the segment starts at its end, 30 % wide, always amber.
        compare(fill(), null)
        verify(sweep() !== null)
        compare(sweep().width, 90)
        compare(sweep().x, 0)
        compare(sweep().color, Qt.color("#f4c152"))
        row.complete = true
        compare(sweep().color, Qt.color("#f4c152"))
        compare(row.pulse_running, true)
        // The first tick comes after 1.2 s and sends the segment to the right end.
        tryCompare(row, "sweep_at_right", true, 3000)
        tryVerify(() => sweep().x > 150, 3000)
        // Off screen the timer stops; the segment ends its travel and rests at that end.
        row.on_screen = false
        compare(row.pulse_running, false)
        const side = row.sweep_at_right
        tryCompare(sweep(), "x", side ? 210 : 0, 3000)
        wait(1300)
        compare(row.sweep_at_right, side)
        compare(sweep().x, side ? 210 : 0)
        row.on_screen = true
        compare(row.pulse_running, true)
        row.indeterminate = false
        compare(row.pulse_running, false)
        compare(sweep(), null)
        verify(fill() !== null)
    }

    function test_resizing_retargets_the_segment() {
        row.indeterminate = true
        row.width = 200
        compare(sweep().width, 60)
    }
}
