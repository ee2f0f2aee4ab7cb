import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The results pane's state cards: each shown exactly in its condition, their texts and their
// actions, the scope bar's buttons and the search tools card's index-state lines.
Item {
    id: scene

    width: 700
    height: 700

    Component {
        id: pane_component

        ResultsPane {
            width: scene.width
            height: scene.height
        }
    }

    Component {
        id: header_component

        ResultsHeader {
            width: 500
        }
    }

    TestCase {
        name: "ResultsPane"
        when: windowShown

        function reset_state() {
            Bridge.reset();
            Theme.dark = true;
            AppState.indexed_folders = [];
            AppState.folder_scan_running = false;
            AppState.pdf_reading_running = false;
            AppState.index_upgrade_running = false;
            AppState.ocr_waiting_pages = 0;
            AppState.ocr_enabled_mirror = true;
            AppState.query_text = "";
            AppState.query_blank = true;
            AppState.search_running = false;
            AppState.search_answer_pending = false;
            AppState.index_status_pending = false;
            AppState.has_results = false;
            SearchRequests.search_debounce_running = false;
            AppState.hidden_weak_match_count = 0;
            AppState.missing_words_text = "";
            AppState.scope_kind = 0;
            AppState.scope_name = "";
            AppState.match_filename_mirror = true;
            AppState.refine_modified_choice = 0;
            AppState.refine_created_choice = 0;
            AppState.refine_pages_choice = 0;
            AppState.refine_size_choice = 0;
            AppState.refine_sort_choice = 0;
            AppState.refine_author = "";
            AppState.indexed_file_count = 0;
            AppState.unreadable_file_count = 0;
            AppState.encrypted_file_count = 0;
            AppState.index_problem_text = "";
            AppState.unreadable_folders = [];
            AppState.pdf_reading_total = 0;
            AppState.recent_searches = [];
            AppState.modifier_key_label = "Ctrl";
            AppState.no_results_hint = "Try fewer or different words, or include file names.";
        }

        function init() {
            reset_state();
        }

        function cleanup() {
            reset_state();
        }

        function make() {
            const pane = createTemporaryObject(pane_component, scene);
            verify(pane);
            waitForRendering(pane);
            return pane;
        }

        function shown(pane) {
            return pane.card ? pane.card.objectName : "";
        }

        // The item children of `parent` that carry `property`.
        function children_with(parent, property) {
            const out = [];
            for (let i = 0; i < parent.children.length; ++i) {
                if (parent.children[i][property] !== undefined)
                    out.push(parent.children[i]);
            }
            return out;
        }

        function calls_named(name) {
            return Bridge.calls.filter(c => c.name === name).map(c => c.args);
        }

        // folders, index at work, query, blank, running, pending, weaker (status pending, answer
        // pending, rows) -> card.
        function test_card_for_each_state_data() {
            return [
                { tag: "nothing set up", folders: 0, work: false, q: "", blank: true, run: false, wait: false, weak: 0, card: "first_run_card" },
                { tag: "nothing set up, query typed", folders: 0, work: false, q: "ohm", blank: false, run: false, wait: false, weak: 0, card: "first_run_card" },
                { tag: "no folder, index at work, empty query", folders: 0, work: true, q: "", blank: true, run: false, wait: false, weak: 0, card: "search_tools_card" },
                { tag: "folder, empty query", folders: 1, work: false, q: "", blank: true, run: false, wait: false, weak: 0, card: "search_tools_card" },
                { tag: "folder, blank query", folders: 1, work: false, q: "   ", blank: true, run: false, wait: false, weak: 0, card: "search_tools_card" },
                { tag: "search running", folders: 1, work: false, q: "ohm", blank: false, run: true, wait: false, weak: 0, card: "" },
                { tag: "search waiting to start", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: true, weak: 0, card: "" },
                { tag: "weaker waiting to start", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: true, weak: 3, card: "" },
                { tag: "finished, nothing", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: false, weak: 0, card: "no_match_card" },
                { tag: "finished, weaker only", folders: 1, work: false, q: "ohm law", blank: false, run: false, wait: false, weak: 1, card: "weaker_match_card" },
                { tag: "index at work, finished, nothing", folders: 0, work: true, q: "ohm", blank: false, run: false, wait: false, weak: 0, card: "no_match_card" },
                // What the card would say is not known yet: the index's first status, the answer
                // to the search asked for, or rows that arrived (the list takes the pane's place).
                { tag: "first index status not in", folders: 1, work: false, q: "", blank: true, run: false, wait: false, weak: 0, status: true, card: "" },
                { tag: "first index status not in, no folder", folders: 0, work: false, q: "", blank: true, run: false, wait: false, weak: 0, status: true, card: "first_run_card" },
                { tag: "answer still to come", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: false, weak: 0, answer: true, card: "" },
                { tag: "answer still to come, weaker count of the last", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: false, weak: 3, answer: true, card: "" },
                { tag: "rows arrived", folders: 1, work: false, q: "ohm", blank: false, run: false, wait: false, weak: 0, rows: true, card: "" }
            ];
        }

        function test_card_for_each_state(data) {
            AppState.indexed_folders = data.folders ? ["/home/u/pdfs"] : [];
            AppState.folder_scan_running = data.work;
            AppState.query_text = data.q;
            AppState.query_blank = data.blank;
            AppState.search_running = data.run;
            SearchRequests.search_debounce_running = data.wait;
            AppState.hidden_weak_match_count = data.weak;
            AppState.index_status_pending = data.status === true;
            AppState.search_answer_pending = data.answer === true;
            AppState.has_results = data.rows === true;
            const pane = make();
            compare(shown(pane), data.card);
            compare(pane.first_run_visible + pane.search_tools_visible + pane.weaker_card_visible
                    + pane.no_match_card_visible, data.card === "" ? 0 : 1, "at most one card");
        }

        // The card follows the properties as they change: a finished search shows its card, an
        // edit that re-arms the search hides it again until the next outcome.
        function test_no_stale_no_match_card_while_a_search_is_pending() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.query_text = "ohm";
            AppState.query_blank = false;
            const pane = make();
            compare(shown(pane), "no_match_card");
            SearchRequests.search_debounce_running = true;
            AppState.query_text = "ohms";
            compare(shown(pane), "");
            SearchRequests.search_debounce_running = false;
            AppState.search_running = true;
            compare(shown(pane), "");
            AppState.search_running = false;
            compare(shown(pane), "no_match_card");
            compare(findChild(pane.card, "state_title").text, "No pages match \u201cohms\u201d");
            AppState.query_text = "";
            AppState.query_blank = true;
            compare(shown(pane), "search_tools_card");
        }

        function test_card_is_centred_above_the_bottom_padding() {
            AppState.indexed_folders = [];
            const pane = make();
            const card = pane.card;
            const title = findChild(card, "state_title");
            compare(title.mapToItem(pane, 0, 0).x, 36);
            compare(title.width, scene.width - 72);
            const slot = findChild(pane, "state_card_slot");
            compare(slot.y, Math.round((scene.height - card.implicitHeight) / 2));
            compare(pane.contentHeight, scene.height);
        }

        // A card taller than the pane scrolls instead of being cut.
        function test_short_pane_scrolls() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.recent_searches = ["a", "b", "c", "d", "e"];
            const pane = make();
            pane.height = 300;
            verify(pane.card.implicitHeight > 300);
            compare(pane.contentHeight, pane.card.implicitHeight);
            compare(findChild(pane, "state_card_slot").y, 0);
            pane.contentY = pane.contentHeight - pane.height;
            compare(pane.contentY, pane.card.implicitHeight - 300);
        }

        function test_first_run_button() {
            const pane = make();
            const card = pane.card;
            compare(findChild(card, "state_title").text, "Add a folder to start digging");
            compare(findChild(card, "state_body").text, "Pick the folders that hold your PDFs. Text is searchable as soon as a file is read; scanned pages follow through OCR.");
            mouseClick(findChild(card, "add_folder_button"));
            compare(Bridge.count("add_folder"), 1);
        }

        function test_weaker_card_texts_data() {
            return [
                { tag: "one, no missing words", n: 1, missing: "", body: "Each page lacks at least one of the words.", button: "Show 1 weaker match" },
                { tag: "two", n: 2, missing: "gearbox", body: "Not found anywhere: gearbox.", button: "Show 2 weaker matches" },
                { tag: "twelve", n: 12, missing: "foo, bar", body: "Not found anywhere: foo, bar.", button: "Show 12 weaker matches" }
            ];
        }

        function test_weaker_card_texts(data) {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.query_text = "foo bar";
            AppState.query_blank = false;
            AppState.hidden_weak_match_count = data.n;
            AppState.missing_words_text = data.missing;
            const pane = make();
            compare(shown(pane), "weaker_match_card");
            compare(findChild(pane.card, "state_title").text, "No page has every word");
            compare(findChild(pane.card, "state_body").text, data.body);
            const button = findChild(pane.card, "show_weaker_button");
            compare(button.text, data.button);
            mouseClick(button);
            compare(Bridge.count("show_weaker_matches"), 1);
        }

        // scope, file names searched, filters set -> the buttons, left to right.
        function test_scope_bar_buttons_data() {
            return [
                { tag: "folder scope only", scope: 2, names: true, filters: false, shown: ["search_everywhere_button"] },
                { tag: "names and filters", scope: 0, names: false, filters: true, shown: ["include_file_names_button", "clear_filters_button"] },
                { tag: "all three", scope: 1, names: false, filters: true, shown: ["search_everywhere_button", "include_file_names_button", "clear_filters_button"] },
                { tag: "none", scope: 0, names: true, filters: false, shown: [] }
            ];
        }

        function test_scope_bar_buttons(data) {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.query_text = "\"-ohm\"";
            AppState.query_blank = false;
            AppState.scope_kind = data.scope;
            AppState.match_filename_mirror = data.names;
            AppState.refine_author = data.filters ? "Lee" : "";
            const pane = make();
            compare(findChild(pane.card, "state_title").text, "No pages match \u201c\"-ohm\"\u201d");
            const names = ["search_everywhere_button", "include_file_names_button", "clear_filters_button"];
            const bar = findChild(pane.card, "search_everywhere_button").parent.parent;
            compare(bar.height, data.shown.length > 0 ? 42 : 8);
            let x = 0;
            for (const name of names) {
                const button = findChild(pane.card, name);
                const present = data.shown.indexOf(name) >= 0;
                compare(button.visible, present, name);
                if (present) {
                    compare(button.x, x, name + " packed from the left");
                    compare(button.y, 0);
                    x += button.width + 8;
                }
            }
        }

        // A pasted page of text: the heading holds its first 100 characters and an ellipsis, so
        // the card stays short and "Include file names" stays in the pane.
        function test_no_match_heading_holds_a_bounded_query_data() {
            return [
                { tag: "short", q: "ohm law", shown: "ohm law" },
                { tag: "20,000 characters", q: "voltage ".repeat(2500), shown: "voltage ".repeat(12) + "volt\u2026" },
                { tag: "line breaks run together", q: "ohm\n\nlaw\tnow", shown: "ohm law now" },
                { tag: "no half character", q: "a".repeat(99) + "\ud83d\ude00" + "b".repeat(10), shown: "a".repeat(99) + "\u2026" }
            ];
        }

        function test_no_match_heading_holds_a_bounded_query(data) {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.match_filename_mirror = false;
            AppState.query_text = data.q;
            AppState.query_blank = false;
            const pane = make();
            compare(shown(pane), "no_match_card");
            compare(findChild(pane.card, "state_title").text, "No pages match \u201c" + data.shown + "\u201d");
            verify(pane.card.implicitHeight < pane.height, "the card fits the pane");
            const button = findChild(pane.card, "include_file_names_button");
            verify(button.visible);
            verify(button.mapToItem(pane, 0, button.height).y <= pane.height, "the button is in reach");
        }

        function test_scope_bar_actions() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.query_text = "ohm";
            AppState.query_blank = false;
            AppState.scope_kind = 2;
            AppState.match_filename_mirror = false;
            AppState.refine_size_choice = 3;
            AppState.refine_author = "Lee";
            const pane = make();
            const card = pane.card;
            mouseClick(findChild(card, "search_everywhere_button"));
            compare(Bridge.count("search_everywhere"), 1);
            mouseClick(findChild(card, "include_file_names_button"));
            verify(AppState.match_filename_mirror, "the mirror is set before the callback");
            compare(calls_named("set_match_filename"), [[true]]);
            verify(!findChild(card, "include_file_names_button").visible);
            const clear = findChild(card, "clear_filters_button");
            clear.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            compare(AppState.refine_size_choice, 0);
            compare(AppState.refine_author, "");
            compare(Bridge.count("apply_refine_filters"), 1);
            AppState.refine_size_choice = 0;
        }

        // scope, label, indexed, reading/scanning state, skipped, problem text -> title, hint.
        function test_search_tools_lines_data() {
            return [
                { tag: "one PDF scope wins", set: { scope_kind: 1, scope_name: "motor.pdf", folder_scan_running: true },
                  title: "Search in motor.pdf", hint: "Type a word or phrase; only this PDF is searched." },
                { tag: "folder scope", set: { scope_kind: 2, scope_name: "Manuals", indexed_file_count: 4 },
                  title: "Search in Manuals", hint: "Type a word or phrase; only this folder is searched." },
                { tag: "walk wins over reading", set: { folder_scan_running: true, pdf_reading_running: true },
                  title: "Finding your PDFs\u2026", hint: "Scanning your folders for PDFs. You can start searching as soon as the first files are read." },
                { tag: "reading one", set: { pdf_reading_running: true, pdf_reading_total: 1 },
                  title: "Reading your first PDFs\u2026", hint: "Reading text from 1 PDF. Results will appear as files finish." },
                { tag: "reading three", set: { pdf_reading_running: true, pdf_reading_total: 3 },
                  title: "Reading your first PDFs\u2026", hint: "Reading text from 3 PDFs. Results will appear as files finish." },
                { tag: "nothing found", set: {},
                  title: "No PDFs found yet", hint: "No PDF files were found in your watched folders. Add another folder in Settings or drop PDFs into a watched folder." },
                { tag: "all skipped", set: { encrypted_file_count: 2, unreadable_file_count: 1, index_problem_text: "2 encrypted, 1 unreadable" },
                  title: "No readable PDFs indexed", hint: "2 encrypted, 1 unreadable. Inspect skipped files or check another folder in Settings.", links: true },
                { tag: "skipped, no summary", set: { encrypted_file_count: 3 },
                  title: "No readable PDFs indexed", hint: "Some PDFs could not be read (encrypted or damaged). Open Settings for details.", links: true },
                { tag: "one indexed, reading on", set: { indexed_file_count: 1, pdf_reading_running: true },
                  title: "Search while we dig", hint: "1 PDF is searchable now; reading the rest in the background." },
                // OCR switched off leaves scanned pages unread: the card says how many and where OCR is turned on.
                { tag: "two indexed, OCR off", set: { indexed_file_count: 2, ocr_waiting_pages: 14, ocr_enabled_mirror: false },
                  title: "Search while we dig", hint: "2 PDFs are searchable now; OCR is paused (14 scanned pages waiting). Turn on \u201cRead scanned pages\u201d in Settings to search them." },
                { tag: "one scanned page, OCR off", set: { indexed_file_count: 1, ocr_waiting_pages: 1, ocr_enabled_mirror: false },
                  title: "Search while we dig", hint: "1 PDF is searchable now; OCR is paused (1 scanned page waiting). Turn on \u201cRead scanned pages\u201d in Settings to search them." },
                { tag: "OCR off while text is read", set: { indexed_file_count: 2, ocr_waiting_pages: 14, ocr_enabled_mirror: false, pdf_reading_running: true },
                  title: "Search while we dig", hint: "2 PDFs are searchable now; reading the rest in the background." },
                { tag: "OCR at work", set: { indexed_file_count: 2, ocr_waiting_pages: 14 },
                  title: "Search while we dig", hint: "Text pages are searchable now; scanned pages join as OCR reads them." },
                // A returning start walks the folders already indexed: every indexed page is
                // searched meanwhile, before the walk has counted something and after.
                { tag: "a start's walk before it counted", set: { indexed_file_count: 5, folder_scan_running: true },
                  title: "What are you digging for?", hint: "Type a word or phrase. Every indexed page is searched, scanned ones included." },
                { tag: "a walk that counted", set: { indexed_file_count: 5, folder_scan_running: true, scan_folders_searched: 3400, scan_pdfs_found: 1609 },
                  title: "What are you digging for?", hint: "Type a word or phrase. Every indexed page is searched, scanned ones included." },
                { tag: "a walk that found PDFs to read", set: { indexed_file_count: 5, folder_scan_running: false, pdf_reading_running: true, pdf_reading_total: 2 },
                  title: "Search while we dig", hint: "5 PDFs are searchable now; reading the rest in the background." },
                { tag: "some indexed, some skipped", set: { indexed_file_count: 5, encrypted_file_count: 3 },
                  title: "What are you digging for?", hint: "Type a word or phrase. Every indexed page is searched, scanned ones included." },
                // A chosen folder that cannot be opened is named, not taken for one without PDFs.
                { tag: "a folder cannot be read", set: { unreadable_folders: ["/home/u/gone"] },
                  title: "A folder cannot be read", hint: "VornPdf cannot open /home/u/gone: the folder is missing, or you may not read it. It is read as soon as it can be opened; to index another folder, open Settings." },
                { tag: "two folders cannot be read", set: { unreadable_folders: ["/home/u/a", "/mnt/b"], unreadable_file_count: 1 },
                  title: "Folders cannot be read", hint: "VornPdf cannot open /home/u/a, /mnt/b: the folders are missing, or you may not read them. They are read as soon as they can be opened; to index other folders, open Settings.", links: true },
                { tag: "a folder cannot be read, others indexed", set: { indexed_file_count: 4, unreadable_folders: ["/home/u/gone"] },
                  title: "What are you digging for?", hint: "Type a word or phrase. Every indexed page is searched, scanned ones included." },
                // Storing stopped says so and why, not that there are no PDFs.
                { tag: "storing stopped, nothing stored", set: { index_problem_text: "Storing stopped: database or disk is full \u00b7 381 not stored",
                    storing_stopped_text: "database or disk is full \u00b7 381 not stored" },
                  title: "Storing stopped", hint: "What VornPdf reads is not stored in the index: database or disk is full \u00b7 381 not stored. Nothing is searchable yet." },
                { tag: "damaged index, some stored", set: { indexed_file_count: 19, pdf_reading_running: true,
                    index_problem_text: "Storing stopped: the index is damaged; restart VornPdf to rebuild it from your folders",
                    storing_stopped_text: "the index is damaged; restart VornPdf to rebuild it from your folders" },
                  title: "Storing stopped", hint: "What VornPdf reads is not stored in the index: the index is damaged; restart VornPdf to rebuild it from your folders. 19 PDFs stored before are searchable." }
            ];
        }

        function test_search_tools_lines(data) {
            AppState.indexed_folders = ["/home/u/pdfs"];
            for (const key in data.set)
                AppState[key] = data.set[key];
            const pane = make();
            compare(shown(pane), "search_tools_card");
            compare(findChild(pane.card, "state_title").text, data.title);
            compare(findChild(pane.card, "state_body").text, data.hint);
            compare(findChild(pane.card, "pane_links_slot").item !== null, !!data.links);
        }

        function test_skipped_links_actions() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.encrypted_file_count = 3;
            const pane = make();
            const links = findChild(pane.card, "pane_links_slot").item;
            compare(links.height, 42);
            const skipped = findChild(links, "view_skipped_button");
            const settings = findChild(links, "open_settings_button");
            compare(skipped.mapToItem(links, 0, 0).y, 8);
            compare(settings.x, skipped.width + 8);
            mouseClick(skipped);
            settings.forceActiveFocus(Qt.TabFocusReason);
            keyClick(Qt.Key_Space);
            compare(Bridge.count("view_skipped_files"), 1);
            compare(Bridge.count("open_settings"), 1);
            AppState.folder_scan_running = true;
            compare(findChild(pane.card, "pane_links_slot").item, null, "a scan that starts removes them");
        }

        function test_recent_searches_run_again() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            const pane = make();
            compare(findChild(pane.card, "recent_searches_slot").item, null);
            AppState.recent_searches = ["buck converter", "ohm law", "3.3..5V"];
            const block = findChild(pane.card, "recent_searches_slot").item;
            verify(block !== null);
            const chips = children_with(block, "query");
            compare(chips.map(c => c.query), ["buck converter", "ohm law", "3.3..5V"]);
            compare(chips[0].height, 32);
            compare(chips[0].width, scene.width - 72);
            waitForRendering(pane);
            mouseClick(chips[1]);
            compare(AppState.query_text, "ohm law");
            compare(calls_named("edit_query"), [["ohm law"]]);
            compare(Bridge.count("trigger_search"), 1);
            compare(Bridge.count("remember_recent_search"), 1);
        }

        // The recent searches are Tab stops: Tab walks them in order with a ring on the one in
        // focus, and Return or Space searches it again.
        function test_recent_searches_by_keyboard_data() {
            return [{ tag: "Return", key: Qt.Key_Return }, { tag: "Space", key: Qt.Key_Space }];
        }

        function test_recent_searches_by_keyboard(data) {
            AppState.indexed_folders = ["/home/u/pdfs"];
            AppState.recent_searches = ["buck converter", "ohm law", "3.3..5V"];
            const pane = make();
            const chips = children_with(findChild(pane.card, "recent_searches_slot").item, "query");
            chips[0].forceActiveFocus(Qt.TabFocusReason);
            compare(chips[0].border.width, 2);
            keyClick(Qt.Key_Tab);
            verify(chips[1].activeFocus, "Tab reaches the next recent search");
            compare(chips[0].border.width, 0);
            compare(chips[1].border.width, 2);
            keyClick(Qt.Key_A);
            compare(Bridge.count("edit_query"), 0, "other keys do nothing");
            keyClick(data.key);
            compare(calls_named("edit_query"), [["ohm law"]]);
            compare(Bridge.count("trigger_search"), 1);
        }

        function test_syntax_rows() {
            AppState.indexed_folders = ["/home/u/pdfs"];
            const pane = make();
            const list = findChild(pane.card, "search_tools");
            const rows = children_with(list, "token");
            compare(rows.length, 8);
            compare(rows.map(r => r.token), ["\"\u2026\"", "-word", "A OR B", "file:", "3.3..5V", "graph", "X vs Y", "Ctrl+F"]);
            compare(rows[1].explanation, "Leave out a word or -\"phrase\"");
            for (const r of rows)
                compare(r.height, 32);
            for (const r of rows)
                mouseClick(r);
            compare(calls_named("insert_query_example"), [["phrase"], ["exclude"], ["or"], ["file"], ["range"], ["chart"], ["vs"]]);
            compare(Bridge.count("search_in_open_pdf"), 1);
            AppState.modifier_key_label = "Meta";
            compare(rows[7].token, "Meta+F");
        }

        function test_results_header() {
            AppState.results_header_text = "37 matches in 5 PDFs";
            AppState.results_header_note = "84 ms";
            const header = createTemporaryObject(header_component, scene);
            const summary = findChild(header, "results_summary");
            const timing = findChild(header, "results_timing");
            compare(header.height, 34);
            compare(summary.text, "37 matches in 5 PDFs");
            compare(summary.x, 18);
            compare(timing.x + timing.width, 500 - 18);
            compare(findChild(header, "results_divider").y, 33);
            verify(Qt.colorEqual(findChild(header, "results_divider").color, "#213235"));
            AppState.results_header_text = "";
            AppState.results_header_note = "";
        }
    }
}
