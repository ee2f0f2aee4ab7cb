import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The viewer pane against a stand-in pane state and the recording bridge: page geometry, zoom
// about a point, fit, match stepping, the window's request counters, pointer and wheel input,
// cursor shapes, the keyboard table and the drawing of matches and selections.
Item {
    id: top

    width: 800
    height: 900

    TestCase {
        id: test

        name: "ViewerPane"
        when: windowShown
        width: 800
        height: 900

        Component {
            id: view_component

            FakePaneView {}
        }

        Component {
            id: pane_component

            ViewerPane {
                width: 800
                height: 900
            }
        }

        property var view: null
        property var old_views: []
        property var pane: null

        // A pane 800 × 900: its page area is 752 × 756 from (24, 66).
        function make(fields, pane_fields) {
            // The state outlives the pane, as the window's does: it goes at the next test's start.
            view = view_component.createObject(top, fields ?? {})
            old_views.push(view)
            const props = Object.assign({ view: view }, pane_fields ?? {})
            pane = createTemporaryObject(pane_component, top, props)
            verify(pane)
            wait(0)
            Bridge.reset()
            return pane
        }

        function init() {
            for (const old of old_views)
                old.destroy()
            old_views = []
            Bridge.reset()
            AppState.active_pane = 0
            AppState.compare_open = false
            AppState.results_collapsed = false
            RootState.area_select_active = false
            RootState.viewer_parts_loaded = false
        }

        function touch() { return findChild(pane, "page_touch") }
        // The page area stays put while the content scrolls: wheel events go to its points.
        function area() { return findChild(pane, "page_view") }

        // The page point (fractions of the page) under a point of the page area.
        function page_point_under(x, y) {
            return Qt.point((x - pane.scroll_x - (pane.content_width - pane.page_width_px) / 2) / pane.page_width_px,
                            (y - pane.scroll_y - (pane.content_height - pane.page_height_px) / 2) / pane.page_height_px)
        }

        function calls_named(name) {
            return Bridge.calls.filter(call => call.name === name)
        }

        // ---- Geometry ----

        function test_geometry_data() {
            return [
                { tag: "fit: the page fits the area, nothing scrolls", fields: { fit: true }, compare: false,
                  sheet_w: 816 * Math.min(752 / 816, 756 / 1056), content_w: 752, content_h: 756, range_y: 0 },
                { tag: "scale 2: the content is the sheet", fields: { fit: false, scale: 2 }, compare: false,
                  sheet_w: 1632, content_w: 1632, content_h: 2112, range_y: 2112 - 756 },
                { tag: "scale 0.5: the small page is centred", fields: { fit: false, scale: 0.5 }, compare: false,
                  sheet_w: 408, content_w: 752, content_h: 756, range_y: 0 },
                { tag: "compare side: the page area widens by 24", fields: { fit: false, scale: 0.5 }, compare: true,
                  sheet_w: 408, content_w: 776, content_h: 756, range_y: 0 },
                { tag: "no page size: the sheet is the visible area", fields: { fit: false, scale: 1, page_width: 0, page_height: 0 },
                  compare: false, sheet_w: 752, content_w: 752, content_h: 756, range_y: 0 },
            ]
        }

        function test_geometry(data) {
            make(data.fields, { is_compare_side: data.compare })
            fuzzyCompare(pane.page_width_px, data.sheet_w, 0.01)
            fuzzyCompare(pane.content_width, data.content_w, 0.01)
            fuzzyCompare(pane.content_height, data.content_h, 0.01)
            fuzzyCompare(pane.scroll_range_y, data.range_y, 0.01)
            // The sheet is centred in the content.
            const sheet = findChild(pane, "page_sheet")
            fuzzyCompare(sheet.x, (data.content_w - data.sheet_w) / 2, 0.01)
            compare(findChild(pane, "page_view").x, data.compare ? 12 : 24)
        }

        // ---- Zoom about a point, fit ----

        function test_zoom_keeps_the_anchor_in_place_data() {
            return [
                { tag: "in from fit at the middle", fit: true, scale: 1, factor: 2.0, x: 376, y: 378, expect: 2.0 },
                { tag: "in at a corner", fit: false, scale: 1, factor: 1.5, x: 100, y: 600, expect: 1.5 },
                { tag: "above the limit", fit: false, scale: 4, factor: 5.0, x: 300, y: 300, expect: 4.0 },
                { tag: "below the limit", fit: false, scale: 1, factor: 0.05, x: 300, y: 300, expect: 0.1 },
            ]
        }

        function test_zoom_keeps_the_anchor_in_place(data) {
            make({ fit: data.fit, scale: data.scale })
            const before = page_point_under(data.x, data.y)
            pane.zoom_page_view_at(data.factor, data.x, data.y)
            compare(view.fit, false)
            fuzzyCompare(view.scale, data.expect, 1e-6)
            const after = page_point_under(data.x, data.y)
            // Where the content is larger than the area the anchor keeps its page point.
            if (pane.content_width > pane.visible_width)
                fuzzyCompare(after.x, before.x, 1e-3)
            if (pane.content_height > pane.visible_height)
                fuzzyCompare(after.y, before.y, 1e-3)
            const args = Bridge.last_args("zoom_pane")
            compare(args[0], 0)
            compare(args[1], false)
            fuzzyCompare(args[2], data.expect, 1e-6)
            verify(pane.scroll_x <= 0 && pane.scroll_x >= -pane.scroll_range_x)
            verify(pane.scroll_y <= 0 && pane.scroll_y >= -pane.scroll_range_y)
        }

        // A poster fits far below 10 %: zooming out from its fit never makes it larger (the
        // floor is its fit), and zooming in goes on from there.
        function test_zooming_out_of_a_huge_pages_fit() {
            make({ fit: true, scale: 1, page_width: 19200, page_height: 19200 })
            const fitted = pane.fit_scale
            verify(fitted < 0.05, fitted)
            pane.zoom_page_view_centred(pane.effective_scale / 1.25)
            compare(view.fit, false)
            fuzzyCompare(view.scale, fitted, 1e-6)
            pane.zoom_page_view_centred(pane.effective_scale * 1.25)
            fuzzyCompare(view.scale, fitted * 1.25, 1e-6)
        }

        function test_zooming_out_until_the_page_fits_resets_the_offsets() {
            make({ fit: false, scale: 3 })
            pane.set_scroll(-900, -1200)
            verify(pane.scroll_x < 0 && pane.scroll_y < 0)
            pane.zoom_page_view_at(0.3, 100, 100)
            compare(pane.scroll_x, 0)
            compare(pane.scroll_y, 0)
        }

        function test_fit_keeps_the_explicit_scale() {
            make({ fit: false, scale: 2.5 })
            pane.set_fit_mode_and_notify()
            compare(view.fit, true)
            compare(view.scale, 2.5)
            compare(Bridge.last_args("zoom_pane"), [0, true, 2.5])
        }

        // ---- Match stepping and the window's requests ----

        function test_step_current_match_wraps_data() {
            return [
                { tag: "back from the first", from: 0, step: -1, count: 5, expect: 4 },
                { tag: "on from the last", from: 4, step: 1, count: 5, expect: 0 },
                { tag: "on in the middle", from: 1, step: 1, count: 3, expect: 2 },
                { tag: "no matches", from: 0, step: 1, count: 0, expect: 0 },
            ]
        }

        function test_step_current_match_wraps(data) {
            const boxes = []
            for (let i = 0; i < data.count; ++i)
                boxes.push(Qt.rect(0.1, 0.1 + 0.15 * i, 0.2, 0.02))
            make({ fit: false, scale: 2, highlight_boxes: boxes })
            pane.current_match = data.from
            pane.step_current_match(data.step)
            compare(pane.current_match, data.expect)
        }

        function test_match_step_counter_acts_on_positive_changes_only() {
            make({ fit: false, scale: 2, highlight_boxes: [Qt.rect(0.1, 0.1, 0.1, 0.02), Qt.rect(0.1, 0.8, 0.1, 0.02)] })
            pane.match_step = 1
            pane.match_step_serial = 1
            compare(pane.current_match, 1)
            // The second match (at 80 % of the page) is in view.
            verify(pane.scroll_y < -500)
            pane.match_step_serial = 0
            compare(pane.current_match, 1)
            pane.match_step = -1
            pane.match_step_serial = 2
            compare(pane.current_match, 0)
        }

        function test_zoom_requests_data() {
            return [
                { tag: "fit", command: 0, fit: false, scale: 2, expect_fit: true, expect_scale: 2 },
                { tag: "actual size", command: 1, fit: true, scale: 2, expect_fit: false, expect_scale: 1 },
                { tag: "in from fit multiplies the fit scale", command: 2, fit: true, scale: 3,
                  expect_fit: false, expect_scale: Math.min(752 / 816, 756 / 1056) * 1.25 },
                { tag: "out from an explicit scale", command: 3, fit: false, scale: 2, expect_fit: false, expect_scale: 1.6 },
                { tag: "unknown command", command: 9, fit: false, scale: 2, expect_fit: false, expect_scale: 2 },
            ]
        }

        function test_zoom_requests(data) {
            make({ fit: data.fit, scale: data.scale })
            pane.zoom_command = data.command
            pane.zoom_serial = 1
            compare(view.fit, data.expect_fit)
            fuzzyCompare(view.scale, data.expect_scale, 1e-6)
        }

        function test_requests_without_a_page_are_dropped() {
            make({ has_image: false, fit: true, scale: 1 })
            pane.zoom_command = 1
            pane.zoom_serial = 1
            pane.page_entry_serial = 1
            compare(view.fit, true)
            compare(pane.editing_page_number, false)
            compare(Bridge.count("zoom_pane"), 0)
            // Not replayed when the page arrives.
            view.has_image = true
            compare(view.fit, true)
        }

        function test_page_entry_request() {
            make({})
            pane.editing_zoom = true
            pane.page_entry_serial = 5
            compare(pane.editing_page_number, true)
            compare(pane.editing_zoom, false)
        }

        function test_new_matches_restart_the_current_match_and_the_sparkle() {
            make({ highlight_boxes: [Qt.rect(0.1, 0.1, 0.1, 0.02), Qt.rect(0.1, 0.5, 0.1, 0.02)] })
            pane.current_match = 1
            pane.sparkle_progress = 1
            view.highlight_boxes = [Qt.rect(0.1, 0.1, 0.1, 0.02), Qt.rect(0.1, 0.5, 0.1, 0.02)]
            compare(pane.current_match, 0)
            verify(pane.sparkle_progress < 1)
            verify(findChild(pane, "sparkle_timer").running)
            // About 0.9 s later the sparkle is done and its timer stops.
            tryCompare(pane, "sparkle_progress", 1, 3000)
            tryCompare(findChild(pane, "sparkle_timer"), "running", false)
        }

        function test_new_frame_reveals_data() {
            return [
                { tag: "fitted: nothing moves", fit: true, focus: false, expect_scrolled: false },
                { tag: "the first match", fit: false, focus: false, expect_scrolled: true, target: 0.7 },
                { tag: "the focus box before the matches", fit: false, focus: true, expect_scrolled: true, target: 0.5 },
            ]
        }

        function test_new_frame_reveals(data) {
            make({ fit: data.fit, scale: 3, highlight_boxes: [Qt.rect(0.5, 0.7, 0.1, 0.02)],
                   focus_box: Qt.rect(0.2, 0.5, 0.1, 0.02), has_focus_box: data.focus })
            pane.editing_page_number = true
            pane.current_match = 0
            view.focus_serial = 1
            tryCompare(pane, "editing_page_number", false)
            if (!data.expect_scrolled) {
                compare(pane.scroll_y, 0)
                return
            }
            // The revealed box's centre is at the centre of the area.
            const centre = page_point_under(pane.visible_width / 2, pane.visible_height / 2)
            fuzzyCompare(centre.y, data.target + 0.01, 1e-3)
        }

        // ---- Pointer input ----

        function test_cursor_shapes_data() {
            return [
                { tag: "text under the pointer", fit: true, text: true, area_mode: false, expect: Qt.IBeamCursor },
                { tag: "fitted page, no text: area", fit: true, text: false, area_mode: false, expect: Qt.CrossCursor },
                { tag: "page that pans, no text: open hand", fit: false, text: false, area_mode: false, expect: Qt.OpenHandCursor },
                { tag: "area mode over text: crosshair", fit: false, text: true, area_mode: true, expect: Qt.CrossCursor },
            ]
        }

        function test_cursor_shapes(data) {
            make({ fit: data.fit, scale: 2 }, { area_select_mode: data.area_mode })
            Bridge.script("is_point_over_text", data.text)
            mouseMove(touch(), 200, 200)
            mouseMove(touch(), 210, 205)
            compare(touch().cursorShape, data.expect)
        }

        function test_drag_cursor_shapes() {
            make({ fit: false, scale: 2 })
            Bridge.script("is_point_over_text", false)
            mouseMove(touch(), 200, 200)
            mousePress(touch(), 200, 200, Qt.LeftButton, Qt.ControlModifier)
            compare(pane.drag_mode, 2)
            compare(touch().cursorShape, Qt.ClosedHandCursor)
            mouseRelease(touch(), 200, 200, Qt.LeftButton, Qt.ControlModifier)
            mousePress(touch(), 200, 200, Qt.LeftButton, Qt.ShiftModifier)
            compare(touch().cursorShape, Qt.CrossCursor)
            mouseRelease(touch(), 200, 200, Qt.LeftButton, Qt.ShiftModifier)
            compare(pane.drag_mode, 0)
        }

        function test_press_chooses_the_drag_data() {
            return [
                { tag: "word: text selection", text: true, fit: true, mods: Qt.NoModifier, area_mode: false, mode: 1, area: false },
                { tag: "Shift on a word: area", text: true, fit: true, mods: Qt.ShiftModifier, area_mode: false, mode: 1, area: true },
                { tag: "Shift with Control: area, not a pan", text: false, fit: false, mods: Qt.ShiftModifier | Qt.ControlModifier, area_mode: false, mode: 1, area: true },
                { tag: "Control: pan", text: true, fit: false, mods: Qt.ControlModifier, area_mode: false, mode: 2, area: false },
                { tag: "area mode on a word: area", text: true, fit: false, mods: Qt.NoModifier, area_mode: true, mode: 1, area: true },
                { tag: "fitted page without text: area", text: false, fit: true, mods: Qt.NoModifier, area_mode: false, mode: 1, area: true },
                { tag: "page that pans, no text: no selection", text: false, fit: false, mods: Qt.NoModifier, area_mode: false, mode: 0, area: false },
            ]
        }

        function test_press_chooses_the_drag(data) {
            make({ fit: data.fit, scale: 2 }, { area_select_mode: data.area_mode })
            Bridge.script("is_point_over_text", data.text)
            mouseMove(touch(), 300, 300)
            mousePress(touch(), 300, 300, Qt.LeftButton, data.mods)
            compare(pane.drag_mode, data.mode)
            if (data.mode === 1)
                compare(pane.area_drag, data.area)
            compare(AppState.active_pane, 0)
            mouseRelease(touch(), 300, 300, Qt.LeftButton, data.mods)
        }

        function test_a_press_that_does_not_move_clears_the_selection() {
            make({ fit: true, has_selection: true, selected_words: 3 })
            Bridge.script("is_point_over_text", true)
            mouseMove(touch(), 300, 300)
            mousePress(touch(), 300, 300)
            // 1 px on a 540 px wide page is below the 0.004 threshold.
            mouseMove(touch(), 301, 301, -1, Qt.LeftButton)
            mouseRelease(touch(), 301, 301)
            compare(Bridge.count("clear_pane_selection"), 1)
            compare(Bridge.count("read_page_text"), 0)
            compare(Bridge.count("select_area"), 0)
        }

        function test_a_text_drag_reports_while_moving_and_reads_on_release() {
            make({ fit: true })
            Bridge.script("is_point_over_text", true)
            mouseMove(touch(), 300, 300)
            mousePress(touch(), 300, 300)
            mouseMove(touch(), 250, 280, -1, Qt.LeftButton)
            mouseMove(touch(), 200, 260, -1, Qt.LeftButton)
            compare(view.has_selection, true)
            compare(view.is_area_selection, false)
            verify(Bridge.count("select_area") >= 2)
            mouseRelease(touch(), 200, 260)
            const args = Bridge.last_args("read_page_text")
            compare(args.length, 6)
            compare(args[0], 0)
            // Start and end as they were: a drag up and to the left sends x1 < x0 and y1 < y0.
            verify(args[3] < args[1])
            verify(args[4] < args[2])
            compare(args[5], false)
            compare(pane.drag_mode, 0)
        }

        function test_an_area_drag_reports_only_on_release() {
            make({ fit: true })
            Bridge.script("is_point_over_text", false)
            mouseMove(touch(), 100, 100)
            mousePress(touch(), 100, 100)
            mouseMove(touch(), 200, 180, -1, Qt.LeftButton)
            compare(Bridge.count("select_area"), 0)
            compare(view.is_area_selection, true)
            // While the drag runs the marquee shows and the selection bar waits.
            verify(findChild(pane, "selection_marquee").visible)
            compare(findChild(pane, "selection_bar_slot").active, false)
            mouseRelease(touch(), 200, 180)
            const args = Bridge.last_args("read_page_text")
            compare(args[5], true)
            compare(findChild(pane, "selection_bar_slot").active, true)
        }

        function test_panning_stays_within_the_content() {
            make({ fit: false, scale: 2 })
            Bridge.script("is_point_over_text", false)
            mouseMove(touch(), 400, 400)
            mousePress(touch(), 400, 400)
            mouseMove(touch(), 300, 250, -1, Qt.LeftButton)
            compare(pane.scroll_x, -100)
            compare(pane.scroll_y, -150)
            // Dragging far past the end stops at the end.
            mouseMove(touch(), -3000, -3000, -1, Qt.LeftButton)
            fuzzyCompare(pane.scroll_x, -pane.scroll_range_x, 1e-6)
            fuzzyCompare(pane.scroll_y, -pane.scroll_range_y, 1e-6)
            mouseRelease(touch(), -3000, -3000)
        }

        function test_panning_a_fitted_page_moves_nothing() {
            make({ fit: true })
            mouseMove(touch(), 300, 300)
            mousePress(touch(), 300, 300, Qt.LeftButton, Qt.ControlModifier)
            mouseMove(touch(), 100, 100, -1, Qt.LeftButton, Qt.ControlModifier)
            compare(pane.scroll_x, 0)
            compare(pane.scroll_y, 0)
            mouseRelease(touch(), 100, 100, Qt.LeftButton, Qt.ControlModifier)
        }

        function test_double_click_data() {
            return [
                { tag: "fitted: 200 % about the pointer", fit: true, scale: 1, expect_fit: false, expect_scale: 2 },
                { tag: "150 %: 200 %", fit: false, scale: 1.5, expect_fit: false, expect_scale: 2 },
                { tag: "199 %: back to fit", fit: false, scale: 1.99, expect_fit: true, expect_scale: 1.99 },
            ]
        }

        function test_double_click(data) {
            make({ fit: data.fit, scale: data.scale })
            Bridge.script("is_point_over_text", false)
            mouseDoubleClickSequence(touch(), 300, 300)
            compare(view.fit, data.expect_fit)
            fuzzyCompare(view.scale, data.expect_scale, 1e-6)
        }

        // ---- Wheel ----

        function test_control_wheel_collects_travel_before_a_step() {
            make({ fit: false, scale: 1 })
            mouseWheel(area(), 300, 300, 0, 30, Qt.NoButton, Qt.ControlModifier)
            compare(view.scale, 1)
            compare(pane.wheel_accum, 30)
            mouseWheel(area(), 300, 300, 0, 30, Qt.NoButton, Qt.ControlModifier)
            fuzzyCompare(view.scale, 1.075, 1e-6)
            compare(pane.wheel_accum, 0)
            mouseWheel(area(), 300, 300, 0, -120, Qt.NoButton, Qt.ControlModifier)
            fuzzyCompare(view.scale, 1.0, 1e-6)
        }

        function test_control_wheel_zooms_about_the_pointer() {
            make({ fit: false, scale: 2 })
            pane.set_scroll(-300, -400)
            const before = page_point_under(200, 150)
            for (let i = 0; i < 4; ++i)
                mouseWheel(area(), 200, 150, 0, 120, Qt.NoButton, Qt.ControlModifier)
            fuzzyCompare(view.scale, 2 * Math.pow(1.075, 4), 1e-4)
            const after = page_point_under(200, 150)
            fuzzyCompare(after.x, before.x, 1e-3)
            fuzzyCompare(after.y, before.y, 1e-3)
        }

        function test_wheel_scrolls_within_the_content() {
            make({ fit: false, scale: 2 })
            mouseWheel(area(), 300, 300, 0, -120)
            compare(pane.scroll_y, -60)
            mouseWheel(area(), 300, 300, 0, 600)
            compare(pane.scroll_y, 0)
            for (let i = 0; i < 40; ++i)
                mouseWheel(area(), 300, 300, 0, -1200)
            fuzzyCompare(pane.scroll_y, -pane.scroll_range_y, 1e-6)
        }

        function test_wheel_turns_pages_at_the_edges_when_maximized_data() {
            return [
                { tag: "up at the top of page 3", page: 3, bottom: false, delta: 120, expect: [-1] },
                { tag: "up at the top of page 1: no page", page: 1, bottom: false, delta: 120, expect: [] },
                { tag: "down at the bottom of page 3", page: 3, bottom: true, delta: -120, expect: [1] },
                { tag: "down at the bottom of the last page: no page", page: 12, bottom: true, delta: -120, expect: [] },
                { tag: "half a notch collects", page: 3, bottom: false, delta: 40, expect: [] },
            ]
        }

        function test_wheel_turns_pages_at_the_edges_when_maximized(data) {
            make({ fit: false, scale: 2, page: data.page }, { viewer_maximized: true })
            if (data.bottom)
                pane.set_scroll(0, -pane.scroll_range_y)
            mouseWheel(area(), 300, 300, 0, data.delta)
            compare(calls_named("step_pane_page").map(call => call.args[1]), data.expect)
        }

        // ---- Keys ----

        function test_keys_data() {
            return [
                { tag: "Ctrl+C copies text", key: Qt.Key_C, mods: Qt.ControlModifier, accepted: true, call: "copy_selection", args: [0, "text"] },
                { tag: "Ctrl+Shift+C copies a quote", key: Qt.Key_C, mods: Qt.ControlModifier | Qt.ShiftModifier, accepted: true, call: "copy_selection", args: [0, "quote"] },
                { tag: "Ctrl+Shift+C copies a table", fields: { table_selection: true }, key: Qt.Key_C, mods: Qt.ControlModifier | Qt.ShiftModifier, accepted: true, call: "copy_selection", args: [0, "table"] },
                { tag: "Ctrl+A selects the page", key: Qt.Key_A, mods: Qt.ControlModifier, accepted: true, call: "read_page_text", args: [0, 0, 0, 1, 1, true] },
                { tag: "Ctrl+A without a page", fields: { has_image: false }, key: Qt.Key_A, mods: Qt.ControlModifier, accepted: true, call: "", args: [] },
                { tag: "Meta+F with Meta shortcuts", meta: true, key: Qt.Key_F, mods: Qt.MetaModifier, accepted: true, call: "search_in_open_pdf", args: [] },
                { tag: "Ctrl+F with Meta shortcuts", meta: true, key: Qt.Key_F, mods: Qt.ControlModifier, accepted: false, call: "", args: [] },
                { tag: "Ctrl+Meta+F", meta: true, key: Qt.Key_F, mods: Qt.ControlModifier | Qt.MetaModifier, accepted: false, call: "", args: [] },
                { tag: "Alt+F", key: Qt.Key_F, mods: Qt.AltModifier, accepted: false, call: "", args: [] },
                { tag: "Alt+Left", key: Qt.Key_Left, mods: Qt.AltModifier, accepted: false, call: "", args: [] },
                { tag: "Left on page 3", key: Qt.Key_Left, mods: Qt.NoModifier, accepted: true, call: "step_pane_page", args: [0, -1] },
                { tag: "Left on page 1 is eaten", fields: { page: 1 }, key: Qt.Key_Left, mods: Qt.NoModifier, accepted: true, call: "", args: [] },
                { tag: "Page Down", key: Qt.Key_PageDown, mods: Qt.NoModifier, accepted: true, call: "step_pane_page", args: [0, 1] },
                { tag: "Home on page 3", key: Qt.Key_Home, mods: Qt.NoModifier, accepted: true, call: "show_pane_page", args: [0, 1] },
                { tag: "Home on page 1 goes on", fields: { page: 1 }, key: Qt.Key_Home, mods: Qt.NoModifier, accepted: false, call: "", args: [] },
                { tag: "End", key: Qt.Key_End, mods: Qt.NoModifier, accepted: true, call: "show_pane_page", args: [0, 12] },
                { tag: "Up with results", results: true, key: Qt.Key_Up, mods: Qt.NoModifier, accepted: true, call: "step_result_pdf", args: [-1] },
                { tag: "Up without results goes on", key: Qt.Key_Up, mods: Qt.NoModifier, accepted: false, call: "", args: [] },
                { tag: "Return", key: Qt.Key_Return, mods: Qt.NoModifier, accepted: true, call: "step_result_pdf", args: [1] },
                { tag: "Shift+Return", key: Qt.Key_Return, mods: Qt.ShiftModifier, accepted: true, call: "step_result_pdf", args: [-1] },
                { tag: "P pins", key: Qt.Key_P, mods: Qt.NoModifier, accepted: true, call: "pin_pane_page", args: [0] },
                { tag: "n without matches goes on", key: Qt.Key_N, mods: Qt.NoModifier, accepted: false, call: "", args: [] },
                { tag: "Shift+G is not page entry", key: Qt.Key_G, mods: Qt.ShiftModifier, accepted: false, call: "", args: [] },
                { tag: "Ctrl+= zooms in", fields: { fit: false, scale: 1 }, key: Qt.Key_Equal, mods: Qt.ControlModifier, accepted: true, call: "zoom_pane", args: [0, false, 1.25] },
                { tag: "Ctrl+0 fits", fields: { fit: false, scale: 2 }, key: Qt.Key_0, mods: Qt.ControlModifier, accepted: true, call: "zoom_pane", args: [0, true, 2] },
                { tag: "Escape without anything goes on", key: Qt.Key_Escape, mods: Qt.NoModifier, accepted: false, call: "", args: [] },
            ]
        }

        function test_keys(data) {
            make(data.fields ?? {}, { use_meta_shortcuts: !!data.meta, has_results: !!data.results })
            compare(pane.viewer_key(data.key, data.mods), data.accepted)
            if (data.call === "") {
                compare(Bridge.calls.filter(call => call.name !== "is_point_over_text").length, 0)
            } else {
                const args = Bridge.last_args(data.call)
                compare(args.length, data.args.length)
                for (let i = 0; i < args.length; ++i) {
                    if (typeof data.args[i] === "number")
                        fuzzyCompare(args[i], data.args[i], 1e-6)
                    else
                        compare(args[i], data.args[i])
                }
            }
        }

        function test_f3_and_n_step_the_matches() {
            make({ highlight_boxes: [Qt.rect(0, 0, 0.1, 0.1), Qt.rect(0, 0.3, 0.1, 0.1), Qt.rect(0, 0.6, 0.1, 0.1)] })
            verify(pane.viewer_key(Qt.Key_F3, Qt.ShiftModifier))
            compare(pane.current_match, 2)
            verify(pane.viewer_key(Qt.Key_N, Qt.NoModifier))
            compare(pane.current_match, 0)
            verify(pane.viewer_key(Qt.Key_N, Qt.ShiftModifier))
            compare(pane.current_match, 2)
        }

        function test_escape_cascade() {
            make({ has_selection: true }, { viewer_maximized: true })
            pane.editing_page_number = true
            verify(pane.viewer_key(Qt.Key_Escape, Qt.NoModifier))
            compare(pane.editing_page_number, false)
            compare(Bridge.count("clear_pane_selection"), 0)
            verify(pane.viewer_key(Qt.Key_Escape, Qt.NoModifier))
            compare(Bridge.count("clear_pane_selection"), 1)
            view.has_selection = false
            verify(pane.viewer_key(Qt.Key_Escape, Qt.NoModifier))
            compare(AppState.results_collapsed, true)
            pane.viewer_maximized = false
            verify(!pane.viewer_key(Qt.Key_Escape, Qt.NoModifier))
        }

        function test_keys_reach_the_pane_through_its_key_element() {
            make({})
            const keys = findChild(pane, "key_element")
            keys.forceActiveFocus()
            keyClick(Qt.Key_P)
            compare(Bridge.count("pin_pane_page"), 1)
        }

        // Tab reaches a shown page, and a ring round the page area shows that the keys are there;
        // the menu key opens the page's menu. A press on the page gives it the keys without the ring.
        function test_tab_reaches_the_page_and_a_ring_shows_it() {
            make({})
            const keys = findChild(pane, "key_element")
            const ring = findChild(pane, "page_focus_ring")
            const before = keys.nextItemInFocusChain(false)
            verify(before && before !== keys)
            before.forceActiveFocus(Qt.TabFocusReason)
            verify(!ring.visible)
            keyClick(Qt.Key_Tab)
            verify(keys.activeFocus, "Tab reaches the page")
            verify(ring.visible)
            compare(ring.width, 752)
            keyClick(Qt.Key_P)
            compare(Bridge.count("pin_pane_page"), 1)
            const menu = findChild(pane, "page_menu")
            keyClick(Qt.Key_Menu)
            tryCompare(menu, "opened", true)
            menu.close()
            tryCompare(menu, "opened", false)
            keys.forceActiveFocus()
            keyClick(Qt.Key_F10, Qt.ShiftModifier)
            tryCompare(menu, "opened", true)
            menu.close()
            tryCompare(menu, "opened", false)
            before.forceActiveFocus(Qt.TabFocusReason)
            mousePress(touch(), 200, 200)
            mouseRelease(touch(), 200, 200)
            verify(keys.activeFocus, "a press gives the page the keys")
            verify(!ring.visible, "without the ring")
            before.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Tab)
            verify(ring.visible, "the ring is back for keys that came by Tab")
        }

        function test_no_page_no_tab_stop() {
            make({ source_path: "", title: "", has_image: false })
            verify(!findChild(pane, "key_element").activeFocusOnTab)
        }

        // ---- Children ----

        function test_children_follow_their_conditions_data() {
            return [
                { tag: "nothing open", fields: { source_path: "", title: "", has_image: false }, results: false,
                  present: ["empty_state_slot"] },
                { tag: "document loading", fields: { has_image: false }, results: false,
                  present: ["empty_state_slot", "action_bar_slot"] },
                { tag: "page without results", fields: {}, results: false,
                  present: ["action_bar_slot", "toolbar_slot", "page_view_slot"] },
                { tag: "page with results", fields: {}, results: true,
                  present: ["action_bar_slot", "toolbar_slot", "match_stepper_slot", "page_view_slot"] },
                { tag: "selection", fields: { has_selection: true }, results: false,
                  present: ["action_bar_slot", "toolbar_slot", "selection_bar_slot", "page_view_slot"] },
                { tag: "contents open", fields: { toc_open: true, toc_available: true }, results: false,
                  present: ["action_bar_slot", "toolbar_slot", "contents_panel_slot", "page_view_slot"] },
                { tag: "contents open, none there", fields: { toc_open: true, toc_available: false }, results: false,
                  present: ["action_bar_slot", "toolbar_slot", "page_view_slot"] },
            ]
        }

        function test_children_follow_their_conditions(data) {
            make(data.fields, { has_results: data.results })
            const slots = ["empty_state_slot", "action_bar_slot", "toolbar_slot", "selection_bar_slot",
                           "match_stepper_slot", "contents_panel_slot", "page_view_slot"]
            for (const name of slots)
                compare(findChild(pane, name).active, data.present.indexOf(name) >= 0, name)
            const page_view = findChild(pane, "page_view")
            compare(!!page_view && page_view.visible, data.fields.has_image !== false)
        }

        // A start with nothing open draws its first frame without the page view: the pane makes it
        // for its first page or once the window has loaded the viewer's parts, and keeps it
        // (hidden) while no page is shown, with the pane's bars working on it as before.
        function test_the_page_view_is_made_for_the_first_page_or_once_the_parts_are_in_and_then_kept() {
            make({ source_path: "", title: "", has_image: false })
            compare(findChild(pane, "page_view"), null)
            compare(pane.scroll_x, 0)
            view.has_image = true
            const made = findChild(pane, "page_view")
            verify(made)
            verify(made.visible)
            compare(made.x, 24)
            compare(made.width, 752)
            compare(pane.page_area, made)
            view.has_image = false
            compare(findChild(pane, "page_view"), made)
            verify(!made.visible)

            make({ source_path: "", title: "", has_image: false })
            compare(findChild(pane, "page_view"), null)
            RootState.viewer_parts_loaded = true
            const early = findChild(pane, "page_view")
            verify(early)
            verify(!early.visible)
            view.has_image = true
            compare(findChild(pane, "page_view"), early)
            verify(early.visible)
        }

        function test_contents_panel_opens_at_the_shown_entry() {
            make({ toc_available: true, toc_row: 10 })
            view.toc_open = true
            compare(pane.contents_focus_row, 10)
            compare(pane.contents_list_offset(300, 100), -240)
            pane.contents_focus_row = 99
            compare(pane.contents_list_offset(300, 100), -2700)
            pane.store_pane_view_state()
            compare(view.toc_open, false)
            verify(findChild(pane, "key_element").activeFocus)
        }

        function test_match_marks() {
            make({ fit: false, scale: 1, highlight_boxes: [Qt.rect(0.1, 0.2, 0.3, 0.05), Qt.rect(0.5, 0.5, 0, 0)] })
            const marks = findChild(pane, "match_marks")
            compare(marks.count, 2)
            const first = marks.itemAt(0), second = marks.itemAt(1)
            fuzzyCompare(first.x, 0.1 * 816 - 1, 1e-3)
            fuzzyCompare(first.width, 0.3 * 816 + 2, 1e-3)
            // A zero box is still drawn 2 px wide.
            compare(second.width, 2)
            // Two matches: the current one is the stronger amber with a border.
            compare(first.is_current, true)
            compare(first.border.width, 2)
            compare(second.border.width, 0)
            verify(Qt.colorEqual(second.color, "#8cffd64a"))
            // The sparkle sits on the first match's top-right corner, and only there.
            const sparkle = findChild(first, "sparkle_slot")
            compare(sparkle.active, true)
            compare(sparkle.item.x, first.width - 11)
            compare(sparkle.item.y, -11)
            compare(findChild(second, "sparkle_slot").active, false)
            // Zooming moves every mark with the page.
            pane.zoom_page_view_centred(2)
            fuzzyCompare(first.x, 0.1 * 1632 - 1, 1e-3)
        }

        function test_a_single_match_is_never_the_current_style() {
            make({ highlight_boxes: [Qt.rect(0.1, 0.2, 0.3, 0.05)] })
            const mark = findChild(pane, "match_marks").itemAt(0)
            compare(mark.is_current, false)
            compare(mark.border.width, 0)
        }

        function test_selection_marks_data() {
            return [
                { tag: "words", selection: true, area: false, words: true, marquee: false },
                { tag: "area: no word boxes", selection: true, area: true, words: false, marquee: true },
                { tag: "no selection", selection: false, area: false, words: false, marquee: false },
            ]
        }

        function test_selection_marks(data) {
            make({ has_selection: data.selection, is_area_selection: data.area,
                   selection_boxes: [Qt.rect(0.1, 0.1, 0.1, 0.02), Qt.rect(0.3, 0.1, 0.1, 0.02)] })
            compare(findChild(pane, "selection_marks").visible, data.words)
            compare(findChild(pane, "selection_marquee").visible, data.marquee)
        }

        function test_marquee_uses_the_sorted_corners() {
            make({ fit: false, scale: 1, has_selection: true, is_area_selection: true })
            pane.drag_start_x = 0.6
            pane.drag_start_y = 0.7
            pane.drag_end_x = 0.2
            pane.drag_end_y = 0.3
            const marquee = findChild(pane, "selection_marquee")
            fuzzyCompare(marquee.x, 0.2 * 816, 1e-3)
            fuzzyCompare(marquee.y, 0.3 * 1056, 1e-3)
            fuzzyCompare(marquee.width, 0.4 * 816, 1e-3)
            fuzzyCompare(marquee.height, 0.4 * 1056, 1e-3)
        }

        function test_float_selection_reports_the_rectangle_in_the_window() {
            make({ fit: false, scale: 1, has_selection: true, is_area_selection: true })
            pane.drag_start_x = 0.25
            pane.drag_start_y = 0.5
            pane.drag_end_x = 0.5
            pane.drag_end_y = 0.75
            pane.float_viewer_selection()
            const args = Bridge.last_args("float_selection")
            const sheet = findChild(pane, "page_sheet").mapToItem(null, 0, 0)
            compare(args[0], 0)
            fuzzyCompare(args[1], sheet.x + 0.25 * 816, 1e-3)
            fuzzyCompare(args[2], sheet.y + 0.5 * 1056, 1e-3)
            fuzzyCompare(args[3], 0.25 * 816, 1e-3)
            fuzzyCompare(args[4], 0.25 * 1056, 1e-3)
        }

        function test_a_pane_being_torn_down_does_nothing() {
            make({})
            pane.alive = false
            compare(pane.has_document, false)
            pane.pin_page()
            pane.zoom_page_view_centred(2)
            compare(Bridge.calls.length, 0)
        }

        Component {
            id: bar_component

            Item {
                property Item pane: null
            }
        }

        function test_the_bars_of_other_components_get_the_pane() {
            make({})
            const bar = createTemporaryObject(bar_component, top)
            pane.hand_over(bar)
            compare(bar.pane, pane)
            // A component without a pane input is left alone.
            const plain = createTemporaryObject(bar_component, top)
            pane.hand_over(null)
            compare(plain.pane, null)
        }

        function test_focus_and_hover_reach_the_window() {
            make({}, { is_active_pane: true })
            const keys = findChild(pane, "key_element")
            verify(!keys.activeFocus)
            pane.viewer_maximized = true
            verify(keys.activeFocus)
            mouseMove(touch(), 100, 100)
            compare(RootState.pointer_over_page, true)
            mouseMove(top, 5, 5)
            compare(RootState.pointer_over_page, false)
        }

        function test_a_press_on_an_empty_pane_makes_it_active() {
            make({ source_path: "", title: "", has_image: false }, { pane_index: 1, is_compare_side: true })
            AppState.active_pane = 0
            mouseClick(pane, 400, 450)
            compare(AppState.active_pane, 1)
        }

        function test_pinch_zooms_about_the_fingers() {
            make({ fit: false, scale: 1.5 })
            const page = area()
            const before = page_point_under(300, 300)
            const sequence = touchEvent(page)
            sequence.press(0, page, 260, 300).press(1, page, 340, 300).commit()
            for (let step = 1; step <= 10; ++step)
                sequence.move(0, page, 260 - 8 * step, 300).move(1, page, 340 + 8 * step, 300).commit()
            sequence.release(0, page, 180, 300).release(1, page, 420, 300).commit()
            // The page grows with the fingers' spread, counted from where the pinch took hold, and
            // the page point between the fingers stays there (the first finger's pan before the
            // second one landed is undone).
            verify(view.scale > 1.5 * 1.2)
            const after = page_point_under(300, 300)
            fuzzyCompare(after.x, before.x, 0.005)
            fuzzyCompare(after.y, before.y, 0.005)
            compare(pane.drag_mode, 0)
            verify(Bridge.count("zoom_pane") > 0)
        }
    }
}
