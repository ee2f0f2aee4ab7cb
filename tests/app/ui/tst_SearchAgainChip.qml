import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 400
    height: 200

    Component {
        id: chipComponent

        SearchAgainChip {
            x: 10
            y: 10
            width: 220
            query: "buck converter"
        }
    }

    SignalSpy {
        id: spy

        signalName: "clicked"
    }

    TestCase {
        name: "SearchAgainChip"
        when: windowShown

        function init() {
            spy.clear();
            mouseMove(top, 390, 190);
        }

        function cleanup() {
            Theme.dark = true;
        }

        function test_hover_lights_the_row() {
            const chip = createTemporaryObject(chipComponent, top);
            verify(Qt.colorEqual(chip.color, "transparent"));
            mouseMove(chip, 50, 10);
            tryVerify(() => chip.hovered);
            verify(Qt.colorEqual(chip.color, "#172427"));
            Theme.dark = false;
            verify(Qt.colorEqual(chip.color, "#ffffff"));
            mouseMove(top, 390, 190);
            tryVerify(() => Qt.colorEqual(chip.color, "transparent"));
        }

        function test_click_and_label() {
            const chip = createTemporaryObject(chipComponent, top);
            spy.target = chip;
            mouseClick(chip);
            compare(spy.count, 1);
            compare(chip.Accessible.name, "Search again for buck converter");
            chip.query = "";
            compare(chip.Accessible.name, "Search again for ");
            compare(chip.height, 32);
        }

        function test_long_query_elides_on_one_line() {
            const chip = createTemporaryObject(chipComponent, top,
                { query: "a very long earlier query that cannot fit in the row at all <b>x</b>" });
            const text = chip.children[1];
            compare(text.x, 32);
            compare(text.width, 220 - 40);
            verify(text.truncated);
            compare(text.lineCount, 1);
            compare(text.textFormat, Text.PlainText);
        }
    }
}
