import QtQuick
import QtTest
import VornPdf

Rectangle {
    id: top

    width: 200
    height: 100
    color: "#ff00ff"

    AppMark {
        id: mark

        x: 10
        y: 10
    }

    AppMark {
        id: mark32

        x: 60
        y: 10
        size: 32
    }

    Image {
        id: icon32

        x: 110
        y: 10
        source: Theme.assetRoot + "icons/vornpdf-32.png"
    }

    TestCase {
        name: "AppMark"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
        }

        function near(a, b, tolerance) {
            return Math.abs(a.r - b.r) <= tolerance && Math.abs(a.g - b.g) <= tolerance
                && Math.abs(a.b - b.b) <= tolerance;
        }

        function test_probes_at_30_px() {
            compare(mark.width, 30);
            const image = grabImage(mark);
            verify(Qt.colorEqual(image.pixel(0, 0), "#ff00ff"), "rounded corner is cut");
            verify(near(image.pixel(4, 6), Qt.color("#2b4447"), 0.02), "tile " + image.pixel(4, 6));
            verify(near(image.pixel(11, 12), Qt.color("#ffffff"), 0.06), "blade " + image.pixel(11, 12));
            verify(near(image.pixel(15, 8), Qt.color("#f4c152"), 0.15), "handle " + image.pixel(15, 8));
            verify(near(image.pixel(15, 18), Qt.color("#f4c152"), 0.08), "highlighted line " + image.pixel(15, 18));
            verify(near(image.pixel(15, 28), Qt.color("#122224"), 0.02), "lower ground " + image.pixel(15, 28));
        }

        function test_theme_does_not_touch_the_mark() {
            const before = grabImage(mark);
            Theme.dark = false;
            verify(grabImage(mark).equals(before));
        }

        function test_mark_and_icon_are_one_picture() {
            tryCompare(icon32, "status", Image.Ready);
            const drawn = grabImage(mark32);
            const packed = grabImage(icon32);
            let differing = 0;
            for (let y = 0; y < 32; ++y)
                for (let x = 0; x < 32; ++x)
                    if (!near(drawn.pixel(x, y), packed.pixel(x, y), 0.12))
                        ++differing;
            verify(differing < 32 * 32 * 0.03, differing + " pixels differ");
        }
    }
}
