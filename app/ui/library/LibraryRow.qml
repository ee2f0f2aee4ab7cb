// No `pragma ComponentBehavior: Bound`: Qt 6.4 refuses to build its bound components in Loaders.
import QtQuick
import QtQuick.Layouts
import VornPdf

// One PDF of the History or Favourites list: its file name over its folder, a click opens it, the
// star adds it to the favourites or removes it, and a right press anywhere on the row opens its
// menu. The row never acts itself: each action leaves as a signal, and the list passes it on with
// the row's path, read when the action happens.
Item {
    id: root

    // { name, folder, path, favourite }
    property var row: ({ name: "", folder: "", path: "", favourite: false })
    required property int index
    // The History's rows offer "Remove from history" in their menu.
    property bool showing_history: false

    readonly property bool favourite: !!root.row && root.row.favourite === true
    readonly property string star_tooltip: root.favourite ? "Remove from favourites" : "Add to favourites"
    readonly property bool hovered: row_area.containsMouse
    // The menu the row has open, so that it never has two.
    property LibraryRowMenu open_menu: null

    signal open()
    signal open_side_by_side()
    signal open_in_viewer()
    signal show_in_folder()
    signal search_in_pdf()
    signal toggle_favourite()
    signal copy_path()
    signal remove_from_history()

    implicitHeight: 54
    height: 54

    // The row's two keyboard stops, in Tab order: the row itself (Return or Space opens it, the
    // menu key opens its menu) and its star. The list leads Tab and the arrows between them.
    readonly property var tab_stops: [root, star]

    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            root.open()
            event.accepted = true
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            root.show_library_row_menu(12, root.height)
            event.accepted = true
        } else {
            event.accepted = false
        }
    }

    // The star's press action: a click, Space or Return while it has the focus, its default action.
    function press_star() {
        root.toggle_favourite()
    }

    function show_library_row_menu(x, y) {
        if (root.open_menu !== null)
            root.open_menu.close()
        const menu = menu_component.createObject(root, { showing_history: root.showing_history })
        menu.favourite = Qt.binding(() => root.favourite)
        root.open_menu = menu
        menu.popup(x, y)
    }

    Component {
        id: menu_component

        LibraryRowMenu {
            id: menu

            onOpen_chosen: root.open()
            onOpen_side_by_side_chosen: root.open_side_by_side()
            onOpen_in_viewer_chosen: root.open_in_viewer()
            onShow_in_folder_chosen: root.show_in_folder()
            onSearch_in_pdf_chosen: root.search_in_pdf()
            onToggle_favourite_chosen: root.toggle_favourite()
            onCopy_path_chosen: root.copy_path()
            onRemove_from_history_chosen: root.remove_from_history()
            onClosed: {
                if (root.open_menu === menu)
                    root.open_menu = null
                menu.destroy()
            }
        }
    }

    Rectangle {
        id: background

        objectName: "row_background"
        anchors.fill: parent
        radius: 10
        color: root.hovered ? Theme.surface : Theme.pick("#00172427", "#00ffffff")
        border.width: root.activeFocus ? 2 : 0
        border.color: Theme.accent
        Behavior on color {
            ColorAnimation { duration: Theme.colourFade }
        }
        Accessible.role: Accessible.Button
        Accessible.name: "Open " + (root.row ? root.row.name : "")
        Accessible.onPressAction: root.open()
    }

    MouseArea {
        id: row_area

        objectName: "row_area"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.open()
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 10
        spacing: 10

        Column {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                objectName: "row_name"
                width: parent.width
                text: root.row ? root.row.name : ""
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(13.5)
                font.weight: Font.DemiBold
                color: Theme.ink
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Text {
                objectName: "row_folder"
                width: parent.width
                text: root.row ? root.row.folder : ""
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pixelSize: 12
                color: Theme.placeholder
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Rectangle {
            id: star

            objectName: "star_button"
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignVCenter
            radius: 8.4
            color: star_area.containsMouse ? Theme.surface : Theme.pick("#00172427", "#00ffffff")
            border.width: star.activeFocus ? 2 : 0
            border.color: Theme.accent
            Behavior on color {
                ColorAnimation { duration: Theme.colourFade }
            }

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    root.press_star()
                    event.accepted = true
                } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    root.show_library_row_menu(star.x, root.height)
                    event.accepted = true
                } else {
                    event.accepted = false
                }
            }

            Accessible.role: Accessible.Button
            Accessible.name: root.star_tooltip
            Accessible.checkable: true
            Accessible.checked: root.favourite
            Accessible.onPressAction: root.press_star()

            IconGlyph {
                objectName: "star_glyph"
                x: 7
                y: 7
                kind: 25
                size: 16
                filled: root.favourite
                color: root.favourite ? Theme.accent : star_area.containsMouse ? Theme.ink : Theme.glyph
                scale: star_area.pressed ? 0.9 : 1.0
                Behavior on scale {
                    NumberAnimation {
                        duration: 120
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }

            MouseArea {
                id: star_area

                objectName: "star_area"
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.press_star()
            }

            Tooltip {
                objectName: "star_tooltip"
                area: star_area
                text: root.star_tooltip
            }
        }
    }

    // Above everything: a right press anywhere, the star included, asks for the row's menu.
    MouseArea {
        objectName: "row_menu_area"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onPressed: mouse => root.show_library_row_menu(mouse.x, mouse.y)
    }
}
