pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The search delay and the controller's entry points into the search field, against the
// recording bridge.
ShellTestCase {
    id: test

    name: "SearchRequests"

    // ---- Search delay ----

    function test_typing_searches_once_after_the_last_key() {
        SearchRequests.invoke_clear_query("a")
        // Each key starts the pause again: its timer stops and starts.
        debounce_spy.target = findChild(SearchRequests, "search_debounce_timer")
        debounce_spy.clear()
        SearchRequests.invoke_clear_query("ab")
        compare(debounce_spy.count, 2, "the second key restarted the pause")
        compare(Bridge.count("edit_query"), 2)
        compare(Bridge.count("trigger_search"), 0)
        tryCompare(SearchRequests, "search_debounce_running", false, 2000)
        compare(Bridge.count("trigger_search"), 1)
        compare(AppState.query_text, "ab")
    }

    function test_clearing_within_the_delay_searches_nothing() {
        SearchRequests.invoke_clear_query("a")
        SearchRequests.invoke_clear_query("")
        compare(Bridge.count("clear_search"), 1)
        wait(400)
        compare(Bridge.count("trigger_search"), 0)
    }

    function test_enter_runs_a_pending_search_at_once() {
        SearchRequests.invoke_clear_query("ab")
        RootState.search_field_text = "ab"
        SearchRequests.invoke_submit_query(1)
        compare(Bridge.count("trigger_search"), 1)
        compare(Bridge.count("remember_recent_search"), 1)
        wait(400)
        compare(Bridge.count("trigger_search"), 1, "no second search when the delay would have passed")
        SearchRequests.invoke_submit_query(1)
        compare(Bridge.last_args("submit_query"), [1])
    }

    // ---- Entry points for the controller ----

    function test_set_search_field_text_never_arms_the_delay_data() {
        return [
            { tag: "no run", text: "ohm", run: false, triggers: 0, clears: 0 },
            { tag: "run", text: "ohm", run: true, triggers: 1, clears: 0 },
            { tag: "empty text with run", text: "", run: true, triggers: 0, clears: 1 },
        ]
    }

    function test_set_search_field_text_never_arms_the_delay(data) {
        AppState.results_collapsed = true
        SearchRequests.search_debounce_running = true
        Bridge.set_search_field_text(data.text, 0, 99, data.run)
        compare(AppState.query_text, data.text)
        compare(AppState.results_collapsed, false)
        compare(SearchRequests.search_debounce_running, false)
        compare(text_spy.count, 1)
        const args = text_spy.signalArguments[0]
        compare([args[0], args[1], args[2]], [data.text, 0, data.text.length])
        compare(Bridge.count("edit_query"), 1)
        compare(Bridge.count("trigger_search"), data.triggers)
        compare(Bridge.count("remember_recent_search"), data.triggers)
        compare(Bridge.count("clear_search"), data.clears)
        wait(400)
        compare(Bridge.count("trigger_search"), data.triggers)
    }

    function test_selection_inside_a_surrogate_pair_moves_forward() {
        // "a" then U+1F600 (two UTF-16 units): offset 2 falls inside the pair.
        compare(SearchRequests.clamp_offset(2, "a\ud83d\ude00b"), 3)
        compare(SearchRequests.clamp_offset(-4, "ab"), 0)
        compare(SearchRequests.clamp_offset(99, "ab"), 2)
    }

    function test_apply_search_scope_runs_the_text_everywhere() {
        AppState.results_collapsed = true
        Bridge.apply_search_scope("ohm law")
        compare(AppState.results_collapsed, false)
        compare(Bridge.calls.map(call => call.name),
                ["search_everywhere", "edit_query", "trigger_search", "remember_recent_search"])
        compare(AppState.query_text, "ohm law")
    }
}
