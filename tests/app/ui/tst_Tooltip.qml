import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 400
    height: 300

    Component {
        id: hostComponent

        Rectangle {
            property alias tip: tip

            x: 40
            y: 40
            width: 60
            height: 40
            color: "#333333"

            Tooltip {
                id: tip

                text: "Settings"
            }
        }
    }

    Component {
        id: areaHostComponent

        Rectangle {
            property alias tip: tip
            property alias area: area

            x: 40
            y: 40
            width: 60
            height: 40

            MouseArea {
                id: area

                anchors.fill: parent
                hoverEnabled: true
            }

            Tooltip {
                id: tip

                area: area
                text: "Send feedback"
            }
        }
    }

    // A button near the right edge of a narrow window (the clips board) with a long tooltip.
    Component {
        id: windowHostComponent

        Rectangle {
            property alias tip: tip

            x: 340
            y: 40
            width: 28
            height: 28

            Tooltip {
                id: tip

                ownWindow: true
                forceLight: true
                text: "Opacity away from the board: 45% (or scroll)"
            }
        }
    }

    TestCase {
        name: "Tooltip"
        when: windowShown

        function init() {
            mouseMove(top, 300, 280);
        }

        function cleanup() {
            Theme.dark = true;
        }

        // In a window of its own the bubble shows its whole text, 8 px below the pointer on the
        // screen, however little of the host window is left beside the control; it closes when
        // the pointer leaves, and with its control.
        function test_own_window_shows_the_whole_text() {
            const host = createTemporaryObject(windowHostComponent, top);
            mouseMove(host, 10, 12);
            tryCompare(host.tip, "shown", true, 2000);
            const bubble = host.tip.bubble;
            const popup = bubble.Window.window;
            verify(popup !== null && popup !== top.Window.window, "the bubble has a window of its own");
            verify(popup.visible);
            verify(bubble.implicitWidth > top.width - 340, "the text is wider than the room left");
            compare(bubble.width, bubble.implicitWidth);
            compare(popup.width, Math.ceil(bubble.implicitWidth));
            const pointer = host.mapToGlobal(10, 12);
            compare(popup.y, pointer.y + 8);
            mouseMove(top, 300, 280);
            tryCompare(host.tip, "shown", false);
            verify(!popup.visible);
            mouseMove(host, 10, 12);
            tryCompare(host.tip, "shown", true, 2000);
            host.visible = false;
            tryCompare(host.tip, "shown", false);
            verify(!popup.visible);
        }

        function test_shows_after_the_pointer_rests() {
            const host = createTemporaryObject(hostComponent, top);
            const started = Date.now();
            mouseMove(host, 10, 12);
            verify(!host.tip.shown);
            verify(host.tip.waiting);
            tryCompare(host.tip, "shown", true, 2000);
            verify(Date.now() - started >= 480, "shown after " + (Date.now() - started) + " ms");
        }

        function test_bubble_opens_8_px_below_the_pointer() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 20, 15);
            tryCompare(host.tip, "shown", true, 2000);
            const corner = host.tip.bubble.mapToItem(host, 0, 0);
            compare(corner.x, 20);
            compare(corner.y, 15 + 8);
            compare(host.tip.bubble.width, host.tip.bubble.implicitWidth);
            compare(host.tip.bubble.radius, 7);
        }

        function test_moving_restarts_the_wait_and_leaving_cancels_it() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 5, 5);
            verify(host.tip.waiting);
            mouseMove(host, 30, 20);
            verify(host.tip.waiting);
            mouseMove(top, 300, 280);
            verify(!host.tip.waiting);
            verify(!host.tip.shown);
        }

        function test_leaving_closes_and_clicks_do_not() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 10, 10);
            tryCompare(host.tip, "shown", true, 2000);
            mouseClick(host, 10, 10);
            verify(host.tip.shown);
            mouseMove(top, 300, 280);
            tryCompare(host.tip, "shown", false);
        }

        function test_inverted_colours_and_force_light() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 10, 10);
            tryCompare(host.tip, "shown", true, 2000);
            const bubble = host.tip.bubble;
            verify(Qt.colorEqual(bubble.color, "#e6eeec"));
            Theme.dark = false;
            verify(Qt.colorEqual(bubble.color, "#0e1e1d"), "recoloured while open");
            host.tip.forceLight = true;
            verify(Qt.colorEqual(bubble.color, "#e6eeec"));
        }

        function test_bubble_stays_inside_the_window() {
            const host = createTemporaryObject(hostComponent, top, { x: 330, y: 250 });
            host.tip.text = "Searching only /home/lee/Documents/datasheets";
            mouseMove(host, 55, 35);
            tryCompare(host.tip, "shown", true, 2000);
            const corner = host.tip.bubble.mapToItem(top, 0, 0);
            verify(corner.x >= 0 && corner.x + host.tip.bubble.width <= top.width, "x " + corner.x);
            verify(corner.y + host.tip.bubble.height <= top.height, "y " + corner.y);
            // Moved back under the pointer, the bubble leaves the hover with its control.
            verify(host.tip.hovered);
            verify(host.tip.shown);
        }

        function test_live_text_and_presence() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 10, 10);
            tryCompare(host.tip, "shown", true, 2000);
            const before = host.tip.bubble.width;
            host.tip.text = "Theme: light and a longer label";
            verify(host.tip.bubble.width > before);
            // An empty text removes the trigger, and its bubble with it.
            host.tip.text = "";
            tryCompare(host.tip, "shown", false);
        }

        function test_follows_the_hosts_own_hover_area() {
            const host = createTemporaryObject(areaHostComponent, top);
            mouseMove(host, 12, 9);
            tryVerify(() => host.area.containsMouse);
            verify(host.tip.waiting);
            tryCompare(host.tip, "shown", true, 2000);
            const corner = host.tip.bubble.mapToItem(host, 0, 0);
            compare(corner.x, 12);
            compare(corner.y, 17);
            mouseMove(top, 300, 280);
            tryCompare(host.tip, "shown", false);
        }

        // A resized window moves its controls away from under a resting pointer, which then
        // may never leave them: the bubble, placed for the old layout, closes.
        function test_resizing_the_window_closes_the_bubble() {
            const host = createTemporaryObject(hostComponent, top);
            const window = top.Window.window;
            const width = window.width;
            mouseMove(host, 10, 10);
            tryCompare(host.tip, "shown", true, 2000);
            window.width = width + 40;
            tryCompare(host.tip, "shown", false);
            window.width = width;
            waitForRendering(top);  // the window has taken its size back
            // A real move over the control starts the wait again.
            mouseMove(host, 20, 10);
            tryCompare(host.tip, "shown", true, 2000);
        }

        function test_removing_the_control_closes_the_bubble() {
            const host = createTemporaryObject(hostComponent, top);
            mouseMove(host, 10, 10);
            tryCompare(host.tip, "shown", true, 2000);
            // The bubble's light fill sits just inside its top left corner, below the pointer.
            const probe = () => grabImage(top).pixel(40 + 10 + 3, 40 + 10 + 8 + 3);
            verify(Qt.colorEqual(probe(), "#e6eeec"), probe());
            host.destroy();
            tryVerify(() => !Qt.colorEqual(probe(), "#e6eeec"));
        }
    }
}
