import QtQuick
import VornPdf
import VornPdf.Controller

// The chip inside the search box while the search is limited to one PDF or one folder: the
// scope's glyph and name, the full path in a tooltip, and a cross that searches everywhere again.
// The search field sets the chip's width (at most 40 % of the box); the name gives way first.
// No `pragma ComponentBehavior: Bound`: the search field loads this through a Loader.
Item {
    id: chip

    objectName: "scope_indicator"

    // 8 padding + 13 glyph + 5 + 5 + 20 button + 3 padding around the name.
    readonly property real minimum_width: 54
    implicitWidth: chip.minimum_width + name.implicitWidth
    implicitHeight: 52

    Rectangle {
        id: body

        y: 13
        width: chip.width
        height: 26
        radius: 13
        color: Theme.accentWash

        MouseArea {
            id: area

            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: RootState.search_field_focus_requested(false)
        }

        Tooltip {
            objectName: "scope_tooltip"
            area: area
            text: "Searching only " + AppState.scope_path
        }

        IconGlyph {
            objectName: "scope_glyph"
            x: 8
            y: 6.5
            kind: AppState.scope_kind === 1 ? 13 : 12
            size: 13
            lineWidth: 1.8
            color: Theme.accent
        }

        Text {
            id: name

            objectName: "scope_name"
            x: 26
            width: Math.max(body.width - chip.minimum_width, 0)
            height: 26
            text: AppState.scope_name
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(12.5)
            font.weight: Font.DemiBold
            color: Theme.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: AppState.scope_name
        }

        TooltipIconButton {
            objectName: "search_everywhere_button"
            x: body.width - 23
            y: 3
            size: 20
            glyph: 0
            glyphSize: 11
            overlay: false
            tooltip: "Search everywhere"
            // The chip is gone once the scope is: the focus request goes through the window.
            onClicked: {
                Bridge.search_everywhere()
                RootState.search_field_focus_requested(false)
            }
        }
    }
}
