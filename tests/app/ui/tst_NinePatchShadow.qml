import QtQuick
import QtTest
import VornPdf

Rectangle {
    id: top

    width: 500
    height: 400
    color: "#808080"

    NinePatchShadow {
        id: shadow

        target: card
        kind: "toast"
    }

    Rectangle {
        id: card

        x: 150
        y: 100
        width: 200
        height: 80
        radius: 12
        color: "#e0e0e0"
    }

    TestCase {
        name: "NinePatchShadow"
        when: windowShown

        function cleanup() {
            Theme.dark = true;
            shadow.kind = "toast";
        }

        function brightness(c) {
            return c.r + c.g + c.b;
        }

        function test_shadow_is_soft_and_below_the_card_data() {
            return [
                { tag: "toast", kind: "toast", reach: 8 + 48 },
                { tag: "modal", kind: "modal", reach: 24 + 120 },
                { tag: "toolbar", kind: "toolbar", reach: 12 + 60 },
                { tag: "page", kind: "page", reach: 4 + 32 }
            ];
        }

        function test_shadow_is_soft_and_below_the_card(data) {
            shadow.kind = data.kind;
            tryCompare(shadow, "status", BorderImage.Ready);
            const image = grabImage(top);
            const backdrop = brightness(image.pixel(5, 395));
            const below = brightness(image.pixel(250, 100 + 80 + 3));
            const above = brightness(image.pixel(250, 100 - 3));
            // Near the end of the shadow's reach below the card.
            const further = brightness(image.pixel(250, 100 + 80 + data.reach - 4));
            verify(below < backdrop - 0.05, "darker under the card " + below + " vs " + backdrop);
            verify(below < further && further <= backdrop, "fades out " + below + " " + further);
            verify(above > below, "offset downwards");
            verify(Qt.colorEqual(image.pixel(250, 140), "#e0e0e0"), "card untouched");
        }

        function test_themed_shadows_swap_their_image() {
            verify(shadow.source.toString().endsWith("shadow-toast-dark.png"));
            Theme.dark = false;
            verify(shadow.source.toString().endsWith("shadow-toast-light.png"));
            shadow.kind = "knob";
            verify(shadow.source.toString().endsWith("shadow-knob.png"));
            compare(shadow.x, card.x - 6);
            compare(shadow.y, card.y - 6 + 1);
            compare(shadow.width, card.width + 12);
        }
    }
}
