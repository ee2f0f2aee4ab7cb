import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The stage: one pane over the whole stage, or two equal panes with a divider while comparing;
// the panes move down while the pins panel shows; each pane follows its own request counters.
Item {
    id: top

    width: 801
    height: 700

    TestCase {
        id: test

        name: "ViewerStage"
        when: windowShown
        width: 801
        height: 700

        Component {
            id: stage_component

            ViewerStage {
                width: 801
                height: 700
            }
        }

        function init() {
            AppState.compare_open = false
            AppState.active_pane = 0
            RootState.area_select_active = false
        }

        function cleanup() {
            AppState.compare_open = false
            AppState.active_pane = 0
            RootState.area_select_active = false
        }

        function test_split_data() {
            return [
                { tag: "one pane", compare: false, width: 801, main: 801, top: 0 },
                { tag: "801: two panes of 400", compare: true, width: 801, main: 400, top: 36 },
                { tag: "800: two panes of 399.5", compare: true, width: 800, main: 399.5, top: 36 },
            ]
        }

        function test_split(data) {
            AppState.compare_open = data.compare
            const stage = createTemporaryObject(stage_component, top, { width: data.width })
            wait(0)
            const main = findChild(stage, "main_pane")
            compare(main.width, data.main)
            compare(main.y, data.top)
            compare(main.is_compare_side, data.compare)
            const slot = findChild(stage, "compare_pane_slot")
            compare(slot.active, data.compare)
            compare(findChild(stage, "pins_panel_slot").active, data.compare)
            if (data.compare) {
                compare(findChild(stage, "compare_divider").x, data.main)
                compare(slot.x, data.main + 1)
                compare(slot.item.width, data.width - (data.main + 1))
                compare(slot.item.pane_index, 1)
                compare(slot.item.is_compare_side, true)
            }
        }

        function test_active_pane_and_shared_area_mode() {
            AppState.compare_open = true
            const stage = createTemporaryObject(stage_component, top)
            wait(0)
            const main = findChild(stage, "main_pane")
            const right = findChild(stage, "compare_pane_slot").item
            AppState.active_pane = 1
            compare(main.is_active_pane, false)
            compare(right.is_active_pane, true)
            // The area mode is one window property shared by both panes.
            right.toggle_area_select_mode()
            compare(RootState.area_select_active, true)
            compare(main.area_select_mode, true)
            RootState.area_select_active = false
            compare(right.area_select_mode, false)
            compare(main.area_select_mode, false)
        }

        function test_each_pane_follows_its_own_counters() {
            AppState.compare_open = true
            const stage = createTemporaryObject(stage_component, top)
            wait(0)
            const main = findChild(stage, "main_pane")
            const right = findChild(stage, "compare_pane_slot").item
            const before_main = main.page_entry_serial
            RootState.reveal_request_compare = RootState.next_request(RootState.reveal_request_compare)
            compare(right.page_entry_serial, RootState.reveal_request_compare)
            compare(main.page_entry_serial, before_main)
        }
    }
}
