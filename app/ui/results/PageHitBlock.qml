// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import VornPdf
import VornPdf.Controller

// The open file group's pages: one card per page hit in rank order, then "+N more pages" while
// the search held some of the file's pages back.
Column {
    id: block

    property var pages: null
    property real file_id: -1
    property int hidden_page_count: 0
    readonly property alias card_count: cards.count

    function card_at(position) {
        return cards.itemAt(position);
    }

    spacing: 0

    Repeater {
        id: cards

        model: block.pages
        delegate: PageHitCard {
            width: block.width
        }
    }

    Loader {
        objectName: "more_pages_slot"
        active: block.hidden_page_count > 0
        width: block.width
        sourceComponent: Rectangle {
            id: toggle

            readonly property int n: block.hidden_page_count
            readonly property string label: "+" + toggle.n + (toggle.n === 1 ? " more page" : " more pages")

            // Reached by Tab after the cards (the results list leads it); Space or Return ask.
            readonly property bool results_tab_stop: true

            objectName: "more_pages_toggle"
            width: block.width
            height: 30
            radius: 8
            color: toggle_area.containsMouse ? Theme.surface : "transparent"
            border.width: toggle.activeFocus ? 2 : 0
            border.color: Theme.accent

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    Bridge.show_more_result_pages(block.file_id);
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }

            // The visible text has a singular form; the spoken labels stay plural.
            Accessible.role: Accessible.Button
            Accessible.name: "Show " + toggle.n + " more pages"
            Accessible.onPressAction: Bridge.show_more_result_pages(block.file_id)

            Text {
                objectName: "more_pages_text"
                x: 28
                y: (30 - height) / 2
                text: toggle.label
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(12.5)
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: toggle.label
            }

            MouseArea {
                id: toggle_area

                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Bridge.show_more_result_pages(block.file_id)
                Accessible.role: Accessible.Button
                Accessible.name: "Show " + toggle.n + " more matching pages"
                Accessible.onPressAction: Bridge.show_more_result_pages(block.file_id)
            }
        }
    }
}
