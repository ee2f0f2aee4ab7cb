import QtQuick
import QtTest
import VornPdf

Rectangle {
    id: top

    width: 200
    height: 100
    color: "#000000"

    Component {
        id: glyphComponent

        IconGlyph {
            color: "#ffffff"
        }
    }

    TestCase {
        name: "IconGlyph"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
        }

        function grab_kind(kind, size, extra) {
            const props = Object.assign({ kind: kind, size: size ?? 18 }, extra ?? {});
            const glyph = createTemporaryObject(glyphComponent, top, props);
            // Grabbed before any event is handled: the glyph is in the first frame that shows it.
            const image = grabImage(glyph);
            // A grab copies the window, so an old glyph left in place would show through.
            glyph.visible = false;
            glyph.destroy();
            return image;
        }

        function lit(image, x, y) {
            return image.pixel(x, y).r > 0.5;
        }

        function lit_count(image) {
            let n = 0;
            for (let y = 0; y < image.height; ++y)
                for (let x = 0; x < image.width; ++x)
                    if (lit(image, x, y))
                        ++n;
            return n;
        }

        function test_every_kind_draws_at_18_px() {
            const counts = [];
            for (let kind = 0; kind < 26; ++kind) {
                const image = grab_kind(kind);
                compare(image.width, 18);
                compare(image.height, 18);
                const n = lit_count(image);
                verify(n > 10 && n < 18 * 18 * 0.75, "kind " + kind + " lights " + n + " pixels");
                counts.push(n);
            }
            // Distinct drawings, except the two chevrons that share one.
            compare(counts[1], counts[3]);
            verify(counts[0] !== counts[14] && counts[14] !== counts[15] && counts[7] !== counts[9]);
        }

        function test_out_of_range_kinds_draw_refresh() {
            const refresh = grab_kind(24);
            for (const kind of [26, 99, -1])
                verify(grab_kind(kind).equals(refresh), "kind " + kind);
            verify(!grab_kind(23).equals(refresh));
        }

        function test_kind_9_has_its_right_half_filled() {
            const image = grab_kind(9, 48);
            // Inside the circle of radius 8 (units), 4 units right and left of the centre.
            verify(lit(image, 32, 24), "right half filled");
            verify(!lit(image, 16, 24), "left half empty");
            const circle = createTemporaryObject(glyphComponent, top, { kind: 9, size: 48 });
            circle.kind = 7;
            verify(!lit(grabImage(circle), 32, 24), "the half disc goes with kind 9");
        }

        function test_filled_star_is_solid() {
            verify(!lit(grab_kind(25, 48), 24, 24));
            verify(lit(grab_kind(25, 48, { filled: true }), 24, 24));
        }

        function test_stroke_keeps_its_width_at_every_size_data() {
            return [{ tag: "14 px", size: 14 }, { tag: "18 px", size: 18 }, { tag: "36 px", size: 36 }];
        }

        function test_stroke_keeps_its_width_at_every_size(data) {
            // Kind 15 is one horizontal line through the middle.
            const image = grab_kind(15, data.size);
            let coverage = 0;
            for (let y = 0; y < image.height; ++y)
                coverage += image.pixel(Math.floor(data.size / 2), y).r;
            fuzzyCompare(coverage, 1.8, 0.35);
        }

        function test_default_colour_follows_the_theme() {
            const glyph = createTemporaryObject(glyphComponent, top, { kind: 14 });
            glyph.color = Qt.binding(() => Theme.glyph);
            verify(Qt.colorEqual(glyph.color, "#a7bab6"));
            Theme.dark = false;
            verify(Qt.colorEqual(glyph.color, "#3b5351"));
            const plain = Qt.createQmlObject("import VornPdf; IconGlyph {}", top);
            verify(Qt.colorEqual(plain.color, "#3b5351"));
            Theme.dark = true;
            verify(Qt.colorEqual(plain.color, "#a7bab6"));
            compare(plain.colour, plain.color);
            compare(plain.size, 18);
            compare(plain.lineWidth, 1.8);
            plain.destroy();
        }
    }
}
