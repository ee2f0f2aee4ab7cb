import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 500
    height: 200

    property var keysSeen: []

    Keys.onPressed: event => top.keysSeen.push(event.key)

    Component {
        id: chipComponent

        ChoiceChip {
            framed: true
            segmentWidth: 96
            label: "List"
            options: ["Search", "History", "Favourites"]
        }
    }

    SignalSpy {
        id: spy

        signalName: "optionChosen"
    }

    TestCase {
        name: "ChoiceChip"
        when: windowShown

        function init() {
            top.keysSeen = [];
            spy.clear();
        }

        function cleanup() {
            Theme.dark = true;
        }

        function marker(chip) {
            return findChild(chip, "marker");
        }

        function test_geometry_data() {
            return [
                { tag: "framed three", framed: true, n: 3, w: 96, width: 298, first: 3 },
                { tag: "plain three", framed: false, n: 3, w: 96, width: 292, first: 0 },
                { tag: "framed one", framed: true, n: 1, w: 44, width: 50, first: 3 },
                { tag: "empty", framed: true, n: 0, w: 64, width: 6, first: 3 }
            ];
        }

        function test_geometry(data) {
            const options = ["A", "B", "C"].slice(0, data.n);
            const chip = createTemporaryObject(chipComponent, top,
                { framed: data.framed, segmentWidth: data.w, options: options });
            compare(chip.width, data.width);
            compare(chip.height, 36);
            compare(marker(chip).x, data.first);
            compare(marker(chip).width, data.w);
            compare(marker(chip).height, 30);
        }

        function test_click_reports_without_choosing() {
            const chip = createTemporaryObject(chipComponent, top);
            spy.target = chip;
            mouseClick(chip, 3 + 2 * 98 + 40, 18);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], 2);
            compare(chip.selectedIndex, 0, "the owner stores the index, not the chip");
            // Choosing the chosen option again reports it again.
            mouseClick(chip, 3 + 40, 18);
            compare(spy.signalArguments[1][0], 0);
        }

        function test_marker_glides_to_the_bound_index() {
            const chip = createTemporaryObject(chipComponent, top);
            chip.selectedIndex = 2;
            verify(marker(chip).x < 199, "animated, not jumped");
            tryCompare(marker(chip), "x", 199, 1000);
            chip.selectedIndex = -1;
            verify(!marker(chip).visible);
        }

        function test_keys_choose_and_others_pass_through() {
            const chip = createTemporaryObject(chipComponent, top);
            spy.target = chip;
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Tab);
            keyClick(Qt.Key_Space);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], 1);
            keyClick(Qt.Key_Return);
            compare(spy.count, 2);
            keyClick(Qt.Key_Left);
            keyClick(Qt.Key_A);
            compare(spy.count, 2);
            compare(top.keysSeen.filter(k => k !== Qt.Key_Tab), [Qt.Key_Left, Qt.Key_A]);
        }

        function test_colours_follow_the_theme() {
            const chip = createTemporaryObject(chipComponent, top);
            verify(Qt.colorEqual(chip.color, "#0e1618"));
            verify(Qt.colorEqual(marker(chip).color, "#248fe3d1"));
            Theme.dark = false;
            verify(Qt.colorEqual(chip.color, "#e6eceb"));
            verify(Qt.colorEqual(marker(chip).border.color, "#4d0d7566"));
            chip.framed = false;
            verify(Qt.colorEqual(chip.color, "transparent"));
        }
    }
}
