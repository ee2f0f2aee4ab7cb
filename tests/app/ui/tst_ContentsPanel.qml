import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

Rectangle {
    id: host

    width: 900
    height: 700
    color: "#101b1e"

    property int closedCount: 0

    // What the panel reads and writes of a pane's view state; the rows are plain records here.
    QtObject {
        id: paneView

        property var toc_rows: []
        property string toc_filter: ""
        property int toc_entry: -1
        property int toc_row: -1
        property bool toc_open: true
    }

    Component {
        id: panelComponent

        ContentsPanel {
            view: paneView
            onClosed: host.closedCount += 1
        }
    }

    TestCase {
        name: "ContentsPanel"
        when: windowShown

        function entries(n) {
            const rows = [];
            for (let i = 0; i < n; ++i)
                rows.push({ title: "Section " + (i + 1), depth: i % 3, index: i, page: i + 2 });
            return rows;
        }

        function init() {
            Bridge.reset();
            host.width = 900;
            host.height = 700;
            host.closedCount = 0;
            paneView.toc_rows = entries(3);
            paneView.toc_filter = "";
            paneView.toc_entry = -1;
            paneView.toc_row = -1;
            paneView.toc_open = true;
        }

        function make(props) {
            const panel = createTemporaryObject(panelComponent, host, props || {});
            verify(panel !== null);
            waitForRendering(panel);
            return panel;
        }

        function row(panel, i) {
            return findChild(panel, "entry_" + i);
        }

        function test_card_size_data() {
            return [
                { tag: "three entries, tall pane", n: 3, w: 900, h: 700, compact: false, cw: 420, ch: 142, cx: 16 },
                { tag: "forty entries, 600 high", n: 40, w: 900, h: 600, compact: false, cw: 420, ch: 460, cx: 16 },
                { tag: "narrow pane", n: 3, w: 300, h: 700, compact: false, cw: 268, ch: 142, cx: 16 },
                { tag: "narrow compact pane", n: 3, w: 300, h: 700, compact: true, cw: 276, ch: 142, cx: 12 },
                { tag: "no entries", n: 0, w: 900, h: 700, compact: false, cw: 420, ch: 52, cx: 16 }
            ];
        }

        function test_card_size(data) {
            paneView.toc_rows = entries(data.n);
            host.width = data.w;
            host.height = data.h;
            const panel = make({ compact: data.compact });
            const card = findChild(panel, "card");
            compare(card.width, data.cw);
            compare(card.height, data.ch);
            compare(card.x, data.cx);
            compare(card.y, 58);
            compare(findChild(panel, "list").height, data.ch - 52);
        }

        function test_rows_indent_mark_and_open() {
            paneView.toc_rows = [
                { title: "Intro", depth: 0, index: 0, page: 1 },
                { title: "Deeper", depth: 2, index: 1, page: 3 },
                { title: "Deepest", depth: 9, index: 2, page: 7 }
            ];
            paneView.toc_entry = 1;
            paneView.toc_row = 1;
            const panel = make({ paneIndex: 1 });
            const xs = [12, 40, 82];
            for (let i = 0; i < 3; ++i)
                compare(findChild(row(panel, i), "title").x, xs[i]);
            const title0 = findChild(row(panel, 0), "title");
            compare(title0.width, 420 - 12 - 56);
            compare(findChild(row(panel, 0), "page").x, 420 - 52);
            compare(findChild(row(panel, 0), "page").text, "1");
            // The entry of the page on screen is marked; the keyboard row starts on it.
            const current = findChild(row(panel, 1), "title");
            compare(current.color, Qt.color("#8fe3d1"));
            compare(current.font.weight, Font.DemiBold);
            verify(findChild(row(panel, 1), "current_bar").visible);
            verify(!findChild(row(panel, 0), "current_bar").visible);
            compare(panel.currentRow, 1);
            compare(findChild(row(panel, 1), "background").color, Qt.color("#17ffffff"));
            mouseClick(row(panel, 2));
            compare(Bridge.last_args("show_pane_page"), [1, 7]);
            verify(!paneView.toc_open, "choosing an entry closes the panel");
            compare(host.closedCount, 1);
        }

        function test_keys_move_open_and_close() {
            const panel = make();
            const input = findChild(panel, "filter").inputItem;
            verify(input.activeFocus, "the filter field takes the keys");
            keyClick(Qt.Key_Up);
            compare(panel.currentRow, 0, "Up on the first row stays");
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            compare(panel.currentRow, 2, "Down on the last row stays");
            compare(input.text, "", "the arrows never reach the field");
            keyClick(Qt.Key_Return);
            compare(Bridge.last_args("show_pane_page"), [0, 4]);
            verify(!paneView.toc_open);
        }

        function test_escape_closes_from_the_field() {
            const panel = make();
            keyClick(Qt.Key_Escape);
            verify(!paneView.toc_open);
            compare(Bridge.count("show_pane_page"), 0);
        }

        function test_return_on_no_rows_does_nothing() {
            paneView.toc_rows = [];
            const panel = make();
            keyClick(Qt.Key_Down);
            compare(panel.currentRow, 0);
            keyClick(Qt.Key_Return);
            compare(Bridge.count("show_pane_page"), 0);
            verify(paneView.toc_open);
        }

        function test_return_after_the_list_shrank_opens_the_first_entry() {
            paneView.toc_rows = entries(5);
            paneView.toc_row = 4;
            const panel = make();
            compare(panel.currentRow, 4);
            paneView.toc_rows = entries(2);
            keyClick(Qt.Key_Return);
            compare(Bridge.last_args("show_pane_page"), [0, 2]);
        }

        function test_filter_edits_reset_the_row_and_the_scroll() {
            paneView.toc_rows = entries(40);
            paneView.toc_row = 10;
            const panel = make();
            const list = findChild(panel, "list");
            compare(panel.currentRow, 10);
            // The keyboard row is the third visible row.
            compare(list.contentY, 30 * 8);
            keyClick(Qt.Key_S);
            compare(Bridge.last_args("filter_pane_contents"), [0, "s"]);
            compare(paneView.toc_filter, "s");
            compare(panel.currentRow, 0);
            compare(list.contentY, 0);
        }

        function test_opening_near_the_end_does_not_scroll_past_it() {
            paneView.toc_rows = entries(40);
            paneView.toc_row = 39;
            const panel = make();
            compare(findChild(panel, "list").contentY, 40 * 30 - (700 - 140 - 52));
        }

        function test_arrows_keep_the_row_in_view() {
            paneView.toc_rows = entries(40);
            host.height = 400;  // card 260, list 208: six rows and a bit
            const panel = make();
            const list = findChild(panel, "list");
            for (let i = 0; i < 10; ++i)
                keyClick(Qt.Key_Down);
            compare(panel.currentRow, 10);
            compare(list.contentY, 30 * 11 - 208);
            for (let i = 0; i < 10; ++i)
                keyClick(Qt.Key_Up);
            compare(list.contentY, 0);
        }

        function test_filtered_out_entry_is_not_marked() {
            paneView.toc_entry = 1;
            paneView.toc_rows = [{ title: "Section 1", depth: 0, index: 0, page: 2 },
                             { title: "Section 3", depth: 0, index: 2, page: 4 }];
            const panel = make();
            verify(!findChild(row(panel, 0), "current_bar").visible);
            verify(!findChild(row(panel, 1), "current_bar").visible);
        }

        function test_reopening_shows_the_stored_filter() {
            paneView.toc_filter = "sec";
            const panel = make();
            compare(findChild(panel, "filter").text, "sec");
            compare(Bridge.count("filter_pane_contents"), 0);
        }

        function test_clicks_outside_the_card_close_it_clicks_on_it_do_not() {
            const panel = make();
            const card = findChild(panel, "card");
            mouseClick(card, card.width / 2, card.height - 3);
            verify(paneView.toc_open);
            mouseClick(panel, 600, 600);
            verify(!paneView.toc_open);
        }

        function test_close_button() {
            const panel = make();
            const button = findChild(panel, "close_button");
            compare(button.Accessible.name, "Close contents");
            mouseClick(button);
            verify(!paneView.toc_open);
            compare(host.closedCount, 1);
        }
    }
}
