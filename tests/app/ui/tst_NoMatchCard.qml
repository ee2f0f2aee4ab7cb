import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The card of a search that found nothing: its heading repeats the query and stays inside the
// results column however long the query is, wrapping inside a word that is wider than the column.
Item {
    id: host

    width: 1240
    height: 800

    Component {
        id: card_component

        NoMatchCard {}
    }

    TestCase {
        name: "NoMatchCard"
        when: windowShown

        function init() {
            AppState.query_text = ""
        }

        function cleanup() {
            AppState.query_text = ""
        }

        function test_heading_stays_in_the_column_data() {
            return [
                { tag: "words", width: 656, query: "zzzzqqqq nonexistentwordhere anotherlongword and more" },
                { tag: "one long word", width: 656, query: "Tabellenueberschriftenformatierungsanweisungenzusammenfassung" },
                { tag: "a path", width: 480, query: "file:/home/someone/Documents/datasheets-from-the-vendor/resistor-networks.pdf" },
                { tag: "quoted", width: 360, query: "\"-exactphrasewithoutanyspacesinsideitatall\"" }
            ]
        }

        function test_heading_stays_in_the_column(data) {
            const card = createTemporaryObject(card_component, host, { width: data.width })
            verify(card !== null)
            AppState.query_text = data.query
            const heading = findChild(card, "state_title")
            compare(heading.text, "No pages match \u201c" + data.query + "\u201d")
            waitForRendering(card)
            // The heading ends 36 px before the card's right edge, on as many lines as it needs.
            const right = heading.mapToItem(card, 0, 0).x + heading.contentWidth
            verify(right <= card.width - 36 + 0.5, "heading ends at " + right + " of " + card.width)
            verify(heading.lineCount >= 2)
            // The card grows with the heading, so what follows sits below it.
            verify(card.implicitHeight >= heading.height + 40)
        }
    }
}
