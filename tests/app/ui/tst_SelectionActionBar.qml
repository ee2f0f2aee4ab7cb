import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

Rectangle {
    id: host

    width: 900
    height: 700
    color: "#101b1e"

    property var keysSeen: []

    Keys.onPressed: event => host.keysSeen.push(event.key)

    // What the bar reads of a pane's view state.
    QtObject {
        id: paneView

        property string selection_label: ""
        property int selected_words: 0
        property bool is_area_selection: false
        property bool table_selection: false
        property bool table_started: false
        property var selection_boxes: []
    }

    Component {
        id: barComponent

        // A page sheet of 600 × 800 centred in a 852 × 634 page area, not scrolled: its left edge
        // lies at 24 + 126 = 150 and its top at 66 + 0 = 66 (the page is taller than the area).
        SelectionActionBar {
            view: paneView
            contentWidth: 852
            contentHeight: 800
            sheetWidth: 600
            sheetHeight: 800
        }
    }

    TestCase {
        name: "SelectionActionBar"
        when: windowShown

        function init() {
            Bridge.reset();
            host.keysSeen = [];
            paneView.selection_label = "";
            paneView.selected_words = 0;
            paneView.is_area_selection = false;
            paneView.table_selection = false;
            paneView.table_started = false;
            paneView.selection_boxes = [Qt.rect(0.2, 0.2, 0.5, 0.1)];
            mouseMove(host, 1, 1);
        }

        function make(props) {
            const bar = createTemporaryObject(barComponent, host, props || {});
            verify(bar !== null);
            waitForRendering(bar);
            return bar;
        }

        function shownButtons(bar) {
            const names = ["copy_button", "quote_button", "search_button", "copy_table_button",
                           "append_table_button", "copy_text_button", "image_button", "float_button"];
            return names.filter(n => findChild(bar, n).visible);
        }

        function test_buttons_follow_the_selection_data() {
            return [
                { tag: "reading a text selection", area: false, words: 0, table: false, append: false, shown: [] },
                { tag: "ten words", area: false, words: 10, table: false, append: false,
                  shown: ["copy_button", "quote_button", "search_button"] },
                { tag: "eleven words", area: false, words: 11, table: false, append: false,
                  shown: ["copy_button", "quote_button"] },
                { tag: "area without words", area: true, words: 0, table: false, append: false,
                  shown: ["image_button", "float_button"] },
                { tag: "area with words", area: true, words: 4, table: false, append: false,
                  shown: ["copy_text_button", "image_button", "float_button"] },
                { tag: "area with a table", area: true, words: 20, table: true, append: false,
                  shown: ["copy_table_button", "image_button", "float_button"] },
                { tag: "table after a copied table", area: true, words: 20, table: true, append: true,
                  shown: ["copy_table_button", "append_table_button", "image_button", "float_button"] }
            ];
        }

        function test_buttons_follow_the_selection(data) {
            paneView.is_area_selection = data.area;
            paneView.selected_words = data.words;
            paneView.table_selection = data.table;
            paneView.table_started = data.append;
            const bar = make();
            compare(shownButtons(bar), data.shown);
            // The row closes up: present cells start 2 px after each other from x 3.
            const row = findChild(bar, "row");
            let x = 0;
            for (let i = 0; i < row.children.length; ++i) {
                const c = row.children[i];
                if (!c.visible)
                    continue;
                // The layout snaps the text buttons to whole pixels.
                fuzzyCompare(c.x, x, 1, c.objectName);
                compare(c.height, 30);
                x = c.x + c.width + 2;
            }
            fuzzyCompare(bar.barWidth, x - 2 + 6, 1);
        }

        function test_empty_status_still_reserves_its_width() {
            const bar = make();
            compare(bar.barWidth, 3 + 54 + 2 + 30 + 3);
            compare(findChild(bar, "bar").height, 36);
        }

        function test_actions_send_their_routes_data() {
            return [
                { tag: "copy", area: false, table: false, button: "copy_button", call: "copy_selection", args: [1, "text"] },
                { tag: "quote", area: false, table: false, button: "quote_button", call: "copy_selection", args: [1, "quote"] },
                { tag: "search", area: false, table: false, button: "search_button", call: "search_for_selection", args: [1] },
                { tag: "copy table", area: true, table: true, button: "copy_table_button", call: "copy_selection", args: [1, "table"] },
                { tag: "append table", area: true, table: true, button: "append_table_button", call: "copy_selection", args: [1, "table_append"] },
                { tag: "copy text", area: true, table: false, button: "copy_text_button", call: "copy_selection", args: [1, "text"] },
                { tag: "image", area: true, table: false, button: "image_button", call: "copy_selection", args: [1, "image"] },
                { tag: "clear", area: true, table: false, button: "clear_button", call: "clear_pane_selection", args: [1] }
            ];
        }

        function test_actions_send_their_routes(data) {
            paneView.is_area_selection = data.area;
            paneView.selected_words = 3;
            paneView.table_selection = data.table;
            paneView.table_started = true;
            const bar = make({ paneIndex: 1 });
            mouseClick(findChild(bar, data.button));
            compare(Bridge.count(data.call), 1);
            compare(Bridge.last_args(data.call), data.args);
            compare(Bridge.calls.length, 1, "one request, nothing else");
        }

        function test_float_sends_the_selection_in_window_coordinates() {
            paneView.is_area_selection = true;
            const bar = make();
            mouseClick(findChild(bar, "float_button"));
            const args = Bridge.last_args("float_selection");
            const at = host.mapToItem(null, 150 + 0.2 * 600, 66 + 0.2 * 800);
            compare(args[0], 0);
            fuzzyCompare(args[1], at.x, 0.01);
            fuzzyCompare(args[2], at.y, 0.01);
            fuzzyCompare(args[3], 0.5 * 600, 0.01);
            fuzzyCompare(args[4], 0.1 * 800, 0.01);
        }

        function test_keys_activate_the_focused_button() {
            paneView.selected_words = 2;
            const bar = make();
            host.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(findChild(bar, "copy_button").item.activeFocus);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return, Qt.ShiftModifier);
            compare(Bridge.count("copy_selection"), 2);
            keyClick(Qt.Key_C);
            verify(host.keysSeen.indexOf(Qt.Key_C) >= 0);
        }

        // Selection right edge in pane x (fraction of the 600 px sheet from x 150), bottom and top in
        // pane y (from y 66 over 800 px); the expected bar position.
        function test_placement_data() {
            return [
                { tag: "below, right edges aligned", right: 0.7, top: 0.2, bottom: 0.3,
                  x: (w) => 150 + 0.7 * 600 - w, y: () => 66 + 0.3 * 800 + 8 },
                { tag: "near the right edge", right: 1.3, top: 0.2, bottom: 0.3,
                  x: (w) => 900 - w - 16, y: () => 66 + 0.3 * 800 + 8 },
                { tag: "near the left edge", right: -0.2, top: 0.2, bottom: 0.3,
                  x: () => 16, y: () => 66 + 0.3 * 800 + 8 },
                { tag: "above when no room below", right: 0.7, top: 0.6, bottom: 0.72,
                  x: (w) => 150 + 0.7 * 600 - w, y: () => 66 + 0.6 * 800 - 44 },
                { tag: "not above the page area", right: 0.7, top: 0.01, bottom: 0.72,
                  x: (w) => 150 + 0.7 * 600 - w, y: () => 66 }
            ];
        }

        function test_placement(data) {
            paneView.selection_boxes = [Qt.rect(data.right - 0.3, data.top, 0.3, data.bottom - data.top)];
            const bar = make();
            fuzzyCompare(bar.barX, data.x(bar.barWidth), 0.01);
            compare(findChild(bar, "bar").x, bar.barX);
            fuzzyCompare(bar.barY, data.y(), 0.01);
            verify(bar.barX >= 16 && bar.barX + bar.barWidth <= host.width - 16, "inside the pane");
        }

        function test_placement_follows_scrolling_and_narrow_panes() {
            paneView.selection_boxes = [Qt.rect(0.1, 0.2, 0.6, 0.1)];
            const bar = make();
            const before = bar.barX;
            bar.scrollX = -40;
            bar.scrollY = -100;
            fuzzyCompare(bar.barX, before - 40, 0.01);
            fuzzyCompare(bar.barY, 66 - 100 + 0.3 * 800 + 8, 0.01);
            host.width = bar.barWidth + 20;
            compare(bar.barX, 16);
            host.width = 900;
        }

        function test_colours_do_not_follow_the_theme() {
            paneView.selection_label = "3 words";
            const bar = make();
            const status = findChild(bar, "status");
            compare(status.text, "3 words");
            compare(status.color, Qt.color("#8ea6a2"));
            Theme.dark = false;
            compare(findChild(bar, "frame").color, Qt.color("#c40a1214"));
            compare(status.color, Qt.color("#8ea6a2"));
            Theme.dark = true;
        }
    }
}
