import QtQuick
import QtTest
import VornPdf

// The gallery scene builds with every widget, in both themes.
Item {
    id: top

    width: 980
    height: 650

    Gallery {
        id: gallery
    }

    TestCase {
        name: "Gallery"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
        }

        function test_builds_in_both_themes() {
            const dark = grabImage(gallery);
            verify(Qt.colorEqual(gallery.color, "#0e1618"));
            Theme.dark = false;
            const light = grabImage(gallery);
            verify(Qt.colorEqual(gallery.color, "#e6eceb"));
            verify(!dark.equals(light));
        }
    }
}
