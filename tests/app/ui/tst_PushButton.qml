import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 400
    height: 200

    property var keysSeen: []

    Keys.onPressed: event => top.keysSeen.push(event.key)

    Component {
        id: buttonComponent

        PushButton {
            x: 20
            y: 20
            text: "Browse…"
        }
    }

    Component {
        id: metricsComponent

        TextMetrics {
            font.family: Theme.fontBody
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
    }

    SignalSpy {
        id: spy

        signalName: "clicked"
    }

    TestCase {
        name: "PushButton"
        when: windowShown

        function init() {
            spy.clear();
            top.keysSeen = [];
        }

        function cleanup() {
            Theme.dark = true;
        }

        function test_width_follows_the_label() {
            const button = createTemporaryObject(buttonComponent, top);
            const metrics = createTemporaryObject(metricsComponent, top, { text: "Browse…" });
            compare(button.height, 34);
            fuzzyCompare(button.width, metrics.advanceWidth + 28, 1.5);
            const before = button.width;
            button.text = "Delete and rebuild";
            verify(button.width > before);
            compare(button.height, 34);
        }

        function test_click_activates_without_focus_and_keys_after_tab() {
            const button = createTemporaryObject(buttonComponent, top);
            spy.target = button;
            mouseClick(button);
            compare(spy.count, 1);
            verify(!button.activeFocus);
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(button.activeFocus);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Down);
            compare(spy.count, 3);
            verify(top.keysSeen.indexOf(Qt.Key_Down) >= 0);
            compare(button.Accessible.name, "Browse…");
        }

        function test_looks_data() {
            return [
                { tag: "plain dark", kind: "plain", dark: true, border: "#2d4447", width: 1, focus: "#8fe3d1" },
                { tag: "plain light", kind: "plain", dark: false, border: "#c0cecb", width: 1, focus: "#0d7566" },
                { tag: "accent dark", kind: "accent", dark: true, border: null, width: 0, focus: "#e6eeec" },
                { tag: "danger light", kind: "danger", dark: false, border: "#66c23a26", width: 1, focus: "#0d7566" }
            ];
        }

        function test_looks(data) {
            Theme.dark = data.dark;
            const button = createTemporaryObject(buttonComponent, top, { kind: data.kind });
            const body = button.children[0];
            compare(body.border.width, data.width);
            if (data.border)
                verify(Qt.colorEqual(body.border.color, data.border), body.border.color);
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            compare(body.border.width, 2);
            verify(Qt.colorEqual(body.border.color, data.focus));
        }

        function test_accent_hover_brightens_by_six_percent() {
            const button = createTemporaryObject(buttonComponent, top, { kind: "accent" });
            const base = button.baseFill;
            const hover = button.hoverFill;
            fuzzyCompare(hover.hsvValue, Math.min(base.hsvValue * 1.06, 1), 0.01);
            fuzzyCompare(hover.hsvHue, base.hsvHue, 0.01);
            compare(hover.a, base.a);
            verify(Qt.colorEqual(button.labelColor, "#0a1917"));
            Theme.dark = false;
            verify(Qt.colorEqual(button.labelColor, "#ffffff"));
        }

        function test_press_shrinks_about_the_centre() {
            const button = createTemporaryObject(buttonComponent, top);
            mousePress(button);
            tryCompare(button, "scale", 0.97);
            mouseRelease(button);
            tryCompare(button, "scale", 1.0);
        }
    }
}
