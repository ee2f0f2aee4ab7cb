pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// A finished search found nothing at all: the query repeated, the controller's advice, and the
// actions that widen the search.
StateCard {
    title: "No pages match \u201c" + AppState.query_text + "\u201d"
    body: AppState.no_results_hint

    ScopeBar {
        width: parent ? parent.width : 0
    }
}
