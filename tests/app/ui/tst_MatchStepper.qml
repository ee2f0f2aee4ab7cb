import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

Rectangle {
    id: host

    width: 900
    height: 700
    color: "#101b1e"

    Component {
        id: stepperComponent

        // A 600 px sheet centred in an 852 px page area: its left edge at 24 + 126 = 150.
        MatchStepper {
            contentWidth: 852
            sheetWidth: 600
        }
    }

    TestCase {
        name: "MatchStepper"
        when: windowShown

        function init() {
            Bridge.reset();
            AppState.active_pane = 0;
            mouseMove(host, 1, 1);
        }

        function make(props) {
            const stepper = createTemporaryObject(stepperComponent, host, props || {});
            verify(stepper !== null);
            return stepper;
        }

        function test_placement_data() {
            // Beside the sheet where the view leaves room for it, off the page's text; at the
            // pane's edge where the sheet stands close to it, over no more than the page's margin;
            // over the page only where the page fills the view.
            return [
                { tag: "beside the page", scrollX: 0, compact: false, x: 150 - 12 - 42 },
                { tag: "no room beside the page", scrollX: 0, sheetWidth: 780, compact: false, x: 6 },
                { tag: "the sheet at the view's edge", scrollX: 0, sheetWidth: 852, compact: false, x: 6 },
                { tag: "page scrolled past the view", scrollX: -400, compact: false, x: 36 },
                { tag: "compact pane", scrollX: -400, compact: true, x: 24 }
            ];
        }

        function test_placement(data) {
            const stepper = make({ scrollX: data.scrollX, compact: data.compact,
                                   sheetWidth: data.sheetWidth || 600 });
            compare(stepper.stepperX, data.x);
            compare(stepper.stepperY, (700 - 78) / 2);
            const pill = findChild(stepper, "stepper");
            compare(pill.x, data.x);
            compare(pill.width, 42);
            compare(pill.height, 78);
        }

        // The pointer in page-view coordinates relative to the stepper's centre (x + 21, y + 39)
        // on the pane: the page view starts at (24, 66).
        function test_reveal_box_data() {
            return [
                { tag: "109 px left", dx: -109, dy: 0, hovered: true, near: true },
                { tag: "110 px left", dx: -110, dy: 0, hovered: true, near: false },
                { tag: "169 px below", dx: 0, dy: 169, hovered: true, near: true },
                { tag: "170 px below", dx: 0, dy: 170, hovered: true, near: false },
                { tag: "off the page view", dx: 0, dy: 0, hovered: false, near: false }
            ];
        }

        function test_reveal_box(data) {
            const stepper = make();
            stepper.pageHovered = data.hovered;
            stepper.pagePointerX = stepper.stepperX + 21 + data.dx - 24;
            stepper.pagePointerY = stepper.stepperY + 39 + data.dy - 66;
            compare(stepper.pointerNear, data.near);
            if (data.near)
                tryCompare(stepper, "opacityShown", 1.0);
            else
                compare(stepper.opacityShown, 0.0);
        }

        function test_hidden_until_near_then_steps_the_hits() {
            const stepper = make({ paneIndex: 1 });
            verify(!stepper.shown);
            mouseClick(findChild(stepper, "next_button"));
            compare(Bridge.count("step_result_pdf"), 0, "a hidden stepper takes no clicks");
            stepper.pageHovered = true;
            stepper.pagePointerX = stepper.stepperX - 24 + 21;
            stepper.pagePointerY = stepper.stepperY - 66 + 39;
            tryCompare(stepper, "opacityShown", 1.0);
            mouseClick(findChild(stepper, "next_button"));
            compare(AppState.active_pane, 1);
            compare(Bridge.last_args("step_result_pdf"), [1]);
            mouseClick(findChild(stepper, "previous_button"));
            compare(Bridge.last_args("step_result_pdf"), [-1]);
            compare(findChild(stepper, "previous_button").tooltip, "Previous match");
            compare(findChild(stepper, "next_button").tooltip, "Next match");
        }

        function test_pointer_on_the_pill_keeps_it_shown() {
            const stepper = make();
            stepper.pageHovered = true;
            stepper.pagePointerX = stepper.stepperX - 24 + 21;
            stepper.pagePointerY = stepper.stepperY - 66 + 39;
            tryCompare(stepper, "opacityShown", 1.0);
            mouseMove(findChild(stepper, "stepper"), 21, 39);
            stepper.pageHovered = false;
            verify(stepper.wanted, "the pill under the pointer holds it");
            compare(stepper.opacityShown, 1.0);
            mouseMove(host, 1, 1);
            tryCompare(stepper, "opacityShown", 0.0);
            verify(!stepper.shown);
        }

        function test_buttons_sit_in_the_pill() {
            const stepper = make();
            const prev = findChild(stepper, "previous_button");
            const next = findChild(stepper, "next_button");
            const pill = findChild(stepper, "stepper");
            compare(prev.mapToItem(pill, 0, 0), Qt.point(4, 4));
            compare(next.mapToItem(pill, 0, 0), Qt.point(4, 40));
            compare(prev.width, 34);
        }
    }
}
