pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Every shared widget on one card, for looking at them in both themes (tst_Gallery.qml grabs it).
Rectangle {
    id: gallery

    width: 980
    height: 650
    color: Theme.windowBackground

    property int chosen: 1
    property bool switchOn: true

    NinePatchShadow {
        target: card
        kind: "modal"
    }

    Rectangle {
        id: card

        x: 40
        y: 24
        width: 900
        height: 560
        radius: Theme.radiusDialog
        color: Theme.card
        border.width: 1
        border.color: Theme.divider

        Column {
            x: 24
            y: 20
            spacing: 14

            Row {
                spacing: 12

                AppMark {
                    size: 30
                }

                Text {
                    text: "VornPdf"
                    font.family: Theme.fontDisplay
                    font.pixelSize: Theme.textWindowTitle
                    font.weight: Font.Bold
                    color: Theme.ink
                    anchors.verticalCenter: parent.verticalCenter
                }

                AppMark {
                    size: 28
                }

                Text {
                    text: "Index at work"
                    font.family: Theme.fontHeading
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    anchors.verticalCenter: parent.verticalCenter
                }

                Text {
                    text: "Body 13.5 · kΩ → ≥ ≤ ←"
                    font.family: Theme.fontBody
                    font.pointSize: Theme.pt(Theme.textBody)
                    color: Theme.placeholder
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Flow {
                width: 850
                spacing: 6

                Repeater {
                    model: 26

                    IconGlyph {
                        required property int index

                        kind: index
                    }
                }

                IconGlyph {
                    kind: 9
                    size: 28
                    color: Theme.accent
                }

                IconGlyph {
                    kind: 25
                    filled: true
                    color: Theme.amber
                }
            }

            Row {
                spacing: 10

                ChoiceChip {
                    framed: true
                    segmentWidth: 96
                    label: "List"
                    options: ["Search", "History", "Favourites"]
                    selectedIndex: gallery.chosen
                    onOptionChosen: index => gallery.chosen = index
                }

                ChoiceChip {
                    framed: true
                    segmentWidth: 58
                    label: "Theme"
                    options: ["Auto", "Light", "Dark"]
                    selectedIndex: Theme.dark ? 2 : 1
                }
            }

            Row {
                spacing: 10

                TextField {
                    width: 200
                    placeholder: "Any author"
                    label: "Author"
                }

                TextField {
                    width: 200
                    text: "Lee"
                    label: "Author"
                }

                TextField {
                    width: 48
                    placeholder: "min"
                }
            }

            Row {
                spacing: 10

                PushButton {
                    text: "Cancel"
                }

                PushButton {
                    text: "Close"
                    kind: "accent"
                }

                PushButton {
                    text: "Delete index"
                    kind: "danger"
                }

                PushButton {
                    text: "Browse…"
                    icon: 12
                }

                ToggleSwitch {
                    checked: gallery.switchOn
                    label: "Check for updates"
                    onToggled: value => gallery.switchOn = value
                    anchors.verticalCenter: parent.verticalCenter
                }

                ToggleSwitch {
                    checked: false
                    label: "Search by meaning"
                    anchors.verticalCenter: parent.verticalCenter
                }
            }

            Row {
                spacing: 8

                TooltipIconButton {
                    size: 36
                    overlay: false
                    glyph: 9
                    tooltip: "Theme: dark"
                }

                TooltipIconButton {
                    size: 36
                    overlay: false
                    glyph: 17
                    tooltip: "Send feedback"
                }

                TooltipIconButton {
                    size: 36
                    overlay: false
                    glyph: 10
                    tooltip: "Settings"
                }

                Rectangle {
                    width: 4 * 36 + 20
                    height: 44
                    radius: 14
                    color: Theme.overlayGlass

                    Row {
                        x: 5
                        y: 5
                        spacing: 2

                        TooltipIconButton {
                            glyph: 2
                            tooltip: "Previous page"
                        }

                        TooltipIconButton {
                            glyph: 1
                            tooltip: "Next page"
                        }

                        TooltipIconButton {
                            glyph: 18
                            toggled: true
                            tooltip: "Pin page"
                        }

                        TooltipIconButton {
                            glyph: 20
                            available: false
                            tooltip: "Compare side by side"
                        }
                    }
                }
            }

            Row {
                spacing: 24

                Column {
                    width: 330
                    spacing: 4

                    SearchAgainChip {
                        width: 330
                        query: "buck converter efficiency"
                    }

                    SyntaxHelpRow {
                        width: 330
                        token: "A OR B"
                        explanation: "Match either word: buck OR boost"
                    }

                    SyntaxHelpRow {
                        width: 330
                        token: "-"
                        explanation: "Leave out a word or -\"phrase\""
                    }

                    Divider {
                        width: 330
                    }
                }

                EmptyStateNote {
                    width: 420
                    height: 180
                    title: "Nothing opened yet"
                    body: "The last 100 PDFs you open show up here, newest first."
                }
            }
        }

        NinePatchShadow {
            target: toast
            kind: "toast"
        }

        Rectangle {
            id: toast

            x: 560
            y: 470
            width: 300
            height: 44
            radius: Theme.radiusToast
            color: Theme.ink

            Text {
                anchors.centerIn: parent
                text: "Copied page 4 to the clipboard"
                font.family: Theme.fontBody
                font.pixelSize: 13
                color: Theme.inverseInk
            }
        }
    }

    Image {
        x: 40
        y: 588
        source: Theme.mascotSheet(Theme.dark)
        sourceClipRect: Qt.rect(0, 3 * 25, 34 * 12, 25)
        width: 34 * 12 * 2
        height: 50
        smooth: false
    }
}
