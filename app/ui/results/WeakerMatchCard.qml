pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// A finished search found no page with every word but held back pages with some of them.
StateCard {
    id: card

    readonly property int count: AppState.hidden_weak_match_count
    readonly property string description_text: AppState.missing_words_text === ""
        ? "Each page lacks at least one of the words."
        : "Not found anywhere: " + AppState.missing_words_text + "."
    readonly property string button_text: card.count === 1 ? "Show 1 weaker match"
        : "Show " + card.count + " weaker matches"

    title: "No page has every word"
    body: card.description_text

    Item {
        width: parent ? parent.width : 0
        height: 42

        PushButton {
            objectName: "show_weaker_button"
            y: 8
            kind: "accent"
            text: card.button_text
            onClicked: Bridge.show_weaker_matches()
        }
    }
}
