import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 400
    height: 200

    Component {
        id: fieldComponent

        TextField {
            x: 20
            y: 20
            width: 200
            placeholder: "Any author"
            label: "Author"
        }
    }

    SignalSpy {
        id: spy

        signalName: "edited"
    }

    TestCase {
        name: "TextField"
        when: windowShown

        function init() {
            spy.clear();
        }

        function cleanup() {
            Theme.dark = true;
        }

        function placeholder(field) {
            return findChild(field, "placeholder");
        }

        function test_placeholder_only_while_empty() {
            const field = createTemporaryObject(fieldComponent, top);
            spy.target = field;
            compare(field.height, 34);
            verify(placeholder(field).visible);
            compare(placeholder(field).x, 10);
            compare(placeholder(field).y, 10);
            // Text of the input and of the placeholder share one baseline.
            compare(field.inputItem.baselineOffset, placeholder(field).baselineOffset);
            compare(field.inputItem.mapToItem(field, 0, 0).x, 10);
            compare(field.inputItem.mapToItem(field, 0, 0).y, 10);
            mouseClick(field, 30, 17);
            keyClick(Qt.Key_L);
            verify(!placeholder(field).visible);
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], "l");
            keyClick(Qt.Key_Backspace);
            verify(placeholder(field).visible);
            compare(spy.count, 2);
            compare(spy.signalArguments[1][0], "");
        }

        function test_host_writes_are_not_reported() {
            const field = createTemporaryObject(fieldComponent, top);
            spy.target = field;
            field.text = "Lee";
            verify(!placeholder(field).visible);
            compare(spy.count, 0);
            field.setValueAsUser("Okafor");
            compare(field.text, "Okafor");
            compare(spy.count, 1);
            compare(spy.signalArguments[0][0], "Okafor");
        }

        function test_long_placeholder_elides() {
            const field = createTemporaryObject(fieldComponent, top,
                { width: 80, placeholder: "Path to PDF viewer executable" });
            const p = placeholder(field);
            compare(p.width, 60);
            verify(p.truncated);
            compare(p.lineCount, 1);
        }

        function test_focus_border() {
            const field = createTemporaryObject(fieldComponent, top);
            compare(field.border.width, 1);
            verify(Qt.colorEqual(field.border.color, "#2d4447"));
            mouseClick(field, 30, 17);
            verify(field.inputFocused);
            compare(field.border.width, 1.5);
            verify(Qt.colorEqual(field.border.color, "#8fe3d1"));
            Theme.dark = false;
            compare(field.border.width, 1.5);
            verify(Qt.colorEqual(field.border.color, "#0d7566"));
            verify(Qt.colorEqual(field.color, "#ffffff"));
            verify(Qt.colorEqual(placeholder(field).color, "#57706d"));
            top.forceActiveFocus();
            compare(field.border.width, 1);
            verify(Qt.colorEqual(field.border.color, "#c0cecb"));
        }

        function test_return_does_nothing_of_its_own() {
            const field = createTemporaryObject(fieldComponent, top);
            spy.target = field;
            mouseClick(field, 30, 17);
            keyClick(Qt.Key_X);
            keyClick(Qt.Key_Return);
            compare(field.text, "x");
            compare(spy.count, 1);
        }
    }
}
