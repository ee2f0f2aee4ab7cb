pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// The caption over a group of settings: one line of muted, slightly heavier text that never wraps.
Text {
    textFormat: Text.PlainText
    wrapMode: Text.NoWrap
    font.family: Theme.fontBody
    font.pointSize: Theme.pt(12.5)
    font.weight: Font.DemiBold
    color: Theme.placeholder
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
