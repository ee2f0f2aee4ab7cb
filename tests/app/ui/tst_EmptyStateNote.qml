import QtQuick
import QtTest
import VornPdf

Item {
    id: top

    width: 400
    height: 400

    Component {
        id: noteComponent

        EmptyStateNote {
            width: 400
            height: 400
            title: "Nothing opened yet"
            body: "The last 100 PDFs you open show up here, newest first."
        }
    }

    TestCase {
        name: "EmptyStateNote"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
        }

        function block(note) {
            return note.children[0];
        }

        function test_block_sits_20_px_above_the_middle() {
            const note = createTemporaryObject(noteComponent, top);
            const b = block(note);
            compare(b.x, 36);
            compare(b.width, 400 - 72);
            fuzzyCompare(b.y + b.height / 2, 200 - 20, 1);
            compare(b.children[1].y, b.children[0].height + 10);
        }

        function test_long_heading_wraps_and_stays_centred() {
            const note = createTemporaryObject(noteComponent, top);
            const oneLine = block(note).children[0].lineCount;
            note.title = "A heading that is much longer than the width of the area it sits in";
            verify(block(note).children[0].lineCount > oneLine);
            fuzzyCompare(block(note).y + block(note).height / 2, 180, 1);
        }

        function test_texts_recolour_and_stay_plain() {
            const note = createTemporaryObject(noteComponent, top, { title: "<b>x</b>" });
            const heading = block(note).children[0];
            compare(heading.textFormat, Text.PlainText);
            compare(heading.font.family, Theme.fontDisplay);
            verify(Qt.colorEqual(heading.color, "#e6eeec"));
            Theme.dark = false;
            verify(Qt.colorEqual(heading.color, "#0e1e1d"));
            verify(Qt.colorEqual(block(note).children[1].color, "#57706d"));
        }
    }
}
