pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf

// The dock's ring in its four looks, its percentage, its timers and its drawn colours.
TestCase {
    id: test

    name: "IndexActivityRing"
    width: 200
    height: 200
    when: windowShown
    visible: true

    Component {
        id: ring_component

        IndexActivityRing {
            x: 20
            y: 20
            width: 40
            height: 40
        }
    }

    property IndexActivityRing ring: null

    function init() {
        Theme.dark = true
        ring = createTemporaryObject(ring_component, test)
        verify(ring !== null)
    }

    function present(name) {
        return findChild(ring, name + "_slot").active
    }

    // Which layers exist and which timers run, state by state.
    function test_states_data() {
        return [
            { tag: "idle", idle: true, paused: false, progress: 0.4, arc: false, glint: false, percent: false, check: true, spin: false, glint_timer: false },
            { tag: "idle with a negative progress", idle: true, paused: false, progress: -1, arc: false, glint: false, percent: false, check: true, spin: false, glint_timer: false },
            { tag: "determinate", idle: false, paused: false, progress: 0.4, arc: true, glint: true, percent: true, check: false, spin: false, glint_timer: true },
            { tag: "determinate at zero", idle: false, paused: false, progress: 0, arc: true, glint: true, percent: true, check: false, spin: false, glint_timer: true },
            { tag: "paused", idle: false, paused: true, progress: 0.4, arc: true, glint: false, percent: true, check: false, spin: false, glint_timer: false },
            { tag: "indeterminate", idle: false, paused: false, progress: -1, arc: true, glint: false, percent: false, check: false, spin: true, glint_timer: false },
            { tag: "indeterminate paused", idle: false, paused: true, progress: -1, arc: true, glint: false, percent: false, check: false, spin: true, glint_timer: false }
        ]
    }

    function test_states(data) {
        ring.idle = data.idle
        ring.paused = data.paused
        ring.progress = data.progress
        compare(present("ring_arc"), data.arc)
        compare(present("ring_glint"), data.glint)
        compare(present("ring_percentage"), data.percent)
        compare(present("ring_check"), data.check)
        compare(ring.spin_running, data.spin)
        compare(ring.glint_running, data.glint_timer)
        // A hidden window stops every timer.
        ring.shown = false
        compare(ring.spin_running, false)
        compare(ring.glint_running, false)
    }

    function test_percentage_data() {
        return [
            { tag: "0", progress: 0, text: "0%" },
            { tag: "0.424", progress: 0.424, text: "42%" },
            { tag: "0.5", progress: 0.5, text: "50%" },
            { tag: "0.995", progress: 0.995, text: "99%" },
            { tag: "1", progress: 1, text: "99%" },
            { tag: "1.5", progress: 1.5, text: "99%" }
        ]
    }

    function test_percentage(data) {
        ring.progress = data.progress
        compare(findChild(ring, "ring_percentage").text, data.text)
    }

    function test_arc_end_and_large_arc() {
        ring.progress = 0.5
        tryCompare(ring, "shown_progress", 0.5)
        const arc = findChild(ring, "ring_arc")
        const half = ring.arc_end(0.5)
        fuzzyCompare(half.x, 17, 1e-9)
        fuzzyCompare(half.y, 31, 1e-9)
        compare(arc.data[0].pathElements[0].useLargeArc, false)
        ring.progress = 0.51
        tryCompare(ring, "shown_progress", 0.51)
        compare(arc.data[0].pathElements[0].useLargeArc, true)
        // At or past the end the arc stops short of closing.
        ring.progress = 1.2
        tryCompare(ring, "shown_progress", 0.999)
    }

    function test_negative_progress_spins_from_twelve_o_clock() {
        ring.progress = 0.6
        tryCompare(ring, "shown_progress", 0.6)
        ring.progress = -1
        tryCompare(ring, "shown_progress", 0)
        const arc = findChild(ring, "ring_arc")
        compare(arc.end, Qt.point(31, 17))
        tryVerify(() => ring.spin_angle > 0)
        ring.progress = 0.3
        compare(ring.spin_running, false)
        compare(arc.transform[0].angle, 0)
    }

    function test_angles_wrap_and_resume() {
        ring.progress = -1
        ring.spin_angle = 356
        tryVerify(() => ring.spin_angle < 356)
        verify(ring.spin_angle >= 0 && ring.spin_angle < 360)
        ring.progress = 0.2
        ring.glint_angle = 358
        tryVerify(() => ring.glint_angle < 358)
        // Paused keeps the angle; the glint comes back where it was.
        ring.paused = true
        const angle = ring.glint_angle
        // Nothing turns the glint while paused: its timer stands.
        compare(ring.glint_running, false)
        compare(ring.spin_running, false)
        compare(ring.glint_angle, angle)
        ring.paused = false
        compare(findChild(ring, "ring_glint").transform[0].angle, angle)
    }

    function test_colours_data() {
        return [
            { tag: "dark", dark: true, track_idle: "#248fe3d1", track: "#213235", arc: "#f4c152", muted: "#7c9591", text: "#a7bab6", check: "#8fe3d1" },
            { tag: "light", dark: false, track_idle: "#1a0d7566", track: "#d6e0de", arc: "#d39410", muted: "#57706d", text: "#3b5351", check: "#0d7566" }
        ]
    }

    function test_colours(data) {
        Theme.dark = data.dark
        const track = findChild(ring, "ring_track").border
        ring.idle = true
        compare(track.color, Qt.color(data.track_idle))
        compare(findChild(ring, "ring_check").color, Qt.color(data.check))
        ring.idle = false
        ring.progress = 0.3
        compare(track.color, Qt.color(data.track))
        compare(findChild(ring, "ring_arc").data[0].strokeColor, Qt.color(data.arc))
        compare(findChild(ring, "ring_percentage").color, Qt.color(data.text))
        ring.paused = true
        compare(findChild(ring, "ring_arc").data[0].strokeColor, Qt.color(data.muted))
        compare(findChild(ring, "ring_percentage").color, Qt.color(data.muted))
    }

    // The track is in the first frame that draws the ring (the dock's, in the window's first
    // frame): at 3 o'clock, away from the arc's start, the ring of a fresh ring is track colour.
    function test_first_frame_draws_the_track() {
        const image = grabImage(ring)
        const track = Qt.color("#213235")
        const at = image.pixel(Math.round(20 + 14 * 40 / 34), 20)
        verify(Math.abs(at.r - track.r) < 0.1 && Math.abs(at.g - track.g) < 0.1
            && Math.abs(at.b - track.b) < 0.1, "3 o'clock " + at)
    }

    function test_draws_the_arc() {
        ring.progress = 0.4
        tryCompare(ring, "shown_progress", 0.4)
        // Hold the glint still, away from the probes.
        ring.shown = false
        ring.glint_angle = 310
        waitForRendering(ring)
        const image = grabImage(ring)
        // The arc passes the right side of the ring at 3 o'clock; the left side is bare track.
        const amber = Qt.color("#f4c152")
        const right = image.pixel(Math.round(20 + 14 * 40 / 34), 20)
        const left = image.pixel(Math.round(20 - 14 * 40 / 34), 20)
        verify(Math.abs(right.r - amber.r) < 0.1 && Math.abs(right.g - amber.g) < 0.1, "right " + right)
        verify(Math.abs(left.r - amber.r) > 0.2, "left " + left)
    }
}
