import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

Rectangle {
    id: host

    width: 1000
    height: 600
    color: "#101b1e"

    property var zooms: []
    property var matchSteps: []
    property int fits: 0
    property int focusBacks: 0
    property var keysSeen: []

    Keys.onPressed: event => host.keysSeen.push(event.key)

    // What the toolbar reads of a pane's view state.
    QtObject {
        id: paneView

        property int page: 3
        property int total_pages: 12
        property real scale: 1.0
        property bool fit: false
        property var highlight_boxes: []
    }

    Component {
        id: toolbarComponent

        ViewerToolbar {
            view: paneView
            fitWidthZoom: 1.6
            onZoomRequested: factor => host.zooms.push(factor)
            onMatchStepRequested: step => host.matchSteps.push(step)
            onFitRequested: host.fits += 1
            onFocusPaneRequested: {
                host.focusBacks += 1;
                host.forceActiveFocus();
            }
        }
    }

    TestCase {
        id: test

        name: "ViewerToolbar"
        when: windowShown

        function init() {
            Bridge.reset();
            AppState.active_pane = 0;
            host.width = 1000;
            host.height = 600;
            host.zooms = [];
            host.matchSteps = [];
            host.fits = 0;
            host.focusBacks = 0;
            host.keysSeen = [];
            paneView.page = 3;
            paneView.total_pages = 12;
            paneView.scale = 1.0;
            paneView.fit = false;
            paneView.highlight_boxes = [];
            mouseMove(host, 1, 1);
        }

        function cleanup() {
            Theme.dark = true;
        }

        function make(props) {
            const bar = createTemporaryObject(toolbarComponent, host, props || {});
            verify(bar !== null);
            waitForRendering(bar);
            return bar;
        }

        function child(bar, name) {
            return findChild(bar, name);
        }

        function boxes(n) {
            const list = [];
            for (let i = 0; i < n; ++i)
                list.push(Qt.rect(0.1, 0.05 * i, 0.2, 0.02));
            return list;
        }

        // Cells in row order with their x and width, only the present ones.
        function cells(bar) {
            const row = child(bar, "row");
            const out = [];
            for (let i = 0; i < row.children.length; ++i) {
                const c = row.children[i];
                if (c.visible)
                    out.push({ name: c.objectName, x: c.x, width: c.width, y: c.y, height: c.height });
            }
            return out;
        }

        function test_frame_sits_centred_above_the_bottom_edge() {
            paneView.highlight_boxes = boxes(5);
            const bar = make();
            compare(child(bar, "bar").height, 42);
            compare(bar.barY, 600 - 60);
            compare(child(bar, "bar").y, 600 - 60);
            const list = cells(bar);
            // 13 cells: everything but the two fields.
            compare(list.length, 13);
            let sum = 0;
            for (const c of list)
                sum += c.width;
            // The layout snaps the text cells to whole pixels.
            fuzzyCompare(bar.barWidth, sum + 2 * (list.length - 1) + 8, 1);
            compare(bar.barX, (1000 - bar.barWidth) / 2);
            // Cells start at 4 in the card and follow each other 2 px apart, all top-aligned.
            let x = 0;
            for (const c of list) {
                fuzzyCompare(c.x, x, 1, c.name);
                compare(c.y, 0, c.name);
                x = c.x + c.width + 2;
            }
            compare(list[0].width, 34);
            compare(list[1].name, "page_display");
            compare(list[1].width, 56);
            compare(list[3].width, 9);
            compare(list[2].name, "next_page_button");
            const fit = child(bar, "fit_button");
            compare(fit.height, 30);
            const zoomOut = child(bar, "zoom_out_button");
            compare(zoomOut.width, 28);
            compare(zoomOut.height, 28);
            compare(child(bar, "zoom_display").width, 52);
        }

        function test_narrow_pane_squeezes_only_the_counter() {
            paneView.page = 12345;
            paneView.total_pages = 99999;
            paneView.highlight_boxes = boxes(2000);
            const bar = make({ currentMatch: 1999 });
            const counter = child(bar, "match_counter");
            verify(counter.width > 34, "a long counter widens its cell");
            const wide = bar.barWidth;
            host.width = wide + 24 - 10;
            verify(host.width >= 520, "every cell stays");
            waitForRendering(bar);
            compare(bar.barWidth, host.width - 24);
            compare(bar.barX, 12);
            fuzzyCompare(counter.width, Math.max(34, counter.item.implicitWidth - 10), 1);
            compare(child(bar, "prev_page_button").width, 34);
        }

        // A pane about a page wide (the viewer on a short screen) cannot hold the zoom label
        // beside the match group, and a side of the compare view beside the results (about 254 px
        // at 1240) not even "Fit" and the counter: cells give way in that order, and no cell runs
        // past the bar.
        function test_a_page_wide_pane_keeps_every_cell_in_the_bar_data() {
            return [
                { tag: "254 with matches", width: 254, matches: 40, gone: ["zoom_display", "fit_button", "zoom_separator", "match_separator", "match_counter"] },
                { tag: "254 without matches", width: 254, matches: 0, gone: ["zoom_display"] },
                // A side of the compare view beside the results at 900 px.
                { tag: "184 with matches", width: 184, matches: 40, gone: ["zoom_display", "fit_button", "zoom_separator", "match_separator", "match_counter", "prev_match_button", "next_match_button"] },
                { tag: "300 with matches", width: 300, matches: 40, gone: ["zoom_display", "fit_button", "zoom_separator"] },
                { tag: "330 with matches", width: 330, matches: 40, gone: ["zoom_display"] },
                { tag: "354 with matches", width: 354, matches: 40, gone: ["zoom_display"] },
                { tag: "354 without matches", width: 354, matches: 0, gone: [] },
                { tag: "409 with matches", width: 409, matches: 40, gone: [] },
                { tag: "600 with matches", width: 600, matches: 40, gone: [] },
            ];
        }

        function test_a_page_wide_pane_keeps_every_cell_in_the_bar(data) {
            host.width = data.width;
            paneView.page = 19;
            paneView.total_pages = 25;
            paneView.highlight_boxes = boxes(data.matches);
            const bar = make();
            waitForRendering(bar);
            const matches = data.matches >= 2;
            const shown = {
                zoom_display: true, fit_button: true, zoom_separator: true, match_separator: matches,
                match_counter: matches, prev_match_button: matches, next_match_button: matches,
                prev_page_button: true, page_display: true, next_page_button: true
            };
            for (const name in shown)
                compare(child(bar, name).visible, shown[name] && data.gone.indexOf(name) < 0, name);
            const card = child(bar, "bar");
            for (const c of cells(bar))
                verify(c.x + c.width <= card.width - 8 + 0.5, c.name + " ends at " + (c.x + c.width) + " of " + (card.width - 8));
            verify(bar.barX >= 12);
            verify(bar.barX + bar.barWidth <= data.width - 12 + 0.5);
        }

        function test_width_thresholds_data() {
            return [
                { tag: "409", width: 409, zoom: false, fitWidth: false },
                { tag: "410", width: 410, zoom: true, fitWidth: false },
                { tag: "519", width: 519, zoom: true, fitWidth: false },
                { tag: "520", width: 520, zoom: true, fitWidth: true }
            ];
        }

        function test_width_thresholds(data) {
            host.width = data.width;
            const bar = make();
            compare(child(bar, "zoom_out_button").visible, data.zoom);
            compare(child(bar, "zoom_in_button").visible, data.zoom);
            compare(child(bar, "width_button").visible, data.fitWidth);
            verify(bar.barX >= 12);
        }

        function test_match_group_data() {
            return [
                { tag: "none", n: 0, shown: false },
                { tag: "one", n: 1, shown: false },
                { tag: "two", n: 2, shown: true }
            ];
        }

        function test_match_group(data) {
            paneView.highlight_boxes = boxes(data.n);
            const bar = make();
            for (const name of ["match_separator", "prev_match_button", "match_counter", "next_match_button"])
                compare(child(bar, name).visible, data.shown, name);
            if (data.shown) {
                compare(child(bar, "match_counter").item.text, "1/2");
                compare(child(bar, "match_counter").width, 34, "a short counter keeps 34 px");
            }
        }

        function test_counter_follows_the_current_match_and_the_theme() {
            paneView.highlight_boxes = boxes(5);
            const bar = make({ currentMatch: 2 });
            const counter = child(bar, "match_counter").item;
            compare(counter.text, "3/5");
            compare(counter.color, Qt.color("#f4c152"));
            Theme.dark = false;
            compare(counter.color, Qt.color("#d39410"));
            bar.currentMatch = 4;
            compare(counter.text, "5/5");
        }

        function test_match_buttons_step_and_activate_the_pane() {
            paneView.highlight_boxes = boxes(3);
            const bar = make({ paneIndex: 1 });
            mouseClick(child(bar, "next_match_button").item);
            compare(AppState.active_pane, 1);
            mouseClick(child(bar, "prev_match_button").item);
            compare(host.matchSteps, [1, -1]);
            compare(child(bar, "prev_match_button").item.tooltip, "Previous match on page (Shift+F3)");
            compare(child(bar, "next_match_button").item.tooltip, "Next match on page (F3)");
        }

        function test_page_buttons_data() {
            return [
                { tag: "first page", page: 1, count: 10, prev: false, next: true },
                { tag: "middle", page: 5, count: 10, prev: true, next: true },
                { tag: "last page", page: 10, count: 10, prev: true, next: false },
                { tag: "one page", page: 1, count: 1, prev: false, next: false }
            ];
        }

        function test_page_buttons(data) {
            paneView.page = data.page;
            paneView.total_pages = data.count;
            const bar = make({ paneIndex: 1 });
            const prev = child(bar, "prev_page_button");
            const next = child(bar, "next_page_button");
            compare(prev.opacity, data.prev ? 1.0 : 0.4);
            compare(next.opacity, data.next ? 1.0 : 0.4);
            mouseClick(prev);
            mouseClick(next);
            const expected = [];
            if (data.prev)
                expected.push([1, -1]);
            if (data.next)
                expected.push([1, 1]);
            compare(Bridge.count("step_pane_page"), expected.length);
            if (expected.length > 0) {
                compare(Bridge.last_args("step_pane_page"), expected[expected.length - 1]);
                compare(AppState.active_pane, 1);
            } else {
                compare(AppState.active_pane, 0, "a disabled button does not activate the pane");
            }
        }

        function test_keyboard_reaches_enabled_buttons_only() {
            paneView.page = 1;
            const bar = make();
            host.forceActiveFocus();
            keyClick(Qt.Key_Tab);
            const next = child(bar, "next_page_button");
            verify(next.activeFocus, "the disabled previous button is skipped");
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(Bridge.count("step_pane_page"), 2);
            compare(Bridge.last_args("step_pane_page"), [0, 1]);
            keyClick(Qt.Key_G);
            verify(host.keysSeen.indexOf(Qt.Key_G) >= 0, "other keys pass on to the pane");
            keyClick(Qt.Key_Tab);
            verify(child(bar, "fit_button").activeFocus);
            keyClick(Qt.Key_Return);
            compare(host.fits, 1);
        }

        function test_page_label_text_and_tooltip() {
            paneView.page = 12;
            paneView.total_pages = 240;
            const bar = make();
            const label = findChild(bar, "page_label");
            compare(label.text, "12 / 240");
            const display = child(bar, "page_display");
            // The label keeps the room of the document's widest label, so paging never moves the
            // next-page button: page 12 is as wide as page 240.
            const at12 = display.width;
            verify(at12 >= Math.max(label.implicitWidth + 14, 56));
            paneView.page = 240;
            compare(label.text, "240 / 240");
            fuzzyCompare(display.width, Math.max(label.implicitWidth + 14, 56), 1);
            compare(display.width, at12);
            paneView.page = 12;
            bar.shortcutModifier = "Ctrl";
            const tip = findChild(display.item, "page_tip");
            compare(tip.text, "Jump to page (Ctrl+G)");
            mouseMove(display, 10, 10);
            mouseMove(display, 12, 12);
            tryVerify(() => tip.shown, 2000);
            compare(findChild(display.item, "page_area").Accessible.name, "Jump to page (12 of 240)");
        }

        function test_page_entry_submits_through_the_parser_data() {
            return [
                { tag: "valid", typed: "7", parsed: 7, shown: 7 },
                { tag: "clamped by the parser", typed: "999", parsed: 12, shown: 12 },
                { tag: "refused", typed: "abc", parsed: -1, shown: 0 },
                { tag: "no handler", typed: "4", parsed: 0, shown: 0 }
            ];
        }

        function test_page_entry_submits_through_the_parser(data) {
            const bar = make({ paneIndex: 1 });
            Bridge.script("parse_page_number", data.parsed);
            mouseClick(child(bar, "page_display"));
            compare(AppState.active_pane, 1);
            verify(bar.pageEntryEditing);
            const entry = child(bar, "page_entry");
            verify(entry.visible);
            const input = findChild(entry.item, "input");
            compare(input.text, "3");
            verify(input.activeFocus);
            compare(input.selectedText, "3");
            keyClick(Qt.Key_A);  // replaces the selection: typing starts afresh
            input.text = data.typed;
            keyClick(Qt.Key_Return);
            compare(Bridge.last_args("parse_page_number"), [data.typed, 12]);
            verify(!bar.pageEntryEditing);
            tryVerify(() => child(bar, "page_display").visible);
            compare(Bridge.count("show_pane_page"), data.shown > 0 ? 1 : 0);
            if (data.shown > 0)
                compare(Bridge.last_args("show_pane_page"), [1, data.shown]);
            compare(host.focusBacks, 1);
            verify(host.activeFocus, "the pane has the keyboard again");
        }

        function test_page_entry_ends_without_a_jump_on_escape_or_blur() {
            const bar = make();
            bar.startPageEntry();
            let input = findChild(child(bar, "page_entry").item, "input");
            verify(input.activeFocus);
            keyClick(Qt.Key_5);
            keyClick(Qt.Key_Escape);
            verify(!bar.pageEntryEditing);
            compare(host.focusBacks, 1);
            // Editing again starts from the page, not from the abandoned text.
            paneView.page = 4;
            bar.startPageEntry();
            input = findChild(child(bar, "page_entry").item, "input");
            compare(input.text, "4");
            host.forceActiveFocus();
            verify(!bar.pageEntryEditing, "losing the focus ends the entry");
            compare(Bridge.count("parse_page_number"), 0);
            compare(Bridge.count("show_pane_page"), 0);
        }

        function test_zoom_and_page_entries_exclude_each_other() {
            const bar = make();
            bar.startPageEntry();
            verify(bar.pageEntryEditing);
            mouseClick(child(bar, "zoom_display"));
            verify(!bar.pageEntryEditing);
            verify(bar.zoomEntryEditing);
            const input = findChild(child(bar, "zoom_entry").item, "input");
            compare(input.text, "100");
            compare(input.selectedText, "100");
            verify(input.activeFocus);
            bar.startPageEntry();
            verify(!bar.zoomEntryEditing);
        }

        function test_zoom_entry_submits_through_the_parser_data() {
            return [
                { tag: "percent", typed: "150%", parsed: 1.5 },
                { tag: "spaces", typed: " 150 % ", parsed: 1.5 },
                { tag: "refused", typed: "150%%", parsed: -1 },
                { tag: "no handler", typed: "80", parsed: 0 }
            ];
        }

        function test_zoom_entry_submits_through_the_parser(data) {
            const bar = make();
            Bridge.script("parse_zoom_percent", data.parsed);
            mouseClick(child(bar, "zoom_display"));
            const input = findChild(child(bar, "zoom_entry").item, "input");
            input.text = data.typed;
            keyClick(Qt.Key_Return);
            compare(Bridge.last_args("parse_zoom_percent"), [data.typed]);
            verify(!bar.zoomEntryEditing);
            compare(host.zooms.length, data.parsed > 0 ? 1 : 0);
            if (data.parsed > 0)
                fuzzyCompare(host.zooms[0], data.parsed, 1e-6);
            compare(host.focusBacks, 1);
        }

        function test_zoom_steps_data() {
            return [
                { tag: "in from 100", zoom: 1.0, button: "zoom_in_button", factor: 1.25, label: "125%" },
                { tag: "out from 100", zoom: 1.0, button: "zoom_out_button", factor: 0.8, label: "80%" },
                { tag: "in from 125", zoom: 1.25, button: "zoom_in_button", factor: 1.5625, label: "156%" },
                { tag: "in from a fitted 73", zoom: 0.73, button: "zoom_in_button", factor: Math.fround(Math.fround(0.73) * 1.25), label: "91%" }
            ];
        }

        function test_zoom_steps(data) {
            const bar = make({ effectiveZoom: data.zoom, paneIndex: 1 });
            mouseClick(child(bar, data.button).item);
            compare(AppState.active_pane, 1);
            compare(host.zooms.length, 1);
            fuzzyCompare(host.zooms[0], data.factor, 1e-6);
            bar.effectiveZoom = host.zooms[0];
            compare(findChild(bar, "zoom_label").text, data.label);
        }

        function test_zoom_label_colour_follows_fit_mode() {
            const bar = make({ effectiveZoom: 1.25 });
            const label = findChild(bar, "zoom_label");
            compare(label.text, "125%");
            compare(label.color, Qt.color("#8fe3d1"));
            paneView.fit = true;
            compare(label.color, Qt.color("#e6eeec"));
        }

        function test_fit_and_width_buttons() {
            const bar = make();
            const fitLabel = findChild(child(bar, "fit_button"), "label");
            const widthButton = child(bar, "width_button").item;
            const widthLabel = findChild(widthButton, "label");
            compare(fitLabel.color, Qt.color("#e6eeec"));
            mouseClick(child(bar, "fit_button"));
            compare(host.fits, 1);
            paneView.fit = true;
            compare(fitLabel.color, Qt.color("#8fe3d1"));
            verify(!bar.widthActive);
            mouseClick(widthButton);
            compare(host.zooms, [1.6]);
            paneView.fit = false;
            paneView.scale = 1.605;
            verify(bar.widthActive);
            compare(widthLabel.color, Qt.color("#8fe3d1"));
            verify(widthButton.Accessible.checked);
            paneView.scale = 1.59;
            verify(!bar.widthActive);
            compare(widthLabel.color, Qt.color("#e6eeec"));
        }

        function test_accessible_names_and_states() {
            paneView.fit = true;
            const bar = make();
            const fit = child(bar, "fit_button");
            compare(fit.Accessible.name, "Fit");
            verify(fit.Accessible.checkable);
            verify(fit.Accessible.checked);
            paneView.fit = false;
            verify(!fit.Accessible.checked);
            const zoomArea = findChild(child(bar, "zoom_display").item, "zoom_area");
            compare(zoomArea.Accessible.name, "Custom zoom percentage");
            compare(findChild(child(bar, "zoom_display").item, "zoom_tip").text, "Click to enter custom zoom %");
            compare(child(bar, "prev_page_button").Accessible.name, "Previous page");
            compare(child(bar, "next_match_button").item, null);
        }

        function test_tooltips_name_the_modifier() {
            const bar = make({ shortcutModifier: "Ctrl" });
            compare(child(bar, "zoom_out_button").item.tooltip, "Zoom out (Ctrl+-)");
            compare(child(bar, "zoom_in_button").item.tooltip, "Zoom in (Ctrl+=)");
            compare(child(bar, "prev_page_button").tooltip, "Previous page");
            compare(child(bar, "next_page_button").tooltip, "Next page");
        }

        function test_colours_do_not_follow_the_theme() {
            const bar = make();
            const card = child(bar, "card");
            const before = [card.color.toString(), card.border.color.toString()];
            Theme.dark = false;
            compare([card.color.toString(), card.border.color.toString()], before);
            compare(card.color, Qt.color("#c40a1214"));
        }
    }
}
