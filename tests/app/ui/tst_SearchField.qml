pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The search field driven by real key presses: the one delayed search per typing burst, Enter,
// the grey completion, the clear button, Escape, the scope chip inside the box.
TestCase {
    id: test

    name: "SearchField"
    width: 800
    height: 200
    when: windowShown
    visible: true

    Component {
        id: field_component

        SearchField {
            x: 16
            y: 10
            width: 600
            height: 52
        }
    }

    // The field between two other stops, as the top bar and the options row stand around it.
    Component {
        id: chain_component

        Column {
            PushButton {
                objectName: "stop_before"
                text: "Before"
            }
            SearchField {
                objectName: "chained_field"
                width: 600
                height: 52
            }
            PushButton {
                objectName: "stop_after"
                text: "After"
            }
        }
    }

    property SearchField field: null
    property var input: null
    // Each key runs the event loop, and on a busy machine the search delay could run out between
    // two keys: a pause in typing, and rightly a search of its own. So every test holds the delay
    // long, and one that waits for it to run out first gives it back its own length (which
    // starts it again from there).
    property var search_delay: null
    property int search_delay_interval: 0

    function initTestCase() {
        search_delay = findChild(SearchRequests, "search_debounce_timer")
        verify(search_delay !== null)
        search_delay_interval = search_delay.interval
    }

    function release_search_delay() {
        search_delay.interval = search_delay_interval
    }

    function reset_state() {
        AppState.query_text = ""
        AppState.completion_prefix = ""
        AppState.completion_prefix_length = 0
        AppState.completion_suffix = ""
        AppState.search_running = false
        AppState.has_results = false
        AppState.scope_kind = 0
        AppState.scope_name = ""
        AppState.scope_path = ""
        SearchRequests.refine_panel_open = false
        SearchRequests.search_debounce_running = false
    }

    function init() {
        reset_state()
        search_delay.interval = 3600000
        wait(0)
        field = createTemporaryObject(field_component, test)
        verify(field !== null)
        input = findChild(field, "search_input")
        verify(input !== null)
        input.forceActiveFocus()
        wait(0)
        Bridge.reset()
    }

    function cleanup() {
        reset_state()
        release_search_delay()
        wait(0)
    }

    function type(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    function slot_item(name) {
        const slot = findChild(field, name)
        verify(slot !== null, "no " + name)
        return slot.item
    }

    // ---- The delayed search ----

    function test_typing_arms_exactly_one_search() {
        type("ohm")
        compare(input.text, "ohm")
        compare(AppState.query_text, "ohm")
        compare(Bridge.count("edit_query"), 3)
        compare(Bridge.last_args("edit_query"), ["ohm"])
        compare(Bridge.count("trigger_search"), 0, "nothing before the delay")
        verify(SearchRequests.search_debounce_running)
        release_search_delay()
        tryCompare(SearchRequests, "search_debounce_running", false)
        // The delay has run out and nothing starts it again: no later search can come.
        compare(Bridge.count("trigger_search"), 1, "one search for the burst")
        compare(Bridge.count("remember_recent_search"), 0, "only Enter records the query")
    }

    function test_programmatic_edits_never_search_data() {
        return [
            { tag: "query text written", edit: () => AppState.query_text = "ohm law", edits: 0 },
            { tag: "set_search_field_text without run", edits: 1,
              edit: () => Bridge.set_search_field_text("ohm law", 7, 7, false) },
        ]
    }

    function test_programmatic_edits_never_search(data) {
        data.edit()
        tryCompare(input, "text", "ohm law")
        compare(Bridge.count("edit_query"), data.edits)
        // The delay does not run, so no search can follow.
        verify(!SearchRequests.search_debounce_running)
        compare(Bridge.count("trigger_search"), 0)
        // The field still searches for the user's next edit.
        keyClick(Qt.Key_End)
        type("s")
        compare(AppState.query_text, "ohm laws")
        release_search_delay()
        tryVerify(() => Bridge.count("trigger_search") === 1)
    }

    function test_enter_searches_at_once_and_only_once() {
        type("ohm")
        keyClick(Qt.Key_Return)
        compare(Bridge.count("trigger_search"), 1)
        compare(Bridge.count("remember_recent_search"), 1)
        // The delay does not run, so no search can follow.
        verify(!SearchRequests.search_debounce_running)
        compare(Bridge.count("trigger_search"), 1, "no second search after the delay")
        keyClick(Qt.Key_Return)
        compare(Bridge.last_args("submit_query"), [1])
        keyClick(Qt.Key_Return, Qt.ShiftModifier)
        compare(Bridge.last_args("submit_query"), [-1])
    }

    function test_enter_on_an_empty_field_does_nothing() {
        keyClick(Qt.Key_Return)
        compare(Bridge.calls.length, 0)
    }

    function test_deleting_the_last_character_clears_without_a_search() {
        type("a")
        keyClick(Qt.Key_Backspace)
        compare(Bridge.last_args("edit_query"), [""])
        compare(Bridge.count("clear_search"), 1)
        // The delay does not run, so no search can follow.
        verify(!SearchRequests.search_debounce_running)
        compare(Bridge.count("trigger_search"), 0)
    }

    // ---- Completion ----

    function offer(prefix, suffix) {
        AppState.completion_prefix = prefix
        AppState.completion_prefix_length = prefix.length
        AppState.completion_suffix = suffix
    }

    function test_tab_and_right_accept_the_completion_data() {
        return [
            { tag: "Tab", key: Qt.Key_Tab, modifiers: Qt.NoModifier },
            { tag: "Right", key: Qt.Key_Right, modifiers: Qt.NoModifier },
            { tag: "Shift+Right", key: Qt.Key_Right, modifiers: Qt.ShiftModifier },
        ]
    }

    function test_tab_and_right_accept_the_completion(data) {
        type("volt")
        offer("volt", "age")
        const grey = findChild(field, "completion_text")
        tryCompare(grey, "visible", true)
        compare(grey.text, "voltage")
        Bridge.reset()
        keyClick(data.key, data.modifiers)
        compare(input.text, "voltage")
        compare(input.cursorPosition, 7)
        compare(input.selectedText, "")
        compare(AppState.query_text, "voltage")
        compare(Bridge.last_args("edit_query"), ["voltage"])
        verify(SearchRequests.search_debounce_running, "the delay restarts")
        verify(!grey.visible, "an accepted completion is gone")
    }

    // Each case leaves the completion unavailable; the key then keeps its own meaning.
    function test_completion_is_not_offered_data() {
        return [
            { tag: "cursor moved back", setup: () => keyClick(Qt.Key_Left) },
            { tag: "text selected", setup: () => input.selectAll() },
            { tag: "another text", setup: () => offer("vol", "tage") },
            { tag: "case differs", setup: () => offer("Volt", "age") },
            { tag: "no suffix", setup: () => offer("volt", "") },
            { tag: "wider than the field", setup: () => offer("volt", "a".repeat(400)) },
            { tag: "no focus", setup: () => { input.focus = false; test.forceActiveFocus() } },
        ]
    }

    function test_completion_is_not_offered(data) {
        type("volt")
        offer("volt", "age")
        data.setup()
        const grey = findChild(field, "completion_text")
        tryCompare(grey, "visible", false)
        Bridge.reset()
        keyClick(Qt.Key_Tab)
        compare(input.text, "volt")
        compare(Bridge.count("edit_query"), 0)
    }

    function test_control_right_does_not_accept() {
        type("volt")
        offer("volt", "age")
        tryCompare(findChild(field, "completion_text"), "visible", true)
        keyClick(Qt.Key_Right, Qt.ControlModifier)
        compare(input.text, "volt")
    }

    function test_escape_dismisses_the_completion_with_the_text() {
        type("volt")
        offer("volt", "age")
        tryCompare(findChild(field, "completion_text"), "visible", true)
        Bridge.reset()
        keyClick(Qt.Key_Escape)
        compare(input.text, "")
        compare(AppState.query_text, "")
        compare(Bridge.count("clear_search"), 1)
        compare(Bridge.count("edit_query"), 0, "a clear is not an edit")
        verify(!findChild(field, "completion_text").visible)
    }

    // ---- Escape, clear button, placeholder, "Refining…" ----

    function test_escape_steps_back_one_thing_per_press() {
        AppState.scope_kind = 1
        AppState.scope_name = "ohm.pdf"
        type("ohm")
        SearchRequests.refine_panel_open = true
        Bridge.reset()
        keyClick(Qt.Key_Escape)
        verify(!SearchRequests.refine_panel_open)
        compare(input.text, "ohm", "the first Escape only closes the panel")
        keyClick(Qt.Key_Escape)
        compare(input.text, "")
        compare(Bridge.count("search_everywhere"), 0)
        keyClick(Qt.Key_Escape)
        compare(Bridge.count("search_everywhere"), 1)
    }

    function test_clear_button_empties_without_searching() {
        compare(slot_item("clear_button_slot"), null, "no button for an empty field")
        type("ohm")
        const button = slot_item("clear_button_slot")
        verify(button !== null)
        Bridge.reset()
        mouseClick(button)
        compare(input.text, "")
        compare(AppState.query_text, "")
        compare(Bridge.count("clear_search"), 1)
        compare(Bridge.count("edit_query"), 0)
        verify(!SearchRequests.search_debounce_running)
        verify(input.activeFocus, "the focus stays in the field")
        compare(slot_item("clear_button_slot"), null)
        compare(Bridge.count("trigger_search"), 0)
    }

    // Tab from the typed query goes to the field's own clear button first, then on; Shift+Tab
    // comes back the same way.
    function test_tab_order_through_the_clear_button() {
        const chain = createTemporaryObject(chain_component, test, { y: 80 })
        const chained = findChild(chain, "chained_field")
        const chained_input = findChild(chained, "search_input")
        chained_input.forceActiveFocus()
        type("ohm")
        const clear = findChild(chained, "clear_button_slot").item
        verify(clear !== null)
        keyClick(Qt.Key_Tab)
        compare(test.Window.activeFocusItem, clear)
        keyClick(Qt.Key_Tab)
        compare(test.Window.activeFocusItem, findChild(chain, "stop_after"))
        keyClick(Qt.Key_Backtab)
        compare(test.Window.activeFocusItem, clear)
        keyClick(Qt.Key_Backtab)
        compare(test.Window.activeFocusItem, chained_input)
        keyClick(Qt.Key_Backtab)
        compare(test.Window.activeFocusItem, findChild(chain, "stop_before"))
        keyClick(Qt.Key_Tab)
        compare(test.Window.activeFocusItem, chained_input)
    }

    function test_placeholder_names_the_scope() {
        compare(slot_item("placeholder_slot").text, "Search inside your PDFs")
        AppState.scope_kind = 2
        AppState.scope_name = "Datasheets"
        compare(slot_item("placeholder_slot").text, "Search in Datasheets")
        type("a")
        compare(slot_item("placeholder_slot"), null)
    }

    function test_refining_label_follows_the_running_search() {
        compare(slot_item("refining_slot"), null)
        AppState.search_running = true
        compare(slot_item("refining_slot").text, "Refining\u2026")
        AppState.search_running = false
        compare(slot_item("refining_slot"), null)
    }

    function test_up_and_down_step_only_while_results_are_listed() {
        type("ohm")
        Bridge.reset()
        keyClick(Qt.Key_Down)
        compare(Bridge.count("step_result_pdf"), 0)
        AppState.has_results = true
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Up)
        compare(Bridge.calls.filter(c => c.name === "step_result_pdf").map(c => c.args[0]), [1, -1])
    }

    // ---- The scope chip ----

    function test_scope_chip_shows_the_kind_and_name_data() {
        return [
            { tag: "one PDF", kind: 1, glyph: 13 },
            { tag: "a folder", kind: 2, glyph: 12 },
        ]
    }

    function test_scope_chip_shows_the_kind_and_name(data) {
        compare(slot_item("scope_indicator_slot"), null, "no chip without a scope")
        AppState.scope_name = "Datasheets"
        AppState.scope_path = "/home/me/pdfs/Datasheets"
        AppState.scope_kind = data.kind
        const chip = slot_item("scope_indicator_slot")
        verify(chip !== null)
        compare(findChild(chip, "scope_glyph").kind, data.glyph)
        compare(findChild(chip, "scope_name").text, "Datasheets")
        compare(findChild(chip, "scope_tooltip").text, "Searching only /home/me/pdfs/Datasheets")
        compare(findChild(field, "scope_indicator_slot").width, chip.implicitWidth)
    }

    function test_a_long_scope_name_is_cut_at_forty_percent() {
        AppState.scope_name = "A very long folder name that goes on and on and on and on and on"
        AppState.scope_kind = 2
        const slot = findChild(field, "scope_indicator_slot")
        compare(slot.width, 600 * 0.4)
        verify(findChild(slot.item, "scope_name").truncated)
    }

    function test_cross_searches_everywhere_and_keeps_the_focus() {
        AppState.scope_name = "ohm.pdf"
        AppState.scope_kind = 1
        const cross = findChild(slot_item("scope_indicator_slot"), "search_everywhere_button")
        verify(cross !== null)
        waitForRendering(field)
        test.forceActiveFocus()
        // As the controller does: the scope goes at once, and the chip with it.
        const drop_scope = () => { if (Bridge.count("search_everywhere") > 0) AppState.scope_kind = 0 }
        Bridge.calls_changed.connect(drop_scope)
        mouseClick(cross)
        Bridge.calls_changed.disconnect(drop_scope)
        compare(Bridge.count("search_everywhere"), 1)
        compare(slot_item("scope_indicator_slot"), null)
        verify(input.activeFocus, "the focus is in the field although the chip is gone")
    }

    function test_a_click_on_the_chip_focuses_the_field() {
        AppState.scope_name = "ohm.pdf"
        AppState.scope_kind = 1
        waitForRendering(field)
        test.forceActiveFocus()
        verify(!input.activeFocus)
        mouseClick(findChild(slot_item("scope_indicator_slot"), "scope_name"))
        verify(input.activeFocus)
        compare(Bridge.calls.length, 0)
    }

    function test_backspace_in_an_empty_field_drops_the_scope() {
        keyClick(Qt.Key_Backspace)
        compare(Bridge.count("search_everywhere"), 0)
        AppState.scope_kind = 1
        keyClick(Qt.Key_Backspace)
        compare(Bridge.count("search_everywhere"), 1)
    }
}
