pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf.Controller

// The controller's types as the window sees them.
TestCase {
    id: test
    name: "Contract"

    function init() {
        Bridge.reset()
    }

    function test_callbacks_are_recorded_with_their_arguments() {
        Bridge.edit_query("ohm law")
        Bridge.search_in_result_pdf(5000000000)
        Bridge.zoom_pane(PaneIndex.Compare, false, 1.5)
        compare(Bridge.count("edit_query"), 1)
        compare(Bridge.last_args("edit_query"), ["ohm law"])
        compare(Bridge.last_args("search_in_result_pdf")[0], 5000000000)
        compare(Bridge.last_args("zoom_pane"), [1, false, 1.5])
        compare(Bridge.calls.length, 3)
    }

    function test_results_are_scripted_else_default() {
        compare(Bridge.parse_page_number("12", 40), 0)
        Bridge.script("parse_page_number", 12)
        compare(Bridge.parse_page_number("12", 40), 12)
        compare(Bridge.is_point_over_text(PaneIndex.Main, 0.5, 0.5), false)
    }

    function test_state_defaults_and_writes() {
        compare(AppState.window_shown, true)
        compare(AppState.scope_id, -1)
        compare(AppState.max_results_mirror, 500)
        compare(AppState.index_summary_text, "0 files indexed")
        compare(AppState.no_results_hint, "Try fewer or different words, or include file names.")
        compare(AppState.result_rows.count, 0)
        compare(AppState.pane_view_main.file_id, -1)
        compare(AppState.pane_view_compare.fit, true)
        AppState.query_text = "µF"
        compare(AppState.query_text, "µF")
    }

    function test_pane_fields_the_window_writes() {
        AppState.pane_view_main.toc_open = true
        compare(AppState.pane_view_main.toc_open, true)
        compare(AppState.pane_view_compare.toc_open, false)
    }

    Component {
        id: pageImage
        PageImage {
            width: 20
            height: 10
        }
    }

    function test_page_image_is_an_item() {
        const item = createTemporaryObject(pageImage, test)
        verify(item !== null)
        compare(item.width, 20)
    }
}
