pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The tips' rotation and their actions, against the recording bridge.
ShellTestCase {
    id: test

    name: "Tips"

    function test_tips_rotate_and_wrap() {
        Tips.current_tip_index = Tips.search_tips.length - 1
        Tips.tip_fading = true
        Tips.advance_tip()
        compare(Tips.current_tip_index, 0)
        compare(Tips.tip_fading, false)
        compare(Tips.shown_tip_text, "Type 3.3..5V or < 50mA to find values in a range")
        AppState.modifier_key_label = "Cmd"
        compare(Tips.tip_row(3).text, "Press Cmd+F to search only the open PDF")
        AppState.modifier_key_label = "Ctrl"
        MascotState.mascot_event_active = false
        Tips.current_tip_index = 5
        Tips.run_shown_tip_action()
        compare(MascotState.mascot_event_active, false, "a tip without an action does nothing")
        Tips.current_tip_index = 0
        Tips.run_shown_tip_action()
        compare(Bridge.last_args("insert_query_example"), ["range"])
        compare(MascotState.mascot_event, 10)
        MascotState.mascot_event_active = false
    }

    Component {
        id: pane_view_component

        FakePaneView {}
    }

    function test_contents_tip_opens_the_active_panes_contents_data() {
        return [
            { tag: "contents", page: true, contents: true, opened: true },
            { tag: "no contents entries", page: true, contents: false, opened: false },
            { tag: "no page", page: false, contents: false, opened: false },
        ]
    }

    function test_contents_tip_opens_the_active_panes_contents(data) {
        const view = createTemporaryObject(pane_view_component, test,
                                           { has_image: data.page, toc_available: data.contents, toc_open: false })
        RootState.active_pane_view = view
        Tips.current_tip_index = Tips.search_tips.findIndex(row => row.key === "toc")
        verify(Tips.current_tip_index >= 0)
        MascotState.mascot_event_active = false
        Tips.run_shown_tip_action()
        compare(view.toc_open, data.opened)
        compare(MascotState.mascot_event_active, true, "the mole reacts either way")
        MascotState.mascot_event_active = false
        Tips.current_tip_index = 0
    }
}
