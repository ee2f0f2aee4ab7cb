pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// Dragging the column line shares the width between results and viewer, each keeping 340 px.
TestCase {
    id: test

    name: "SplitterHandle"
    width: 1000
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

    function init() {
        AppState.preview_visible_mirror = true
        AppState.results_collapsed = false
        RootState.window_width = test.width
        RootState.window_height = test.height
        RootState.reset_split()
        view = createTemporaryObject(view_component, test)
        verify(view !== null)
    }

    function grip() {
        const found = findChild(view, "splitter_grip")
        verify(found !== null)
        return found
    }

    function boundary() {
        return RootState.results_column_target_width
    }

    // Presses the grip `grab` px from its left edge and drags the pointer to window x `to`.
    function drag(grab, to) {
        const handle = grip()
        mousePress(handle, grab, 100)
        const start = handle.mapToItem(view, grab, 100)
        mouseMove(view, (start.x + to) / 2, 100)
        mouseMove(view, to, 100)
        verify(RootState.splitter_dragging)
        compare(RootState.results_column_width, boundary(), "no animation while dragging")
        mouseRelease(view, to, 100)
        verify(!RootState.splitter_dragging)
    }

    function test_drag_limits_data() {
        return [
            { tag: "far left", to: 200, width: 340, ratio: 0.34 },
            { tag: "far right", to: 900, width: 660, ratio: 0.66 },
            { tag: "middle", to: 600, width: 600, ratio: 0.6 },
        ]
    }

    function test_drag_limits(data) {
        drag(4, data.to)
        fuzzyCompare(RootState.results_width_ratio, data.ratio, 1e-3)
        fuzzyCompare(boundary(), data.width, 0.5)
    }

    function test_grab_point_stays_under_the_pointer() {
        const before = boundary()
        const start = grip().mapToItem(view, 7, 100)
        drag(7, start.x + 50)
        fuzzyCompare(boundary(), before + 50, 0.5)
    }

    function test_dragged_share_survives_a_resize_until_reset() {
        drag(4, 600)
        RootState.window_height = 700
        fuzzyCompare(RootState.results_width_ratio, 0.6, 1e-3)
        mouseDoubleClickSequence(grip(), 4, 100)
        fuzzyCompare(RootState.results_width_ratio, 1 - ((700 - 144) / 1.4142 + 49) / 1000, 1e-9)
        RootState.window_height = 800
        fuzzyCompare(RootState.results_width_ratio, 1 - ((800 - 144) / 1.4142 + 49) / 1000, 1e-9)
    }

    function test_line_sits_on_the_boundary() {
        const line = findChild(view, "divider_line")
        compare(line.x, boundary())
        compare(grip().mapToItem(view, 4, 0).x, boundary())
        const stage = findChild(view, "viewer_stage_slot")
        compare(stage.x, boundary() + 1)
        compare(stage.width, test.width - boundary() - 1)
    }
}
