import QtQuick
import QtTest
import VornPdf

Rectangle {
    id: top

    width: 300
    height: 200
    color: "#000000"

    property var keysSeen: []

    Keys.onPressed: event => top.keysSeen.push(event.key)

    Component {
        id: buttonComponent

        TooltipIconButton {
            x: 20
            y: 20
            glyph: 19
            tooltip: "Fit page"
        }
    }

    SignalSpy {
        id: spy

        signalName: "clicked"
    }

    TestCase {
        name: "TooltipIconButton"
        when: windowShown

        function init() {
            spy.clear();
            top.keysSeen = [];
            mouseMove(top, 290, 190);
        }

        function cleanup() {
            Theme.dark = true;
        }

        // A resized window can move a button away from under a resting pointer without telling
        // it: it looks hovered again only once the pointer moves over it.
        function test_a_resize_ends_the_hover_until_the_pointer_moves() {
            const button = createTemporaryObject(buttonComponent, top);
            const window = top.Window.window;
            const width = window.width;
            mouseMove(button, 10, 10);
            tryVerify(() => button.hovered);
            window.width = width + 40;
            tryVerify(() => !button.hovered);
            window.width = width;
            waitForRendering(top);  // the window has taken its size back
            mouseMove(button, 12, 10);
            tryVerify(() => button.hovered);
        }

        function test_click_and_keys_activate() {
            const button = createTemporaryObject(buttonComponent, top);
            spy.target = button;
            compare(button.width, 34);
            mouseClick(button);
            compare(spy.count, 1);
            verify(!button.activeFocus, "a click does not take focus");
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(button.activeFocus);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(spy.count, 3);
            keyClick(Qt.Key_Escape);
            compare(spy.count, 3);
            verify(top.keysSeen.indexOf(Qt.Key_Escape) >= 0, "other keys pass on");
        }

        function test_unavailable_button_is_dimmed_and_inert() {
            const button = createTemporaryObject(buttonComponent, top, { available: false });
            spy.target = button;
            compare(button.opacity, 0.4);
            mouseClick(button);
            compare(spy.count, 0);
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            verify(!button.activeFocus);
        }

        function test_glyph_colours_data() {
            return [
                { tag: "overlay rest", overlay: true, toggled: false, dark: true, hover: false, colour: "#b8cbc7" },
                { tag: "overlay hover", overlay: true, toggled: false, dark: false, hover: true, colour: "#ffffff" },
                { tag: "toggled dark", overlay: true, toggled: true, dark: true, hover: false, colour: "#f4c152" },
                { tag: "toggled light", overlay: true, toggled: true, dark: false, hover: true, colour: "#d39410" },
                { tag: "themed rest light", overlay: false, toggled: false, dark: false, hover: false, colour: "#3b5351" },
                { tag: "themed hover dark", overlay: false, toggled: false, dark: true, hover: true, colour: "#e6eeec" }
            ];
        }

        function test_glyph_colours(data) {
            Theme.dark = data.dark;
            const button = createTemporaryObject(buttonComponent, top,
                { overlay: data.overlay, toggled: data.toggled, glyph: 14, size: 36 });
            if (data.hover) {
                mouseMove(button, 5, 5);
                tryVerify(() => button.hovered);
            }
            const glyph = findChild(button, "glyph");
            verify(Qt.colorEqual(glyph.color, data.colour), glyph.color);
        }

        function test_focus_ring_and_radius() {
            const button = createTemporaryObject(buttonComponent, top, { size: 36, overlay: false });
            const body = findChild(button, "body");
            compare(body.radius, 36 * 0.28);
            compare(body.border.width, 0);
            top.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            compare(body.border.width, 2);
        }

        function test_tooltip_text_and_label() {
            const button = createTemporaryObject(buttonComponent, top);
            compare(button.Accessible.name, "Fit page");
            mouseMove(button, 10, 10);
            const tip = findChild(button, "tooltip");
            tryCompare(tip, "shown", true, 2000);
            verify(tip.forceLight, "overlay tooltips stay light");
            button.tooltip = "";
            verify(!tip.active);
        }
    }
}
