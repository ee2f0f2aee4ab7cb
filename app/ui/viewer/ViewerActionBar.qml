import QtQuick
import QtQuick.Layouts
import VornPdf

// The dark bar of two pills over the top of a viewer pane: on the left the document's name (a
// toggle of the contents panel when the document has contents), on the right the page actions.
// It stays dark in both themes; only a toggled icon takes the theme's amber. Every action goes
// out through the pane.
Item {
    id: root

    property Item pane: null

    readonly property var view_state: root.pane ? root.pane.v : null
    readonly property bool compare: !!root.pane && root.pane.is_compare_side
    readonly property bool has_document: !!root.view_state && root.view_state.has_image
    readonly property bool has_contents: !!root.view_state && root.view_state.toc_available
    readonly property real pane_width: root.pane ? root.pane.pane_width : 0
    readonly property real available_width: root.pane_width - (root.compare ? 24 : 32)
    readonly property string pin_tip: root.view_state && root.view_state.pinned ? "Unpin page (P)" : "Pin page (P)"
    readonly property string favourite_tip: root.view_state && root.view_state.favourite
        ? "Remove from favourites" : "Add to favourites"
    readonly property bool maximized: !!root.pane && root.pane.viewer_maximized
    readonly property color side_colour: root.pane && root.pane.pane_index !== 0 ? "#f4c152" : Theme.overlayMint
    readonly property bool active_side: root.compare && !!root.pane && root.pane.is_active_pane
    readonly property string section: root.view_state ? root.view_state.section_label : ""

    x: root.compare ? 12 : 16
    y: 14
    width: Math.max(root.available_width, 0)
    height: 40

    // The pill click makes the pane active first; the accessible action only toggles.
    function toggle_contents() {
        if (!root.pane || !root.has_contents)
            return
        root.pane.write_view("toc_open", !root.view_state.toc_open)
    }

    readonly property bool show_section: root.section !== ""
    readonly property bool show_page_label: root.available_width > 720
    readonly property bool show_search_button: root.available_width > 560
    // A pane too narrow for every tool and the start of the name (its first 80 px) gives way with
    // the tools, one step at a time, until the name has them: first "Open in viewer" and "Show in
    // folder", then "Select an area", "Add to favourites" and "Pin page". The page's menu holds
    // each of them (the area is Shift+drag too), as it holds "Search in this PDF": a bar of icons
    // alone does not say which document is open. A side of the compare view at 1240 px is about a
    // quarter of the window wide.
    readonly property int fixed_tool_count: (root.show_search_button ? 1 : 0) + (root.compare ? 1 : 2)
    readonly property real name_room_needed: root.icon_row_full + 10 + Math.min(title.implicitWidth, 80)
    // The tools' width when `steps` of them have given way: 6 px of padding, 34 a button and 9 the
    // divider (while tools stand on both of its sides), 2 between neighbours.
    function tools_width_after(steps) {
        const optional = [5, 3, 2, 1, 0][steps]
        const left = (root.show_search_button ? 1 : 0) + Math.min(optional, 3)
        return 6 + 36 * (root.fixed_tool_count + optional) + (left > 0 ? 9 : -2)
    }
    readonly property int tools_given_way: {
        for (let steps = 0; steps < 4; ++steps) {
            if (root.width - root.tools_width_after(steps) - 10 >= root.name_room_needed)
                return steps
        }
        return 4
    }
    // The tools keep their natural width at the right end; the contents pill takes what is left
    // (10 px from the tools) and no more than it needs. When that is less than it needs, the
    // document name gives way down to 80 px first, then the section label down to 48 px, then the
    // section label goes and the name shrinks further: the tools are never pushed out of the bar.
    readonly property real tools_width: buttons.implicitWidth + 6
    readonly property real pill_room: Math.max(root.width - root.tools_width - 10, 0)
    // The contents row without its two texts: padding 12 + 14, the other cells that are shown
    // and the 10 px between neighbours.
    readonly property real icon_row_full: {
        const cells = 1 + (root.compare ? 1 : 0) + (root.has_contents ? 1 : 0) + (root.show_page_label ? 1 : 0)
        return 26 + 10 * (cells - 1) + (root.compare ? 9 : 0) + 16 + (root.has_contents ? 14 : 0)
            + (root.show_page_label ? page_label.implicitWidth : 0)
    }
    // Where even the tools that give way leave the name less than its first 80 px (a side of the
    // compare view beside the results at 900 px), the contents icon goes too: the pill itself
    // opens the contents, and its chevron says they are there.
    readonly property bool contents_icon_shown: root.pill_room - root.icon_row_full - 10
        >= Math.min(title.implicitWidth, 80)
    readonly property real icon_row_width: root.icon_row_full - (root.contents_icon_shown ? 0 : 26)
    // The section label goes before the name would shrink below its 80 px: on a narrow pane the
    // name is what says which document is open.
    readonly property bool section_shown: root.show_section
        && root.pill_room - root.icon_row_width - 20
            >= Math.min(title.implicitWidth, 80) + Math.min(subtitle.implicitWidth, 48)
    // With no room for a few letters of the name the pill keeps only its icons.
    readonly property bool texts_shown: root.pill_room - root.icon_row_width
        - 10 * (root.section_shown ? 2 : 1) >= 24
    readonly property real fixed_row_width: root.icon_row_width
        + (root.texts_shown ? 10 * (root.section_shown ? 2 : 1) : 0)
    readonly property var text_widths: root.texts_shown
        ? root.share_text_room(root.pill_room - root.fixed_row_width, title.implicitWidth,
                               root.section_shown ? subtitle.implicitWidth : 0)
        : [0, 0]
    readonly property real pill_width: Math.min(
        root.fixed_row_width + root.text_widths[0] + root.text_widths[1], root.pill_room)

    // Splits `room` between the document name (natural width `t`) and the section label (`s`).
    function share_text_room(room, t, s) {
        room = Math.max(room, 0)
        if (t + s <= room)
            return [t, s]
        const title_floor = Math.min(t, 80)
        const section_floor = Math.min(s, 48)
        if (title_floor + s <= room)
            return [room - s, s]
        if (title_floor + section_floor <= room)
            return [title_floor, room - title_floor]
        // Not even that (the name alone, the section being gone): it takes what there is.
        const factor = room / (title_floor + section_floor)
        return [title_floor * factor, section_floor * factor]
    }

    Item {
        anchors.fill: parent

        // ---- Title pill ----
        Rectangle {
            id: title_pill

            objectName: "title_pill"
            width: root.pill_width
            height: 40
            clip: true
            radius: 12
            border.width: 1
            border.color: {
                if (root.view_state && root.view_state.toc_open)
                    return Theme.overlayMint
                if (root.active_side)
                    return root.side_colour
                return Theme.overlayHairline
            }
            color: title_touch.containsMouse && root.has_contents ? Theme.overlayGlassHovered : Theme.overlayGlass

            Behavior on color {
                ColorAnimation { duration: Theme.colourFade }
            }

            MouseArea {
                id: title_touch

                objectName: "title_touch"
                anchors.fill: parent
                enabled: root.has_contents
                hoverEnabled: true
                cursorShape: root.has_contents ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: {
                    root.pane.activate_pane()
                    root.toggle_contents()
                }
                Accessible.role: Accessible.Button
                Accessible.name: "Contents"
                Accessible.onPressAction: root.toggle_contents()
            }

            RowLayout {
                id: title_row

                x: 12
                width: Math.max(root.fixed_row_width + root.text_widths[0] + root.text_widths[1] - 26, 0)
                height: 40
                spacing: 10

                Rectangle {
                    objectName: "side_marker"
                    visible: root.compare
                    Layout.preferredWidth: 9
                    Layout.preferredHeight: 9
                    Layout.alignment: Qt.AlignVCenter
                    radius: 4.5
                    border.width: 1.5
                    border.color: root.side_colour
                    color: root.pane && root.pane.is_active_pane ? root.side_colour : "transparent"
                }

                IconGlyph {
                    objectName: "contents_icon"
                    visible: root.contents_icon_shown
                    Layout.alignment: Qt.AlignVCenter
                    kind: 21
                    size: 16
                    color: Theme.overlayMint
                }

                Text {
                    id: title

                    objectName: "title_text"
                    visible: root.texts_shown
                    Layout.preferredWidth: root.text_widths[0]
                    Layout.minimumWidth: root.text_widths[0]
                    Layout.maximumWidth: root.text_widths[0]
                    Layout.preferredHeight: 40
                    text: root.view_state ? root.view_state.title : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontBody
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: Theme.overlayInk
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                Text {
                    id: subtitle

                    objectName: "subtitle_text"
                    visible: root.section_shown && root.texts_shown
                    Layout.preferredWidth: root.text_widths[1]
                    Layout.minimumWidth: root.text_widths[1]
                    Layout.maximumWidth: root.text_widths[1]
                    Layout.preferredHeight: 40
                    text: "· " + root.section
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    color: Theme.overlayMint
                }

                IconGlyph {
                    objectName: "contents_chevron"
                    visible: root.has_contents
                    Layout.alignment: Qt.AlignVCenter
                    kind: 5
                    size: 14
                    color: Theme.overlayMuted
                }

                Text {
                    id: page_label

                    objectName: "page_label"
                    visible: root.show_page_label
                    Layout.preferredHeight: 40
                    text: "Page " + (root.view_state ? root.view_state.page : 0) + " of "
                        + (root.view_state ? root.view_state.total_pages : 0)
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font.family: Theme.fontBody
                    font.pixelSize: 12
                    color: Theme.overlayMuted
                }
            }
        }

        // ---- Button pill ----
        Rectangle {
            objectName: "button_pill"
            x: root.width - root.tools_width
            width: root.tools_width
            height: 40
            radius: 12
            border.width: 1
            border.color: Theme.overlayHairline
            color: Theme.overlayGlass

            Row {
                id: buttons

                objectName: "tool_buttons"
                x: 3
                y: 3
                spacing: 2

                TooltipIconButton {
                    objectName: "search_button"
                    visible: root.show_search_button
                    glyph: 7
                    tooltip: "Search in this PDF (" + (root.pane ? root.pane.shortcut_modifier : "") + "+F)"
                    available: root.has_document
                    onClicked: root.pane.search_in_document()
                }
                TooltipIconButton {
                    objectName: "pin_button"
                    visible: root.tools_given_way < 4
                    glyph: 18
                    tooltip: root.pin_tip
                    available: root.has_document
                    toggled: !!root.view_state && root.view_state.pinned
                    checkable: toggled
                    onClicked: root.pane.pin_page()
                }
                TooltipIconButton {
                    objectName: "favourite_button"
                    visible: root.tools_given_way < 3
                    glyph: 25
                    glyphFilled: toggled
                    tooltip: root.favourite_tip
                    available: root.has_document
                    toggled: !!root.view_state && root.view_state.favourite
                    checkable: toggled
                    onClicked: root.pane.toggle_favourite()
                }
                TooltipIconButton {
                    objectName: "area_button"
                    visible: root.tools_given_way < 2
                    glyph: 19
                    tooltip: "Select an area (Shift+drag)"
                    available: root.has_document
                    toggled: !!root.pane && root.pane.area_select_mode
                    checkable: toggled
                    onClicked: root.pane.toggle_area_select_mode()
                }
                Item {
                    objectName: "tools_divider"
                    visible: root.show_search_button || root.tools_given_way < 4
                    width: 9
                    height: 34

                    Rectangle {
                        x: 4
                        y: 8
                        width: 1
                        height: 18
                        color: Theme.overlayHairline
                    }
                }
                TooltipIconButton {
                    objectName: "compare_button"
                    visible: !root.compare
                    glyph: 20
                    tooltip: "Compare side by side"
                    available: root.has_document
                    onClicked: root.pane.compare_side_by_side()
                }
                TooltipIconButton {
                    objectName: "maximize_button"
                    visible: !root.compare
                    glyph: 8
                    tooltip: root.maximized ? "Show results" : "Maximize viewer"
                    toggled: root.maximized
                    checkable: toggled
                    onClicked: root.pane.toggle_maximized()
                }
                TooltipIconButton {
                    objectName: "open_viewer_button"
                    visible: root.tools_given_way < 1
                    glyph: 11
                    tooltip: "Open in viewer"
                    available: root.has_document
                    onClicked: root.pane.open_in_viewer()
                }
                TooltipIconButton {
                    objectName: "show_folder_button"
                    visible: root.tools_given_way < 1
                    glyph: 12
                    tooltip: "Show in folder"
                    available: root.has_document
                    onClicked: root.pane.show_in_folder()
                }
                TooltipIconButton {
                    objectName: "close_side_button"
                    visible: root.compare
                    glyph: 0
                    tooltip: "Close this side"
                    onClicked: root.pane.close_side()
                }
            }
        }
    }
}
