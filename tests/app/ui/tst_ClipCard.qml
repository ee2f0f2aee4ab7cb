pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// A clip card: what its handle, grip, buttons, wheel and double-click ask of the controller, and
// the away-opacity steps it keeps on the board.
Item {
    id: top

    width: 900
    height: 700

    // Stands in for the clips window: the card reads and writes these.
    QtObject {
        id: fake_board

        property real away_opacity: 1.0
        property bool opacity_preview: false
        readonly property real board_opacity: fake_board.away_opacity
        property int previews: 0

        function preview_away_opacity() {
            fake_board.opacity_preview = true
            fake_board.previews += 1
        }
    }

    Component {
        id: card_component

        ClipCard {
            card_index: 3
            clips_window: fake_board
        }
    }

    TestCase {
        name: "ClipCard"
        when: windowShown

        function init() {
            Bridge.reset()
            fake_board.away_opacity = 1.0
            fake_board.opacity_preview = false
            fake_board.previews = 0
        }

        function make(x, y, w, h) {
            const card = createTemporaryObject(card_component, top,
                { clip: { x: x, y: y, width: w, height: h, label: "manual.pdf, page 4" } })
            verify(card !== null)
            return card
        }

        // The pointer on the card: the toolbar and the grip show.
        function hover(card) {
            mouseMove(card, card.width / 2, card.height / 2)
            tryCompare(child(card, "toolbar"), "opacity", 1, 2000)
        }

        function child(item, name) {
            const found = findChild(item, name)
            verify(found !== null, "no " + name)
            return found
        }

        function test_place_and_label() {
            const card = make(40, 60, 300, 200)
            compare(card.x, 40)
            compare(card.y, 60)
            compare(card.width, 300)
            compare(card.height, 200)
            compare(card.Accessible.name, "manual.pdf, page 4")
        }

        // Dragging the grip far towards the top-left stops at the aspect-kept minimum.
        function test_resize_limits_data() {
            return [
                { tag: "aspect 2 shrinks to 132 x 66", w: 264, h: 132, dx: -400, dy: -400, rw: 132, rh: 66 },
                { tag: "aspect 4 shrinks to 224 x 56", w: 400, h: 100, dx: -400, dy: -400, rw: 224, rh: 56 },
                { tag: "aspect 0.5 shrinks to 132 x 264", w: 150, h: 300, dx: -400, dy: -400, rw: 132, rh: 264 },
                { tag: "the larger ask wins: down", w: 200, h: 100, dx: 10, dy: 50, rw: 300, rh: 150 },
                { tag: "the larger ask wins: right", w: 200, h: 100, dx: 60, dy: 5, rw: 260, rh: 130 }
            ]
        }

        function test_resize_limits(data) {
            const card = make(300, 300, data.w, data.h)
            const size = card.resized(data.dx, data.dy)
            compare(Math.round(size.width * 1000) / 1000, data.rw)
            compare(Math.round(size.height * 1000) / 1000, data.rh)
        }

        function test_grip_drag_asks_for_a_resize() {
            const card = make(100, 100, 264, 132)
            hover(card)
            const grip = child(card, "grip_area")
            tryCompare(child(card, "resize_grip"), "opacity", 1, 2000)
            mousePress(grip, 9, 9)
            mouseMove(grip, 9 + 30, 9 + 5)
            mouseRelease(grip, 9 + 30, 9 + 5)
            const args = Bridge.last_args("resize_clip")
            compare(args[0], 3)
            compare(args[1], 294)
            compare(args[2], 147)
            compare(Bridge.count("move_clip"), 0, "resizing never moves")
        }

        // The card follows the handle freely; the release asks for the new place (the controller
        // snaps it) and the card returns to its row's place.
        function test_handle_drag_asks_for_a_move() {
            const card = make(100, 100, 300, 200)
            hover(card)
            const handle = child(card, "move_handle_area")
            mousePress(handle, 10, 10)
            mouseMove(handle, 40, 25)
            compare(card.x, 130)
            compare(card.y, 115)
            mouseRelease(handle, 40, 25)
            compare(Bridge.last_args("move_clip"), [3, 130, 115])
            compare(card.drag_dx, 0)
            compare(card.x, 100, "the stored place comes back from the controller")
        }

        function test_buttons_and_double_click() {
            const card = make(100, 100, 300, 200)
            hover(card)
            mouseClick(child(card, "open_button"))
            compare(Bridge.last_args("open_clip_page"), [3])
            mouseClick(child(card, "close_button"))
            compare(Bridge.last_args("remove_clip"), [3])
            mouseDoubleClickSequence(card, 150, 150)
            compare(Bridge.count("open_clip_page"), 2)
            mouseClick(card, 150, 150)
            compare(Bridge.count("open_clip_page"), 2, "a single click does nothing")
        }

        // On a card at the right edge of the board each button's tooltip has a window of its
        // own and shows its whole text, light in both themes.
        function test_button_tooltips_have_windows_of_their_own_data() {
            return [
                { tag: "opacity", name: "opacity_button" },
                { tag: "open", name: "open_button" },
                { tag: "close", name: "close_button" },
            ]
        }

        function test_button_tooltips_have_windows_of_their_own(data) {
            const card = make(top.width - 130, 100, 120, 90)
            hover(card)
            const button = child(card, data.name)
            mouseMove(button, 10, 12)
            const tip = child(button, "tooltip")
            tryCompare(tip, "shown", true, 2000)
            verify(tip.bubble.Window.window !== top.Window.window)
            compare(tip.bubble.width, tip.bubble.implicitWidth)
            compare(tip.bubble.color, Qt.color("#e6eeec"))
            mouseMove(card, 5, 60)
            tryCompare(tip, "shown", false)
        }

        function test_opacity_ladder_data() {
            return [
                { tag: "from 1.0", from: 1.0, to: 0.85 },
                { tag: "from 0.85", from: 0.85, to: 0.7 },
                { tag: "from 0.7", from: 0.7, to: 0.55 },
                { tag: "from 0.55", from: 0.55, to: 0.4 },
                { tag: "from 0.5", from: 0.5, to: 0.4 },
                { tag: "from 0.4 back to full", from: 0.4, to: 1.0 },
                { tag: "from 0.3", from: 0.3, to: 1.0 }
            ]
        }

        function test_opacity_ladder(data) {
            const card = make(100, 100, 300, 200)
            fake_board.away_opacity = data.from
            hover(card)
            mouseClick(child(card, "opacity_button"))
            compare(fake_board.away_opacity, Math.fround(data.to))
            verify(fake_board.opacity_preview)
        }

        function test_wheel_steps_and_hint() {
            const card = make(100, 100, 300, 200)
            compare(card.away_hint, "Opacity away from the board: 100% (or scroll)")
            mouseWheel(card, 150, 150, 0, 120)
            compare(fake_board.away_opacity, 1.0, "capped at full")
            mouseWheel(card, 150, 150, 0, -120)
            compare(card.away_hint, "Opacity away from the board: 95% (or scroll)")
            mouseWheel(card, 150, 150, 0, -120)
            verify(fake_board.away_opacity < 0.9, "single precision drifts below 0.9")
            compare(card.away_hint, "Opacity away from the board: 90% (or scroll)")
            hover(card)
            mouseClick(child(card, "opacity_button"))
            compare(fake_board.away_opacity, Math.fround(0.7))
            fake_board.away_opacity = 0.2
            mouseWheel(card, 150, 150, 0, -120)
            compare(fake_board.away_opacity, Math.fround(0.2), "floored at 0.2")
            compare(fake_board.previews, 5)
        }
    }
}
