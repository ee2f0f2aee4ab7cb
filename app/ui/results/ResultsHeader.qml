pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// The summary line above the results: "37 matches in 5 PDFs" at the left, the search time at the
// right, and a hairline under both. The controller composes both texts.
Item {
    id: root

    implicitHeight: 34
    height: 34

    Text {
        id: summary

        objectName: "results_summary"
        x: 18
        width: Math.max(timing.x - 10 - x, 0)
        height: 33
        verticalAlignment: Text.AlignVCenter
        text: AppState.results_header_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.family: Theme.fontHeading
        font.pixelSize: Theme.textResultsHeading
        font.weight: Font.DemiBold
        color: Theme.ink
        Accessible.role: Accessible.StaticText
        Accessible.name: summary.text
    }

    Text {
        id: timing

        objectName: "results_timing"
        x: root.width - 18 - width
        width: Math.ceil(implicitWidth)
        height: 33
        verticalAlignment: Text.AlignVCenter
        text: AppState.results_header_note
        textFormat: Text.PlainText
        font.family: Theme.fontBody
        font.pixelSize: 12
        color: Theme.placeholder
        Accessible.role: Accessible.StaticText
        Accessible.name: timing.text
    }

    Rectangle {
        objectName: "results_divider"
        y: 33
        width: root.width
        height: 1
        color: Theme.divider
    }
}
