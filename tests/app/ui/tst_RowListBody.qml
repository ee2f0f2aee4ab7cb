import QtQuick
import QtTest
import VornPdf

import "../../../app/ui/widgets/SizeRules.js" as SizeRules

Item {
    id: top

    width: 400
    height: 300

    Component {
        id: bodyComponent

        RowListBody {
            width: 400
            height: 300
            model: 3
            delegate: Rectangle {
                color: "#336699"
            }
        }
    }

    Component {
        id: headerComponent

        Rectangle {
            implicitHeight: 36
            color: "#000000"
        }
    }

    TestCase {
        name: "RowListBody"
        when: windowShown

        function test_rows_geometry() {
            const body = createTemporaryObject(bodyComponent, top);
            compare(body.rowCount, 3);
            compare(body.contentHeight, 194);
            const ys = [8, 66, 124];
            for (let i = 0; i < 3; ++i) {
                const row = body.rowAt(i);
                const at = row.mapToItem(body.scrollView, 0, 0);
                compare(at.x, 8);
                compare(at.y, ys[i]);
                compare(row.width, body.scrollView.availableWidth - 16);
                compare(row.height, 54);
            }
            body.width = 600;
            compare(body.rowAt(0).width, body.scrollView.availableWidth - 16);
        }

        // Favourites have no limit: a list of 100,000 entries makes only the rows near the view.
        function test_a_long_list_makes_only_the_rows_in_view() {
            const body = createTemporaryObject(bodyComponent, top, { model: 100000 });
            compare(body.rowCount, 100000);
            verify(body.rowAt(0) !== null);
            compare(body.rowAt(99999), null);
            verify(body.scrollView.contentItem.children.length < 40);
            body.scrollView.positionViewAtEnd();
            const last = body.rowAt(99999);
            verify(last !== null);
            compare(last.height, 54);
            verify(body.scrollView.contentItem.children.length < 40);
        }

        function test_header_takes_its_height_and_the_list_the_rest() {
            const body = createTemporaryObject(bodyComponent, top, { header: headerComponent });
            tryCompare(body.scrollView, "height", 300 - 36);
            body.headerShown = false;
            tryCompare(body.scrollView, "height", 300);
            body.height = 20;
            tryVerify(() => body.scrollView.height >= 50);
        }

        function test_size_rules_data() {
            return [
                { tag: "plain term", label: -1, text: 40, plain: true, width: 2 + 40 + 5 + 18 + 3 },
                { tag: "field chip", label: -1, text: 40, plain: false, width: 8 + 40 + 5 + 18 + 3 },
                { tag: "labelled", label: 30, text: 40, plain: false, width: 8 + 30 + 5 + 40 + 5 + 18 + 3 }
            ];
        }

        function test_size_rules(data) {
            compare(SizeRules.chipWidth(data.label, data.text, data.plain), data.width);
        }

        function test_row_and_list_rules() {
            compare(SizeRules.chipRowPositions([50, 70, 30]), [0, 56, 132]);
            compare(SizeRules.listContentHeight(0), 24);
            compare(SizeRules.listContentHeight(3), 194);
            compare(SizeRules.listRowY(2), 124);
            compare(SizeRules.libraryRowTextWidth(300), 300 - 12 - 10 - 30 - 10);
            compare(SizeRules.libraryRowTextWidth(40), 0);
        }
    }
}
