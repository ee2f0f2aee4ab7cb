import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 300
    height: 200

    property var keysSeen: []

    Keys.onPressed: event => top.keysSeen.push(event.key)

    Component {
        id: switchComponent

        ToggleSwitch {
            x: 20
            y: 20
            label: "Check for updates"
        }
    }

    SignalSpy {
        id: spy

        signalName: "toggled"
    }

    TestCase {
        name: "ToggleSwitch"
        when: windowShown

        function init() {
            spy.clear();
            top.keysSeen = [];
        }

        function cleanup() {
            Theme.dark = true;
        }

        function knob(sw) {
            return findChild(sw, "knob");
        }

        function test_reports_the_wish_and_keeps_its_look() {
            const sw = createTemporaryObject(switchComponent, top, { checked: true });
            spy.target = sw;
            compare(knob(sw).x, 19, "a new switch shows its state at once");
            mouseClick(sw);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], false);
            verify(sw.checked, "the user stores the value");
            sw.checked = false;
            tryCompare(knob(sw), "x", 3, 2000);
        }

        function test_keys_data() {
            return [
                { tag: "space", key: Qt.Key_Space, mods: Qt.NoModifier, toggles: true },
                { tag: "shift+space", key: Qt.Key_Space, mods: Qt.ShiftModifier, toggles: true },
                { tag: "ctrl+return", key: Qt.Key_Return, mods: Qt.ControlModifier, toggles: true },
                { tag: "escape", key: Qt.Key_Escape, mods: Qt.NoModifier, toggles: false }
            ];
        }

        function test_keys(data) {
            const sw = createTemporaryObject(switchComponent, top);
            spy.target = sw;
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(sw.activeFocus);
            keyClick(data.key, data.mods);
            compare(spy.count, data.toggles ? 1 : 0);
            if (data.toggles)
                compare(spy.signalArguments[0][0], true);
            else
                verify(top.keysSeen.indexOf(data.key) >= 0);
        }

        function test_colours() {
            const sw = createTemporaryObject(switchComponent, top, { checked: true });
            const track = sw.children[0];
            verify(Qt.colorEqual(knob(sw).color, "#0a1917"));
            Theme.dark = false;
            verify(Qt.colorEqual(knob(sw).color, "#ffffff"), "the knob changes at once");
            tryVerify(() => Qt.colorEqual(track.color, "#0d7566"), 1000);
            sw.checked = false;
            tryVerify(() => Qt.colorEqual(track.color, "#c0cecb"), 1000);
            compare(track.border.width, 0);
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            compare(track.border.width, 2);
            verify(Qt.colorEqual(track.border.color, "#0e1e1d"));
        }
    }
}
