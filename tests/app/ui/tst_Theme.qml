import QtQuick
import QtTest
import VornPdf

// The theme switch and the embedded font families.
Item {
    id: top

    width: 400
    height: 200

    Component {
        id: dividerComponent

        Divider {
            width: 100
        }
    }

    Component {
        id: metricsComponent

        TextMetrics {
            text: "Searching every page"
        }
    }

    TestCase {
        name: "Theme"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
        }

        function test_pairs_follow_the_switch_data() {
            return [
                { tag: "ink", dark: "#e6eeec", light: "#0e1e1d" },
                { tag: "placeholder", dark: "#7c9591", light: "#57706d" },
                { tag: "accent", dark: "#8fe3d1", light: "#0d7566" },
                { tag: "glyph", dark: "#a7bab6", light: "#3b5351" },
                { tag: "divider", dark: "#213235", light: "#d6e0de" },
                { tag: "amber", dark: "#f4c152", light: "#d39410" },
                { tag: "card", dark: "#121c1f", light: "#f4f7f6" },
                { tag: "inverseInk", dark: "#0e1618", light: "#e6eceb" },
                // Translucent pairs: alpha first in QML colour strings.
                { tag: "shadow", dark: "#b3000000", light: "#660e1e1d" },
                { tag: "accentWash", dark: "#248fe3d1", light: "#1a0d7566" },
                { tag: "amberWash", dark: "#29f4c152", light: "#38f0b01e" },
                { tag: "accentMarker", dark: "#4d8fe3d1", light: "#4d0d7566" }
            ];
        }

        function test_pairs_follow_the_switch(data) {
            Theme.dark = true;
            verify(Qt.colorEqual(Theme[data.tag], data.dark), data.tag + " dark " + Theme[data.tag]);
            Theme.dark = false;
            verify(Qt.colorEqual(Theme[data.tag], data.light), data.tag + " light " + Theme[data.tag]);
        }

        function test_pick_follows_the_switch() {
            const probe = Qt.createQmlObject(
                "import QtQuick; import VornPdf; QtObject { property string v: Theme.pick('d', 'l') }", top);
            compare(probe.v, "d");
            Theme.dark = false;
            compare(probe.v, "l");
            probe.destroy();
        }

        function test_switch_recolours_live_components() {
            const divider = createTemporaryObject(dividerComponent, top, { y: 10 });
            let image = grabImage(divider);
            verify(Qt.colorEqual(image.pixel(50, 0), "#213235"));
            Theme.dark = false;
            image = grabImage(divider);
            // The same instance repaints; nothing is reloaded.
            verify(Qt.colorEqual(image.pixel(50, 0), "#d6e0de"));
            compare(divider.height, 1);
        }

        function test_six_families_are_registered() {
            const families = Qt.fontFamilies();
            for (const family of [Theme.fontBody, Theme.fontDisplay, Theme.fontHeading, Theme.fontSymbols])
                verify(families.indexOf(family) >= 0, family + " missing from " + families.length + " families");
            for (const family of families)
                verify(family.indexOf("Mona") < 0, "upstream name reached the program: " + family);
        }

        function width_of(family, weight) {
            const m = createTemporaryObject(metricsComponent, top);
            m.font.family = family;
            m.font.pixelSize = 18;
            m.font.weight = weight;
            return m.advanceWidth;
        }

        function test_cuts_resolve_to_distinct_faces() {
            const widths = [
                width_of(Theme.fontBody, Font.Normal),
                width_of(Theme.fontBody, Font.Medium),
                width_of(Theme.fontBody, Font.DemiBold),
                width_of(Theme.fontBody, Font.Bold),
                width_of(Theme.fontDisplay, Font.Bold),
                width_of(Theme.fontHeading, Font.DemiBold)
            ];
            for (let i = 0; i < widths.length; ++i)
                for (let j = i + 1; j < widths.length; ++j)
                    verify(widths[i] !== widths[j], "cuts " + i + " and " + j + " measure alike: " + widths);
            // Heavier cuts are wider, and the wide families are wider than their normal-width weight.
            verify(widths[0] < widths[1] && widths[1] < widths[2] && widths[2] < widths[3], widths);
            const expanded = widths[4] / widths[3];
            verify(expanded > 1.08 && expanded < 1.35, "expanded/bold ratio " + expanded);
            const semi = widths[5] / widths[2];
            verify(semi > 1.04 && semi < expanded, "semi-expanded/semibold ratio " + semi);
        }

        function test_symbols_fall_back_to_the_symbol_cut() {
            const plain = createTemporaryObject(metricsComponent, top, { text: "kΩ → ≥" });
            plain.font.family = Theme.fontBody;
            plain.font.pixelSize = 18;
            // Every character gets a glyph of its own width: no zero-width or missing boxes.
            verify(plain.advanceWidth > 40, plain.advanceWidth);
        }

        function test_mascot_frame_table() {
            compare(Theme.mascotFrames, [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16]);
            verify(Theme.mascotSheet(true).toString().endsWith("mascot/mole-dark.png"));
            verify(Theme.mascotSheet(false).toString().endsWith("mascot/mole-light.png"));
        }
    }
}
