import QtQuick
import QtTest
import VornPdf

// The empty pane's message: the hint of a single pane or of a compare side, centred between
// the action bar and the toolbar, 40 px from the sides.
Item {
    id: top

    width: 800
    height: 600

    TestCase {
        id: test

        name: "PaneEmptyState"
        when: windowShown
        width: 800
        height: 600

        Component {
            id: empty_component

            PaneEmptyState {}
        }

        function test_hint_and_geometry_data() {
            return [
                { tag: "single pane", compare: false, width: 600, hint: "Pick a match to see its page, with every hit highlighted." },
                { tag: "compare side", compare: true, width: 600, hint: "Click this side, then a pin or a match, to open it here." },
                { tag: "narrow pane wraps", compare: true, width: 300, hint: "Click this side, then a pin or a match, to open it here." },
            ]
        }

        function test_hint_and_geometry(data) {
            const block = createTemporaryObject(empty_component, test.parent,
                                                { pane_width: data.width, pane_height: 600, is_compare_side: data.compare })
            wait(0)
            const title = findChild(block, "empty_title"), hint = findChild(block, "empty_hint")
            compare(title.text, "Nothing open")
            compare(hint.text, data.hint)
            compare(block.y, 66)
            compare(block.height, 600 - 66 - 78)
            compare(title.x, 40)
            compare(title.width, data.width - 80)
            compare(hint.width, data.width - 80)
            if (data.width === 300)
                verify(hint.lineCount > 1)
            // The pair is centred in the band.
            const top = title.y, bottom = hint.y + hint.height
            fuzzyCompare(top, block.height - bottom, 1.5)
            verify(Qt.colorEqual(title.color, "#e6eeec"))
            verify(Qt.colorEqual(hint.color, "#8ea6a2"))
        }
    }
}
