// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The results: one file group per row of `result_rows`, in model order, 4 px apart inside 8 px
// side and top padding and 16 px at the bottom, with the weaker-matches note after the last group.
// Only the groups in and near the view exist, so a list of thousands of files costs what a screen
// of them costs. Up and Down step through the hit pages in result order, as in the search field.
FocusScope {
    id: root

    property var model: null
    readonly property alias view: list

    Keys.onPressed: event => {
        if ((event.key === Qt.Key_Up || event.key === Qt.Key_Down) && event.modifiers === Qt.NoModifier) {
            Bridge.step_result_pdf(event.key === Qt.Key_Down ? 1 : -1);
            event.accepted = true;
        }
    }

    ListView {
        id: list

        objectName: "results_list_view"
        anchors.fill: parent
        clip: true
        focus: true
        model: root.model
        spacing: 4
        topMargin: 8
        bottomMargin: 16
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        // Rows a little beyond each edge are built ahead, off the frame that scrolls them in, and
        // rows that scroll away are kept for the next ones instead of being built anew.
        cacheBuffer: 400
        reuseItems: true
        Controls.ScrollBar.vertical: Controls.ScrollBar {
            policy: Controls.ScrollBar.AsNeeded
        }

        delegate: FileResultRow {
            x: 8
            width: list.width - 16
        }

        footer: Item {
            width: list.width
            height: note_slot.item ? 4 + note_slot.item.height : 0

            Loader {
                id: note_slot

                objectName: "weaker_note_slot"
                active: AppState.hidden_weak_match_count > 0
                x: 8
                y: 4
                width: list.width - 16
                sourceComponent: WeakerMatchesNote {}
            }
        }
    }
}
