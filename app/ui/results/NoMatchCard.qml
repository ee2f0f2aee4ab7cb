pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// A finished search found nothing at all: the query repeated, the controller's advice, and the
// actions that widen the search.
StateCard {
    id: card

    // A pasted page of text stays a short heading: the query's first 100 characters, its spaces
    // and line breaks run together, and an ellipsis for the rest.
    readonly property int shown_query_limit: 100

    function shown_query(text) {
        const flat = text.replace(/\s+/g, " ").trim()
        if (flat.length <= card.shown_query_limit)
            return flat
        let end = card.shown_query_limit
        // Never half a character: a cut inside a surrogate pair keeps the pair out.
        const code = flat.charCodeAt(end - 1)
        if (code >= 0xd800 && code <= 0xdbff)
            end -= 1
        return flat.slice(0, end).replace(/\s+$/, "") + "\u2026"
    }

    title: "No pages match \u201c" + card.shown_query(AppState.query_text) + "\u201d"
    body: AppState.no_results_hint

    ScopeBar {
        width: parent ? parent.width : 0
    }
}
