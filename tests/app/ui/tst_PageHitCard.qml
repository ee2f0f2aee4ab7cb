import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// One page hit: its layout and looks, the section and missing-words lines, the gestures, the
// current-page mark and the context menu (entries carry the 64-bit file id).
Item {
    id: scene

    width: 600
    height: 400

    readonly property real big_id: 6000000007

    Component {
        id: card_component

        PageHitCard {
            x: 10
            y: 10
            width: 500
            index: 0
            file_id: 6000000007
            page: 7
            path: "/home/u/Manuals/motor.pdf"
            section_title: ""
            parent_section: ""
            region_label: ""
            page_range_text: ""
            missing_text: ""
            snippet_text: "The setup time is 4 ns"
            snippet_dark: "The setup <b><font color=\"#ffd27a\">time</font></b> is 4 ns"
            snippet_light: "The setup <b><font color=\"#8a5a00\">time</font></b> is 4 ns"
        }
    }

    Component {
        id: line_component

        PageHitSectionLine {
            x: 10
            y: 10
        }
    }

    TestCase {
        name: "PageHitCard"
        when: windowShown

        function init() {
            Bridge.reset();
            Theme.dark = true;
            RootState.active_pane_view = null;
            MascotState.mascot_event_active = false;
            mouseMove(scene, scene.width - 1, scene.height - 1);
        }

        function make(props) {
            const card = createTemporaryObject(card_component, scene, props || {});
            verify(card);
            waitForRendering(card);
            return card;
        }

        function calls_named(name) {
            return Bridge.calls.filter(c => c.name === name).map(c => c.args);
        }

        function test_plain_hit_layout() {
            const card = make();
            const badge = findChild(card, "page_badge");
            compare(findChild(badge, "page_number").text, "7");
            compare(badge.x, 12);
            compare(badge.y, 7);
            compare(badge.height, 19);
            compare(badge.width, Math.ceil(findChild(badge, "page_number").implicitWidth) + 12);
            const snippet = card.snippet_item;
            compare(snippet.textFormat, Text.StyledText);
            compare(snippet.maximumLineCount, 2);
            compare(snippet.width, 500 - 70);
            compare(findChild(card, "section_line_slot").item, null);
            compare(findChild(card, "missing_line_slot").item, null);
            compare(card.height, Math.max(20, snippet.height) + 13);
            verify(card.height >= 33);
            compare(card.Accessible.name, "Page 7: The setup time is 4 ns");
        }

        function test_section_line_shrinks_the_snippet() {
            const card = make({ section_title: "3.2 Timing", parent_section: "3 Results" });
            const line = findChild(card, "section_line_slot").item;
            verify(line !== null);
            compare(card.snippet_item.maximumLineCount, 1);
            compare(card.Accessible.name, "Page 7: 3.2 Timing. The setup time is 4 ns");
            verify(card.snippet_item.y >= line.height + 1);
        }

        function test_missing_words_line_under_the_snippet() {
            const card = make({ missing_text: "Missing: gearbox, torque, ripple" });
            const missing = findChild(card, "missing_line_slot").item;
            compare(missing.text, "Missing: gearbox, torque, ripple");
            compare(missing.lineCount, 1);
            compare(missing.textFormat, Text.PlainText);
            const below = missing.mapToItem(card.snippet_item, 0, 0).y;
            compare(below, card.snippet_item.height + 1);
            card.width = 160;
            verify(missing.truncated, "a long list elides in a narrow card");
        }

        function test_three_digit_page_widens_the_badge_only() {
            const narrow = make();
            const wide = make({ page: 123 });
            verify(findChild(wide, "page_badge").width > findChild(narrow, "page_badge").width);
            compare(wide.snippet_item.mapToItem(wide, 0, 0).x, 58);
        }

        // The controller's two prepared snippets switch with the theme; nothing is built here.
        function test_snippet_follows_the_theme() {
            const card = make();
            verify(card.snippet_item.text.indexOf("#ffd27a") >= 0);
            Theme.dark = false;
            verify(card.snippet_item.text.indexOf("#8a5a00") >= 0);
        }

        function test_click_opens_and_double_click_opens_outside() {
            const card = make();
            mouseClick(card, 200, 10);
            compare(calls_named("open_page_hit"), [[scene.big_id, 7]]);
            compare(MascotState.mascot_event, 10);
            verify(MascotState.mascot_event_active);
            Bridge.reset();
            mouseDoubleClickSequence(card, 200, 10);
            compare(calls_named("open_page_hit"), [[scene.big_id, 7]]);
            compare(calls_named("open_page_externally"), [["/home/u/Manuals/motor.pdf", 7]]);
        }

        function test_keys_on_the_focused_card() {
            const card = make();
            card.forceActiveFocus(Qt.TabFocusReason);
            compare(findChild(card, "focus_border").border.width, 1.5);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(Bridge.count("open_page_hit"), 2);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_A);
            compare(Bridge.count("open_page_hit"), 2);
        }

        function test_current_mark_data() {
            return [
                { tag: "this page", view: { file_id: 6000000007, page: 7, has_image: true, highlight_boxes: [] }, current: true },
                { tag: "another page", view: { file_id: 6000000007, page: 8, has_image: true, highlight_boxes: [] }, current: false },
                { tag: "same low 32 bits", view: { file_id: 6000000007 - 4294967296, page: 7, has_image: true, highlight_boxes: [] }, current: false },
                { tag: "nothing open", view: null, current: false }
            ];
        }

        function test_current_mark(data) {
            const card = make();
            RootState.active_pane_view = data.view;
            compare(card.current, data.current);
            compare(card.Accessible.selected, data.current);
            const bar = findChild(card, "current_bar");
            compare(bar.height, data.current ? card.height - 20 : 0);
            const badge = findChild(card, "page_badge");
            tryCompare(findChild(card, "badge_current_fill"), "opacity", data.current ? 1 : 0);
            verify(Qt.colorEqual(findChild(card, "badge_current_fill").color, "#8fe3d1"));
            verify(Qt.colorEqual(badge.color, "#172427"));
            verify(Qt.colorEqual(findChild(badge, "page_number").color, data.current ? "#0a1917" : "#7c9591"));
            verify(Qt.colorEqual(card.snippet_item.color, data.current ? "#e6eeec" : "#a7bab6"));
            tryCompare(findChild(card, "current_fill"), "opacity", data.current ? 1 : 0);
            verify(Qt.colorEqual(findChild(card, "current_fill").color, "#1d2d30"));
        }

        // Hover fades the fills in; a theme switch recolours them at once.
        function test_hover_colours() {
            const card = make();
            const fill = findChild(card, "hover_fill");
            const badge_fill = findChild(card, "badge_hover_fill");
            compare(fill.opacity, 0);
            mouseMove(card, 200, 10);
            tryCompare(fill, "opacity", 1);
            tryCompare(badge_fill, "opacity", 1);
            verify(Qt.colorEqual(fill.color, "#172427"));
            verify(Qt.colorEqual(badge_fill.color, "#1d2d30"));
            Theme.dark = false;
            verify(Qt.colorEqual(fill.color, "#ffffff"));
            verify(Qt.colorEqual(badge_fill.color, "#e4eceb"));
            compare(fill.opacity, 1);
            RootState.active_pane_view = { file_id: 6000000007, page: 7, has_image: true, highlight_boxes: [] };
            tryCompare(fill, "opacity", 0, 1000, "the current colours stay under the pointer");
        }

        function test_menu_entries_data() {
            return [
                { tag: "open in viewer", at: 0, call: "open_page_externally", args: ["/home/u/Manuals/motor.pdf", 7] },
                { tag: "pin page", at: 1, call: "pin_result_page", args: [6000000007, 7] },
                { tag: "search in this PDF", at: 2, call: "search_in_result_pdf", args: [6000000007] }
            ];
        }

        // The whole card is the menu's area, the badge and the snippet included.
        function test_menu_entries(data) {
            const card = make({ section_title: "Timing" });
            mouseClick(findChild(card, "page_badge"), 5, 5, Qt.RightButton);
            const menu = card.open_menu;
            verify(menu !== null);
            tryVerify(() => menu.opened);
            compare(menu.count, 3);
            mouseClick(menu.itemAt(data.at));
            compare(Bridge.calls.length, 1);
            compare(calls_named(data.call), [data.args]);
        }

        function test_menu_by_keyboard() {
            const card = make();
            card.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_F10, Qt.ShiftModifier);
            verify(card.open_menu !== null);
            tryVerify(() => card.open_menu.opened);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            compare(calls_named("pin_result_page"), [[scene.big_id, 7]]);
        }

        function test_section_line_cells_data() {
            return [
                { tag: "title and parent", width: 400, props: { section_title: "Timing", parent_section: "Results" } },
                { tag: "chip and range", width: 400, props: { section_title: "Timing", parent_section: "Results", region_label: "Figure", page_range_text: "pp. 12\u201314" } },
                { tag: "narrow", width: 180, props: { section_title: "A long section heading that cannot fit in a narrow card", parent_section: "A parent heading", region_label: "Table", page_range_text: "pp. 3\u20134" } },
                { tag: "short title never elided", width: 120, props: { section_title: "Ohm", parent_section: "A long parent heading here" } }
            ];
        }

        function test_section_line_cells(data) {
            const props = data.props;
            props.width = data.width;
            const line = createTemporaryObject(line_component, scene, props);
            const title = findChild(line, "section_title");
            const parent = findChild(line, "parent_section");
            const chip = findChild(line, "region_chip_slot").item;
            const range = findChild(line, "page_range_slot").item;
            const natural = Math.ceil(title.implicitWidth);
            // 120 px of heading (or its own width) where the line has that room, else the room.
            verify(title.width >= Math.min(natural, 120, line.free_width));
            verify(parent.width >= 0);
            if (chip) {
                compare(chip.height, 17);
                compare(chip.width, Math.ceil(chip.children[0].implicitWidth) + 10);
                compare(findChild(line, "region_chip_slot").y, 1);
                compare(title.x, chip.width + 6);
            } else {
                compare(title.x, 0);
            }
            if (range) {
                compare(findChild(line, "page_range_slot").x + Math.ceil(range.implicitWidth), data.width);
                verify(!range.truncated);
            }
            compare(parent.x, title.x + title.width + 6);
            if (natural <= 120)
                verify(!title.truncated);
            if (data.tag === "narrow") {
                verify(title.truncated);
                // Elided before the page range, never drawn under it or past the line's end.
                verify(title.x + title.width <= findChild(line, "page_range_slot").x - 6, title.width);
            }
            if (data.tag === "title and parent")
                compare(parent.x + parent.width, data.width, "the parent heading takes the spare width");
        }
    }
}
