import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The results list against a filled model: the file rows' layout rules, folding and more pages,
// the context menus (every entry with a file id above 2^31), the weaker-matches note, and the
// list building only the rows near the view.
Item {
    id: scene

    width: 700
    height: 600

    // Above 2^31: a 32-bit cut anywhere on the way would change it.
    readonly property real big_id: 5000000001

    function hit(page, extra) {
        const h = {
            file_name: "motor.pdf", region_label: "", section_title: "", parent_section: "",
            missing_text: "", page_range_text: "", folder: "/home/u/Manuals",
            path: "/home/u/Manuals/motor.pdf", snippet_text: "The setup time is 4 ns",
            snippet_dark: "The setup <b><font color=\"#ffd27a\">time</font></b> is 4 ns",
            snippet_light: "The setup <b><font color=\"#8a5a00\">time</font></b> is 4 ns",
            file_id: scene.big_id, page: page, score: 1.0, from_ocr: false
        };
        for (const key in extra)
            h[key] = extra[key];
        return h;
    }

    function record(extra) {
        const r = {
            name: "motor.pdf", location: "Manuals \u203a Drives", pages: [scene.hit(12), scene.hit(3)],
            file_id: scene.big_id, page_hit_count: 2, hidden_page_count: 0, collapsed: false,
            more_pages: false
        };
        for (const key in extra)
            r[key] = extra[key];
        return r;
    }

    ListModel {
        id: rows
    }

    Component {
        id: list_component

        ResultsList {
            width: scene.width
            height: scene.height
            model: rows
        }
    }

    // The list between two other stops of the window, as the main view has it.
    Component {
        id: chain_component

        Column {
            property alias list: chained

            width: scene.width

            PushButton {
                objectName: "stop_above"
                text: "Above"
            }

            ResultsList {
                id: chained

                width: scene.width
                height: 400
                model: rows
            }

            PushButton {
                objectName: "stop_below"
                text: "Below"
            }
        }
    }

    TestCase {
        id: test

        name: "ResultsList"
        when: windowShown

        property ResultsList list: null

        function init() {
            Bridge.reset();
            Theme.dark = true;
            rows.clear();
            AppState.scope_kind = 0;
            AppState.scope_id = -1;
            AppState.hidden_weak_match_count = 0;
            mouseMove(scene, scene.width - 1, scene.height - 1);
        }

        function show(records) {
            for (const r of records)
                rows.append(r);
            list = createTemporaryObject(list_component, scene);
            verify(list);
            waitForRendering(list);
            return list;
        }

        function row_at(index) {
            let found = null;
            const children = list.view.contentItem.children;
            for (let i = 0; i < children.length; ++i) {
                if (children[i].file_id !== undefined && children[i].index === index)
                    found = children[i];
            }
            return found;
        }

        function item(parent, name) {
            return findChild(parent, name);
        }

        function calls_named(name) {
            return Bridge.calls.filter(c => c.name === name).map(c => c.args);
        }

        function test_collapsed_row_is_one_54px_header() {
            show([scene.record({ collapsed: true })]);
            const row = row_at(0);
            compare(row.height, 54);
            compare(row.hits_block, null);
            compare(item(row, "row_chevron").rotation, 0);
            compare(row.x, 8);
            compare(row.width, scene.width - 16);
            compare(row.y, 0);
        }

        function test_count_text_table_data() {
            return [
                { tag: "none", n: 0, text: "0 pages" },
                { tag: "one", n: 1, text: "1 page" },
                { tag: "two", n: 2, text: "2 pages" },
                { tag: "twelve", n: 12, text: "12 pages" },
                { tag: "twenty-one", n: 21, text: "21 pages" },
                // The result limit cut the file's pages: the count is where the list stopped.
                { tag: "cut at the limit", n: 500, more: true, text: "500+ pages" },
                { tag: "one, cut at the limit", n: 1, more: true, text: "1+ pages" }
            ];
        }

        function test_count_text_table(data) {
            show([scene.record({ page_hit_count: data.n, more_pages: !!data.more })]);
            const count = item(row_at(0), "row_count");
            compare(count.text, data.text);
            compare(count.Accessible.name, data.text);
        }

        // Cells stand from the right edge: chevron, count at its natural width, button, mark; the
        // name block takes the rest and elides.
        function test_header_cells_and_elided_name() {
            const long_name = "A very long datasheet name that never fits in the row at all, revision 7, final, with appendices.pdf";
            show([scene.record({ name: long_name, location: "Documents \u203a Datasheets \u203a Power \u203a Regulators \u203a Switching \u203a Old \u203a Archive 2009 \u203a Vendor drops \u203a Unsorted \u203a Second copy", page_hit_count: 143 })]);
            const row = row_at(0);
            const w = row.width;
            const chevron = item(row, "row_chevron");
            const count = item(row, "row_count");
            const button = item(row, "search_in_pdf_button");
            const name = item(row, "row_name");
            const location = item(row, "row_location");
            compare(chevron.x, w - 10 - 16);
            compare(chevron.y, 19);
            compare(count.width, Math.ceil(count.implicitWidth));
            compare(count.x + count.width, chevron.x - 10);
            compare(button.x + 28, count.x - 10);
            compare(button.y, 13);
            compare(item(row, "ocr_mark_slot").item, null);
            compare(name.width, button.x - 10 - 12);
            verify(name.truncated, "long name elided");
            verify(location.truncated, "long folder line elided");
            compare(name.lineCount, 1);
            compare(name.textFormat, Text.PlainText);
            verify(location.text.startsWith("Documents \u203a Datasheets"));
            compare(item(row, "row_header").Accessible.name, long_name);
        }

        // Markup in a file name is shown as it stands, never interpreted.
        function test_file_name_is_plain_text() {
            show([scene.record({ name: "<b>bold</b>.pdf", location: "<i>x</i>" })]);
            const row = row_at(0);
            compare(item(row, "row_name").textFormat, Text.PlainText);
            compare(item(row, "row_location").textFormat, Text.PlainText);
        }

        function test_ocr_mark_follows_the_first_hit_only_data() {
            return [
                { tag: "first from OCR", pages: [true, false], mark: true },
                { tag: "later from OCR", pages: [false, true], mark: false },
                { tag: "no pages", pages: [], mark: false }
            ];
        }

        function test_ocr_mark_follows_the_first_hit_only(data) {
            const pages = data.pages.map((ocr, i) => scene.hit(i + 1, { from_ocr: ocr }));
            show([scene.record({ pages: pages })]);
            const row = row_at(0);
            const mark = item(row, "ocr_mark_slot").item;
            const button = item(row, "search_in_pdf_button");
            const name = item(row, "row_name");
            if (!data.mark) {
                compare(mark, null);
                compare(name.width, button.x - 10 - 12);
                return;
            }
            verify(mark !== null);
            compare(mark.height, 19);
            compare(mark.children[0].text, "OCR");
            compare(mark.width, Math.ceil(mark.children[0].implicitWidth) + 12);
            compare(item(row, "ocr_mark_slot").x + mark.width, button.x - 10);
            compare(item(row, "ocr_mark_slot").y, 17.5);
            compare(name.width, item(row, "ocr_mark_slot").x - 10 - 12);
        }

        function test_expanded_row_shows_cards_and_more_pages_data() {
            return [
                { tag: "five held back", hidden: 5, text: "+5 more pages", label: "Show 5 more pages", area: "Show 5 more matching pages" },
                { tag: "one held back", hidden: 1, text: "+1 more page", label: "Show 1 more pages", area: "Show 1 more matching pages" },
                { tag: "none held back", hidden: 0 }
            ];
        }

        function test_expanded_row_shows_cards_and_more_pages(data) {
            show([scene.record({ pages: [scene.hit(12), scene.hit(3), scene.hit(40)], hidden_page_count: data.hidden, page_hit_count: 3 + data.hidden })]);
            const row = row_at(0);
            compare(item(row, "row_chevron").rotation, 90);
            const block = row.hits_block;
            compare(block.card_count, 3);
            compare(block.card_at(0).page, 12);
            compare(block.card_at(2).page, 40);
            let cards = 0;
            for (let i = 0; i < 3; ++i)
                cards += block.card_at(i).height;
            const toggle = item(row, "more_pages_toggle");
            if (data.hidden === 0) {
                compare(toggle, null);
                compare(row.height, 54 + cards);
                return;
            }
            compare(toggle.height, 30);
            compare(item(toggle, "more_pages_text").text, data.text);
            compare(item(toggle, "more_pages_text").x, 28);
            compare(toggle.Accessible.name, data.label);
            compare(toggle.children[1].Accessible.name, data.area);
            compare(row.height, 54 + cards + 30);
            mouseClick(toggle);
            compare(calls_named("show_more_result_pages"), [[scene.big_id]]);
        }

        // Folding goes through the controller, which republishes the row.
        function test_header_click_folds_and_button_click_scopes() {
            show([scene.record()]);
            const row = row_at(0);
            mouseClick(item(row, "row_name"));
            compare(calls_named("toggle_result_expanded"), [[scene.big_id]]);
            mouseClick(item(row, "search_in_pdf_button"));
            compare(calls_named("search_in_result_pdf"), [[scene.big_id]]);
            compare(Bridge.count("toggle_result_expanded"), 1, "the button does not fold");
            verify(!item(row, "search_in_pdf_button").activeFocus, "a click does not focus the button");
            rows.setProperty(0, "collapsed", true);
            compare(row.height, 54);
            compare(row.hits_block, null);
            tryCompare(item(row, "row_chevron"), "rotation", 0);
            rows.setProperty(0, "collapsed", false);
            compare(row.hits_block.card_count, 2);
        }

        function test_button_keys() {
            show([scene.record()]);
            const button = item(row_at(0), "search_in_pdf_button");
            button.forceActiveFocus(Qt.TabFocusReason);
            compare(item(button, "search_in_pdf_face").border.width, 2);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(calls_named("search_in_result_pdf"), [[scene.big_id], [scene.big_id]]);
            keyClick(Qt.Key_A);
            compare(Bridge.count("search_in_result_pdf"), 2);
        }

        // The tooltip shows only after the pointer rests on the button, and goes when it leaves.
        function test_button_tooltip() {
            show([scene.record()]);
            const button = item(row_at(0), "search_in_pdf_button");
            const tip = button.children[button.children.length - 1];
            compare(tip.text, "Search in this PDF");
            mouseMove(button, 10, 10);
            verify(!tip.shown);
            tryVerify(() => tip.shown, 2000);
            mouseMove(scene, scene.width - 1, scene.height - 1);
            tryVerify(() => !tip.shown);
        }

        function test_scope_marks_the_button_data() {
            return [
                { tag: "this PDF", kind: 1, id: 5000000001, scoped: true },
                { tag: "another PDF", kind: 1, id: 5000000002, scoped: false },
                { tag: "low 32 bits equal", kind: 1, id: 5000000001 - 4294967296, scoped: false },
                { tag: "a folder", kind: 2, id: 5000000001, scoped: false },
                { tag: "none", kind: 0, id: -1, scoped: false }
            ];
        }

        function test_scope_marks_the_button(data) {
            AppState.scope_kind = data.kind;
            AppState.scope_id = data.id;
            show([scene.record()]);
            const button = item(row_at(0), "search_in_pdf_button");
            const glyph = item(button, "search_in_pdf_glyph");
            compare(button.Accessible.checked, data.scoped);
            verify(Qt.colorEqual(glyph.color, data.scoped ? "#8fe3d1" : "#a7bab6"));
            Theme.dark = false;
            verify(Qt.colorEqual(glyph.color, data.scoped ? "#0d7566" : "#3b5351"));
        }

        function open_row_menu(row) {
            mouseClick(item(row, "row_location"), 20, 5, Qt.RightButton);
            verify(row.open_menu !== null);
            tryVerify(() => row.open_menu.opened);
            return row.open_menu;
        }

        function test_file_row_menu_entries_data() {
            return [
                { tag: "search in this PDF", at: 0, call: "search_in_result_pdf", args: [5000000001] },
                { tag: "search in this folder", at: 1, call: "search_in_result_folder", args: [5000000001] },
                { tag: "open in viewer", at: 3, call: "open_page_externally", args: ["/home/u/Manuals/motor.pdf", 12] },
                { tag: "show in folder", at: 4, call: "show_file_in_folder", args: ["/home/u/Manuals/motor.pdf"] },
                { tag: "copy file path", at: 5, call: "copy_text", args: ["/home/u/Manuals/motor.pdf"] }
            ];
        }

        function test_file_row_menu_entries(data) {
            show([scene.record()]);
            const menu = open_row_menu(row_at(0));
            compare(menu.count, 6);
            compare(menu.itemAt(2).text, undefined, "the separator is no entry");
            mouseClick(menu.itemAt(data.at));
            compare(Bridge.calls.length, 1);
            compare(calls_named(data.call), [data.args]);
            tryVerify(() => row_at(0).open_menu === null);
        }

        function test_second_right_click_leaves_one_menu() {
            show([scene.record()]);
            const row = row_at(0);
            const first = open_row_menu(row);
            first.close();
            const second = open_row_menu(row);
            verify(first !== second);
            tryVerify(() => !first || !first.visible);
            second.close();
        }

        // Tab reaches the button; the menu key opens the menu, and the keyboard chooses an entry.
        function test_file_row_menu_by_keyboard() {
            show([scene.record()]);
            const row = row_at(0);
            item(row, "search_in_pdf_button").forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Menu);
            verify(row.open_menu !== null);
            tryVerify(() => row.open_menu.opened);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Return);
            compare(calls_named("search_in_result_folder"), [[scene.big_id]]);
        }

        function test_weaker_note_after_the_last_row_data() {
            return [
                { tag: "none", n: 0 },
                { tag: "one", n: 1, text: "1 weaker match hidden" },
                { tag: "twelve", n: 12, text: "12 weaker matches hidden" }
            ];
        }

        function test_weaker_note_after_the_last_row(data) {
            AppState.hidden_weak_match_count = data.n;
            show([scene.record({ collapsed: true }), scene.record({ collapsed: true, file_id: 7 })]);
            const slot = item(list, "weaker_note_slot");
            if (data.n === 0) {
                compare(slot.item, null);
                return;
            }
            const note = slot.item;
            compare(item(note, "weaker_note_label").text, data.text);
            compare(note.height, 34);
            const last = row_at(1);
            const at = note.mapToItem(last, 0, 0);
            compare(at.y, 54 + 4, "4 px below the last group");
            const show_button = item(note, "weaker_note_show");
            compare(show_button.height, 28);
            mouseClick(show_button);
            compare(Bridge.count("show_weaker_matches"), 1);
            AppState.hidden_weak_match_count = 0;
            compare(slot.item, null);
        }

        // Up and Down anywhere in the list step through the hit pages, as in the search field.
        function test_arrows_step_through_hit_pages() {
            show([scene.record()]);
            const card = row_at(0).hits_block.card_at(0);
            card.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Down);
            keyClick(Qt.Key_Up);
            compare(calls_named("step_result_pdf"), [[1], [1], [-1]]);
            keyClick(Qt.Key_Return);
            compare(calls_named("open_page_hit"), [[scene.big_id, 12]]);
        }

        // Where the keyboard stands: the stop's name, with its row's index inside the list.
        function focus_name() {
            let at = scene.Window.activeFocusItem;
            if (!at)
                return "(none)";
            let name = at.objectName;
            for (let up = at; up; up = up.parent) {
                if (up.file_id !== undefined && up.index !== undefined && up.page_hit_count !== undefined)
                    return up.index + ":" + name;
            }
            return name;
        }

        function tab_walk(key, presses) {
            const seen = [];
            for (let i = 0; i < presses; ++i) {
                keyClick(key);
                seen.push(focus_name());
            }
            return seen;
        }

        // Tab reads the list as the eye does: each row's search button, its page count (the fold),
        // its page cards and "+N more pages", the next row, the weaker-matches "Show" last; then
        // out of the list. Shift+Tab walks the same way back.
        function test_tab_follows_reading_order() {
            AppState.hidden_weak_match_count = 3;
            rows.append(scene.record({ hidden_page_count: 4 }));
            rows.append(scene.record({ name: "drive.pdf", file_id: 7, collapsed: true }));
            const chain = createTemporaryObject(chain_component, scene);
            waitForRendering(chain);
            findChild(chain, "stop_above").forceActiveFocus(Qt.TabFocusReason);
            const forward = ["0:search_in_pdf_button", "0:row_fold_button", "0:page_hit_card",
                             "0:page_hit_card", "0:more_pages_toggle", "1:search_in_pdf_button",
                             "1:row_fold_button", "weaker_note_show", "stop_below"];
            compare(tab_walk(Qt.Key_Tab, forward.length), forward);
            const back = forward.slice(0, -1).reverse().concat(["stop_above"]);
            compare(tab_walk(Qt.Key_Backtab, back.length), back);
        }

        // Space and Return on the page count fold and unfold the row, like a click on it.
        function test_fold_by_keyboard() {
            show([scene.record()]);
            const fold = item(row_at(0), "row_fold_button");
            verify(fold);
            fold.forceActiveFocus(Qt.TabFocusReason);
            compare(item(fold, "row_fold_face").border.width, 2);
            keyClick(Qt.Key_Space);
            keyClick(Qt.Key_Return);
            compare(calls_named("toggle_result_expanded"), [[scene.big_id], [scene.big_id]]);
        }

        // Rows built while scrolling up come after the others in the list's own order; Tab still
        // starts at the top row in view and goes down row by row.
        function test_tab_order_after_scrolling() {
            for (let i = 0; i < 60; ++i)
                rows.append(scene.record({ name: "file " + i + ".pdf", file_id: 100 + i, collapsed: true }));
            const chain = createTemporaryObject(chain_component, scene);
            waitForRendering(chain);
            chain.list.view.positionViewAtEnd();
            waitForRendering(chain);
            chain.list.view.positionViewAtBeginning();
            waitForRendering(chain);
            findChild(chain, "stop_above").forceActiveFocus(Qt.TabFocusReason);
            const want = [];
            for (let i = 0; i < 12; ++i)
                want.push((i >> 1) + (i % 2 === 0 ? ":search_in_pdf_button" : ":row_fold_button"));
            compare(tab_walk(Qt.Key_Tab, want.length), want);
        }

        // Thousands of files: only the rows in and near the view exist, and scrolling to the end
        // builds the last ones.
        function test_only_rows_near_the_view_are_built() {
            const records = [];
            for (let i = 0; i < 2000; ++i)
                records.push(scene.record({ name: "file " + i + ".pdf", file_id: scene.big_id + i,
                                            pages: [scene.hit(i + 1, { file_id: scene.big_id + i })],
                                            collapsed: i % 3 === 0 }));
            show(records);
            let built = 0;
            const children = list.view.contentItem.children;
            for (let i = 0; i < children.length; ++i)
                built += children[i].file_id !== undefined ? 1 : 0;
            verify(built > 0 && built < 40, "built " + built);
            list.view.positionViewAtEnd();
            waitForRendering(list);
            const last = row_at(1999);
            verify(last !== null);
            compare(item(last, "row_name").text, "file 1999.pdf");
            // Rows kept from further up show their new record: its pages, its fold state.
            compare(last.hits_block.card_at(0).page, 2000);
            compare(last.hits_block.card_at(0).file_id, scene.big_id + 1999);
            const folded = row_at(1998);
            compare(folded.height, 54);
            compare(folded.hits_block, null);
        }
    }
}
