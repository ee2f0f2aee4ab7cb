pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The refine panel against the recording bridge: every control sends its callback with the state
// it wrote, shows the state it is given, the value filter's hint and refusal, "Clear filters", and
// the panel's height in windows of several sizes.
TestCase {
    id: test

    name: "RefinePanel"
    width: 900
    height: 700
    when: windowShown
    visible: true

    Component {
        id: panel_component

        RefinePanel {
            width: test.width
        }
    }

    property RefinePanel panel: null

    // What the window state held each time `apply_refine_filters` went out.
    property var applied: []

    Connections {
        target: Bridge
        function onCalls_changed() {
            const calls = Bridge.calls
            if (calls.length === 0 || calls[calls.length - 1].name !== "apply_refine_filters")
                return
            test.applied.push({ sort: AppState.refine_sort_choice, modified: AppState.refine_modified_choice,
                created: AppState.refine_created_choice, pages: AppState.refine_pages_choice,
                size: AppState.refine_size_choice, author: AppState.refine_author })
        }
    }

    readonly property var choice_names: ["refine_sort_choice", "refine_modified_choice",
        "refine_created_choice", "refine_pages_choice", "refine_size_choice"]

    function reset_state() {
        for (const name of choice_names)
            AppState[name] = 0
        AppState.refine_author = ""
        AppState.scope_kind = 0
        AppState.value_filter_min_text = ""
        AppState.value_filter_max_text = ""
        AppState.value_filter_unit_text = ""
        AppState.value_filter_message = ""
        AppState.query_text = ""
        RootState.window_height = 1000
        SearchRequests.refine_panel_open = false
    }

    function init() {
        Theme.dark = true
        reset_state()
        wait(0)
        panel = createTemporaryObject(panel_component, test)
        verify(panel !== null)
        waitForRendering(panel)
        Bridge.reset()
        applied = []
    }

    function cleanup() {
        reset_state()
        wait(0)
    }

    function item(name) {
        const found = findChild(panel, name)
        verify(found !== null, "no " + name)
        return found
    }

    function click_segment(chip, index) {
        mouseClick(chip, 3 + index * (chip.segmentWidth + 2) + chip.segmentWidth / 2, 18)
    }

    function type_into(field_name, text) {
        const field = item(field_name)
        mouseClick(field, field.width / 2, 17)
        verify(field.inputFocused)
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
    }

    // ---- The selectors ----

    function test_choice_sends_its_callback_data() {
        return [
            { tag: "Sort: Newest first", chip: "refine_refine_sort_choice", index: 1, width: 192 },
            { tag: "Modified: Week", chip: "refine_refine_modified_choice", index: 2, width: 234 },
            { tag: "Created: Year", chip: "refine_refine_created_choice", index: 4, width: 234 },
            { tag: "Pages: 11–100", chip: "refine_refine_pages_choice", index: 2, width: 228 },
            { tag: "Size: > 10 MB", chip: "refine_refine_size_choice", index: 3, width: 228 },
        ]
    }

    function test_choice_sends_its_callback(data) {
        const chip = item(data.chip)
        const state = data.chip.replace("refine_refine_", "refine_")
        compare(chip.width, data.width)
        compare(chip.selectedIndex, 0)
        click_segment(chip, data.index)
        compare(AppState[state], data.index)
        compare(Bridge.calls.map(c => c.name), ["apply_refine_filters"])
        compare(applied.length, 1)
        compare(chip.selectedIndex, data.index)
        // The chosen option again searches again.
        click_segment(chip, data.index)
        compare(Bridge.count("apply_refine_filters"), 2)
        // State written elsewhere is shown, and sends nothing.
        Bridge.reset()
        AppState[state] = 1
        compare(chip.selectedIndex, 1)
        AppState[state] = 0
        compare(chip.selectedIndex, 0)
        compare(Bridge.calls.length, 0)
    }

    function test_option_texts() {
        compare(item("refine_refine_sort_choice").options, ["Best match", "Newest first"])
        compare(item("refine_refine_modified_choice").options, ["Any", "Today", "Week", "Month", "Year"])
        compare(item("refine_refine_pages_choice").options, ["Any", "1\u201310", "11\u2013100", "100+"])
        compare(item("refine_refine_size_choice").options, ["Any", "< 1 MB", "1\u201310 MB", "> 10 MB"])
        compare(item("refine_look_in").options, ["All", "This PDF", "Folder\u2026"])
    }

    function test_look_in_asks_the_controller_data() {
        return [
            { tag: "All", index: 0, call: "search_everywhere" },
            { tag: "This PDF", index: 1, call: "search_in_open_pdf" },
            { tag: "Folder…", index: 2, call: "choose_search_folder" },
        ]
    }

    function test_look_in_asks_the_controller(data) {
        const chip = item("refine_look_in")
        compare(chip.width, 214)
        click_segment(chip, data.index)
        compare(Bridge.calls.map(c => c.name), [data.call])
        compare(chip.selectedIndex, 0, "the highlight waits for the controller")
        AppState.scope_kind = 2
        compare(chip.selectedIndex, 2)
    }

    // ---- Words ----

    function test_word_buttons_insert_their_operator_data() {
        return [
            { tag: "Exact phrase", button: "refine_exact_phrase", kind: "phrase" },
            { tag: "Leave out", button: "refine_leave_out", kind: "exclude" },
        ]
    }

    function test_word_buttons_insert_their_operator(data) {
        const button = item(data.button)
        compare(button.height, 30)
        mouseClick(button)
        compare(Bridge.calls.map(c => c.name), ["insert_query_example"])
        compare(Bridge.last_args("insert_query_example"), [data.kind])
        verify(!button.activeFocus, "a click does not take the focus")
        button.forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_Return)
        compare(Bridge.count("insert_query_example"), 3)
    }

    // ---- Values ----

    function test_value_fields_are_two_way_data() {
        return [
            { tag: "min", field: "refine_value_min", state: "value_filter_min_text", text: "3.3" },
            { tag: "max", field: "refine_value_max", state: "value_filter_max_text", text: "5" },
            { tag: "unit", field: "refine_value_unit", state: "value_filter_unit_text", text: "mA" },
        ]
    }

    function test_value_fields_are_two_way(data) {
        AppState.value_filter_message = "Enter numbers, like 3.3 and 5"
        type_into(data.field, data.text)
        compare(AppState[data.state], data.text)
        compare(AppState.value_filter_message, "", "an edit clears the refusal")
        compare(Bridge.calls.length, 0, "typing searches nothing")
        keyClick(Qt.Key_Return)
        compare(Bridge.calls.length, 0, "Return adds no range")
        AppState[data.state] = ""
        compare(item(data.field).text, "", "the window empties the field")
        AppState[data.state] = "12"
        compare(item(data.field).text, "12")
    }

    function test_add_sends_the_three_texts() {
        type_into("refine_value_min", "3,3")
        type_into("refine_value_max", "5")
        type_into("refine_value_unit", "V")
        mouseClick(item("refine_add_value"))
        compare(Bridge.calls.map(c => c.name), ["apply_value_filter"])
        compare(Bridge.last_args("apply_value_filter"), ["3,3", "5", "V"])
        item("refine_add_value").forceActiveFocus(Qt.TabFocusReason)
        keyClick(Qt.Key_Return)
        compare(Bridge.count("apply_value_filter"), 2)
        compare(item("refine_add_value").tooltip, "Add value filter")
        compare(item("refine_add_value").y, 2, "centred on the 34 px fields")
    }

    function test_hint_line_shows_the_refusal_data() {
        return [
            { tag: "dark", dark: true, muted: "#7c9591", warning: "#ff8a7a" },
            { tag: "light", dark: false, muted: "#57706d", warning: "#c23a26" },
        ]
    }

    function test_hint_line_shows_the_refusal(data) {
        Theme.dark = data.dark
        const hint = item("refine_value_hint")
        compare(hint.text, "Like 3.3 to 5 V. Max only = at most, min only = at least.")
        compare(String(hint.color), data.muted)
        compare(hint.x, 64)
        AppState.value_filter_message = "Add a unit, like V, mA, k\u03a9, MHz, \u00b5F or \u00b0C"
        compare(hint.text, "Add a unit, like V, mA, k\u03a9, MHz, \u00b5F or \u00b0C")
        compare(String(hint.color), data.warning)
        type_into("refine_value_unit", "V")
        compare(hint.text, "Like 3.3 to 5 V. Max only = at most, min only = at least.")
        compare(String(hint.color), data.muted)
    }

    // ---- Author ----

    function test_author_applies_on_every_keystroke() {
        type_into("refine_author", "Ada")
        compare(AppState.refine_author, "Ada")
        compare(Bridge.count("apply_refine_filters"), 3)
        compare(applied.map(a => a.author), ["A", "Ad", "Ada"])
        AppState.refine_author = ""
        compare(item("refine_author").text, "")
    }

    // ---- Clear filters ----

    function clear_button() {
        const slot = item("clear_filters_slot")
        return slot.item
    }

    function test_clear_filters_shows_while_a_filter_is_set_data() {
        return [
            { tag: "sort", set: () => AppState.refine_sort_choice = 1 },
            { tag: "modified", set: () => AppState.refine_modified_choice = 3 },
            { tag: "created", set: () => AppState.refine_created_choice = 1 },
            { tag: "pages", set: () => AppState.refine_pages_choice = 3 },
            { tag: "size", set: () => AppState.refine_size_choice = 2 },
            { tag: "author of one space", set: () => AppState.refine_author = " " },
        ]
    }

    function test_clear_filters_shows_while_a_filter_is_set(data) {
        compare(clear_button(), null)
        compare(panel.implicitHeight, 433)
        data.set()
        verify(clear_button() !== null)
        compare(clear_button().text, "Clear filters")
        tryCompare(panel, "implicitHeight", 475)
        waitForRendering(panel)
        AppState.value_filter_min_text = "3"
        AppState.scope_kind = 1
        mouseClick(clear_button())
        compare(Bridge.count("apply_refine_filters"), 1)
        compare(applied, [{ sort: 0, modified: 0, created: 0, pages: 0, size: 0, author: "" }])
        compare(clear_button(), null)
        tryCompare(panel, "implicitHeight", 433)
        compare(AppState.value_filter_min_text, "3", "the value fields stay")
        compare(AppState.scope_kind, 1, "the scope stays")
        compare(item("refine_author").text, "")
    }

    // ---- Geometry ----

    function test_height_follows_the_window_data() {
        return [
            { tag: "700 high", window: 700, height: 380 },
            { tag: "400 high", window: 400, height: 170 },
            { tag: "1000 high", window: 1000, height: 433 },
        ]
    }

    function test_height_follows_the_window(data) {
        RootState.window_height = data.window
        compare(panel.implicitHeight, data.height)
        compare(item("refine_scroll").height, data.height)
        compare(item("refine_card").height, 433)
    }

    function test_rows_sit_where_the_layout_puts_them() {
        const card = item("refine_card")
        compare(card.radius, 13)
        compare(String(card.color), "#172427")
        compare(String(card.border.color), "#213235")
        const at = name => item(name).mapToItem(card, 0, 0)
        compare(at("refine_look_in"), Qt.point(74, 10))
        compare(at("refine_exact_phrase"), Qt.point(74, 54))
        compare(at("refine_value_min").y, 92)
        compare(at("refine_value_hint").y, 134)
        compare(at("refine_refine_sort_choice").y, 169)
        compare(at("refine_refine_size_choice").y, 169 + 4 * 44)
        compare(at("refine_author").y, 389)
        compare(item("refine_author").width, card.width - 20 - 64)
    }
}
