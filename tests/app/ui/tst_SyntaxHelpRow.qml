import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 500
    height: 200

    Component {
        id: rowComponent

        SyntaxHelpRow {
            x: 10
            y: 10
            width: 360
            token: "A OR B"
            explanation: "Match either word: buck OR boost"
        }
    }

    SignalSpy {
        id: spy

        signalName: "clicked"
    }

    TestCase {
        name: "SyntaxHelpRow"
        when: windowShown

        function init() {
            spy.clear();
            mouseMove(top, 490, 190);
        }

        function cleanup() {
            Theme.dark = true;
        }

        function test_pill_width_rule() {
            const row = createTemporaryObject(rowComponent, top, { token: "-" });
            const pill = findChild(row, "pill");
            compare(pill.width, 30);
            compare(pill.x, 6);
            compare(pill.height, 22);
            compare(pill.y, 5);
            row.token = "file:manual author:Lee";
            verify(pill.width > 30);
            compare(findChild(row, "explanation").x, 6 + pill.width + 10);
        }

        function test_hover_colours() {
            const row = createTemporaryObject(rowComponent, top);
            const pill = findChild(row, "pill");
            verify(Qt.colorEqual(row.color, "transparent"));
            verify(Qt.colorEqual(pill.color, "#172427"));
            mouseMove(row, 200, 16);
            tryVerify(() => row.hovered);
            verify(Qt.colorEqual(row.color, "#172427"));
            verify(Qt.colorEqual(pill.color, "#1d2d30"));
            Theme.dark = false;
            verify(Qt.colorEqual(pill.color, "#e4eceb"));
        }

        function test_click_label_and_elision() {
            const row = createTemporaryObject(rowComponent, top, { width: 200 });
            spy.target = row;
            mouseClick(row, 150, 16);
            compare(spy.count, 1);
            compare(row.Accessible.name, "A OR B: Match either word: buck OR boost");
            verify(findChild(row, "explanation").truncated);
            compare(findChild(row, "explanation").lineCount, 1);
        }
    }
}
