// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import QtQuick.Templates as T
import VornPdf
import VornPdf.Controller

// What the search tab shows while there are no result rows: at most one state card, chosen from
// the index state and the query, centred in the pane (scrolling when taller than the pane).
// Neither no-result card shows while a search runs, waits to start or has not been answered, so a
// card never answers a query the search has not finished yet; the idle card waits likewise for
// the index's first status.
Flickable {
    id: pane

    readonly property bool set_up: AppState.indexed_folders.length > 0 || DockStatus.index_busy
    readonly property bool query_empty: AppState.query_text === "" || AppState.query_blank
    // No verdict on the query until its search has answered it; rows that arrived end the pane a
    // moment later, and no card answers the query meanwhile either.
    readonly property bool verdict_held: AppState.search_running || AppState.search_answer_pending
        || SearchRequests.search_debounce_running || AppState.has_results
    readonly property bool first_run_visible: !pane.set_up
    // The idle card tells what the index holds: it waits for the first index status.
    readonly property bool search_tools_visible: pane.set_up && pane.query_empty && !AppState.index_status_pending
    readonly property bool weaker_card_visible: pane.set_up && !pane.query_empty && !pane.verdict_held
        && AppState.hidden_weak_match_count > 0
    readonly property bool no_match_card_visible: pane.set_up && !pane.query_empty && !pane.verdict_held
        && AppState.hidden_weak_match_count === 0
    // The card shown, or null.
    readonly property Item card: slot.item

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    flickableDirection: Flickable.VerticalFlick
    contentWidth: pane.width
    contentHeight: Math.max(pane.height, slot.item ? slot.item.implicitHeight : 0)
    T.ScrollBar.vertical: ThinScrollBar {
        policy: T.ScrollBar.AsNeeded
    }

    Loader {
        id: slot

        objectName: "state_card_slot"
        width: pane.width
        y: slot.item ? Math.max(Math.round((pane.contentHeight - slot.item.implicitHeight) / 2), 0) : 0
        height: slot.item ? slot.item.implicitHeight : 0
        sourceComponent: {
            if (pane.first_run_visible)
                return first_run;
            if (pane.search_tools_visible)
                return search_tools;
            if (pane.weaker_card_visible)
                return weaker;
            if (pane.no_match_card_visible)
                return no_match;
            return null;
        }
    }

    Component {
        id: first_run

        FirstRunCard {
            objectName: "first_run_card"
        }
    }

    Component {
        id: search_tools

        SearchToolsCard {
            objectName: "search_tools_card"
        }
    }

    Component {
        id: weaker

        WeakerMatchCard {
            objectName: "weaker_match_card"
        }
    }

    Component {
        id: no_match

        NoMatchCard {
            objectName: "no_match_card"
        }
    }
}
