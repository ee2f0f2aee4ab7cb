pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// The last line of the results: how many pages matching only some of the words were left out,
// and "Show", which runs the search again with them.
Item {
    id: note

    readonly property int count: AppState.hidden_weak_match_count
    readonly property string label: note.count === 1 ? "1 weaker match hidden"
        : note.count + " weaker matches hidden"

    implicitHeight: 6 + Math.max(label_text.implicitHeight, 28)
    height: implicitHeight

    Text {
        id: label_text

        objectName: "weaker_note_label"
        x: 12
        y: 6
        height: note.height - 6
        verticalAlignment: Text.AlignVCenter
        text: note.label
        textFormat: Text.PlainText
        font.family: Theme.fontBody
        font.pointSize: Theme.pt(12.5)
        color: Theme.placeholder
        Accessible.role: Accessible.StaticText
        Accessible.name: note.label
    }

    PushButton {
        objectName: "weaker_note_show"
        x: label_text.x + Math.ceil(label_text.implicitWidth) + 10
        y: 6
        height: 28
        text: "Show"
        // The results list leads Tab to it after the last row.
        activeFocusOnTab: false
        readonly property bool results_tab_stop: true
        onClicked: Bridge.show_weaker_matches()
    }
}
