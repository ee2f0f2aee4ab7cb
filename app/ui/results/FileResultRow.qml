// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import VornPdf
import VornPdf.Controller

// One file of the results: a 54 px header (name, folder line, "OCR" mark, "Search in this PDF",
// page count, fold chevron) and, while the group is open, its page hits. Every action carries the
// file's 64-bit id, never the row's position. The row keeps nothing but hover, press and focus.
Item {
    id: row

    // One record of `result_rows`; the list sets them from the model's roles.
    required property int index
    required property string name
    required property string location
    required property var pages
    required property real file_id
    required property int page_hit_count
    required property int hidden_page_count
    required property bool collapsed
    required property bool more_pages

    readonly property bool scoped_to_file: AppState.scope_kind === 1 && AppState.scope_id === row.file_id
    readonly property bool header_hovered: header_area.containsMouse
    readonly property var first_hit: row.hit_at(0)
    readonly property bool ocr_marked: row.first_hit !== null && !!row.first_hit.from_ocr
    // Pages past the result limit: the count says it is where the list stopped.
    readonly property string count_text: row.more_pages ? row.page_hit_count + "+ pages"
        : row.page_hit_count + (row.page_hit_count === 1 ? " page" : " pages")
    readonly property Item search_button: button
    readonly property Item hits_block: block_slot.item
    property var open_menu: null

    signal search_in_file

    onSearch_in_file: Bridge.search_in_result_pdf(row.file_id)
    // The list keeps rows that scroll away for the next ones; a menu does not travel with them.
    ListView.onPooled: if (row.open_menu) row.open_menu.close()

    // The page hit at `position` as a plain record, or null; the controller's models and a QML
    // ListModel both answer get().
    function hit_at(position) {
        const hits = row.pages;
        if (!hits || hits.count === undefined || position >= hits.count)
            return null;
        return hits.get(position);
    }

    // Right click or the menu key: the file menu at `x`, `y` of the header, built afresh each time;
    // an earlier one of this row closes first.
    function show_menu(x, y) {
        if (row.open_menu)
            row.open_menu.close();
        const menu = menu_component.createObject(header, { row: row });
        row.open_menu = menu;
        menu.popup(header, x, y);
    }

    width: parent ? parent.width : 0
    implicitHeight: 54 + (block_slot.item ? block_slot.item.height : 0)
    height: implicitHeight

    Component {
        id: menu_component

        FileRowMenu {
            onClosed: {
                if (row.open_menu === this)
                    row.open_menu = null;
                destroy();
            }
        }
    }

    Rectangle {
        id: header

        objectName: "row_header"
        width: row.width
        height: 54
        radius: 10
        color: "transparent"

        Accessible.role: Accessible.Button
        Accessible.name: row.name

        // Fills fade in and out on hover, while a theme switch recolours them at once.
        Rectangle {
            objectName: "row_hover_fill"
            anchors.fill: parent
            radius: 10
            color: Theme.surface
            opacity: row.header_hovered ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.colourFade
                }
            }
        }

        // Below the button: a left click folds the group, a right click opens the file menu
        // (also over the button, which takes only the left button).
        MouseArea {
            id: header_area

            objectName: "row_touch_area"
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onClicked: mouse => {
                if (mouse.button === Qt.RightButton)
                    row.show_menu(mouse.x, mouse.y);
                else
                    Bridge.toggle_result_expanded(row.file_id);
            }
        }

        // The fixed cells stand from the right edge; the name block takes what is left.
        readonly property real chevron_x: row.width - 10 - 16
        readonly property real count_x: header.chevron_x - 10 - count.width
        readonly property real button_x: header.count_x - 10 - 28
        readonly property real ocr_x: header.button_x - 10 - (ocr_slot.item ? ocr_slot.item.width : 0)
        readonly property real names_right: (ocr_slot.item ? header.ocr_x : header.button_x) - 10

        Column {
            id: names

            x: 12
            y: Math.round((54 - names.height) / 2)
            width: Math.max(header.names_right - 12, 0)
            spacing: 2

            Text {
                id: name_text

                objectName: "row_name"
                width: names.width
                text: row.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(13.5)
                font.weight: Font.DemiBold
                color: Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: row.name
            }

            Text {
                objectName: "row_location"
                width: names.width
                text: row.location
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                font.family: Theme.fontBody
                font.pixelSize: 12
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: row.location
            }
        }

        Loader {
            id: ocr_slot

            objectName: "ocr_mark_slot"
            active: row.ocr_marked
            x: header.ocr_x
            y: 17.5
            sourceComponent: Rectangle {
                objectName: "ocr_mark"
                width: Math.ceil(ocr_text.implicitWidth) + 12
                height: 19
                radius: 5
                color: Theme.hoverFill

                Text {
                    id: ocr_text

                    x: (parent.width - width) / 2
                    y: (19 - height) / 2
                    text: "OCR"
                    textFormat: Text.PlainText
                    font.family: Theme.fontBody
                    font.pixelSize: 11
                    font.weight: Font.DemiBold
                    color: Theme.glyph
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "OCR"
                }
            }
        }

        // "Search in this PDF": a click does not take focus, Tab does; Space or Return then act.
        // The results list leads Tab through its rows in reading order (`results_tab_stop`).
        Item {
            id: button

            readonly property bool results_tab_stop: true

            objectName: "search_in_pdf_button"
            x: header.button_x
            y: 13
            width: 28
            height: 28

            Accessible.role: Accessible.Button
            Accessible.name: "Search in this PDF"
            Accessible.checkable: row.scoped_to_file
            Accessible.checked: row.scoped_to_file
            Accessible.onPressAction: row.search_in_file()

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    row.search_in_file();
                    event.accepted = true;
                } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    row.show_menu(button.x, button.y + button.height);
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }

            Rectangle {
                objectName: "search_in_pdf_hover_fill"
                anchors.fill: parent
                radius: 7.84
                color: Theme.surface
                opacity: button_area.containsMouse ? 1 : 0

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.colourFade
                    }
                }
            }

            Rectangle {
                objectName: "search_in_pdf_face"
                anchors.fill: parent
                radius: 7.84
                color: "transparent"
                border.width: button.activeFocus ? 2 : 0
                border.color: Theme.accent
            }

            IconGlyph {
                objectName: "search_in_pdf_glyph"
                x: 6.5
                y: 6.5
                kind: 7
                size: 15
                scale: button_area.pressed ? 0.9 : 1.0
                color: {
                    if (row.scoped_to_file)
                        return Theme.accent;
                    return button_area.containsMouse ? Theme.ink : Theme.glyph;
                }

                Behavior on scale {
                    NumberAnimation {
                        duration: 120
                        easing.type: Easing.BezierSpline
                        easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
                    }
                }
            }

            MouseArea {
                id: button_area

                anchors.fill: parent
                hoverEnabled: true
                onClicked: row.search_in_file()
            }

            Tooltip {
                area: button_area
                text: "Search in this PDF"
            }
        }

        Text {
            id: count

            objectName: "row_count"
            x: header.count_x
            width: Math.ceil(implicitWidth)
            height: 54
            verticalAlignment: Text.AlignVCenter
            text: row.count_text
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pixelSize: 12
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: row.count_text
        }

        // The page count and the chevron are the fold for the keyboard: Tab reaches them after
        // the search button, Space or Return fold and unfold the group as a click on the row does.
        Item {
            id: fold_button

            readonly property bool results_tab_stop: true

            objectName: "row_fold_button"
            x: header.count_x - 6
            y: 13
            width: header.chevron_x + 16 + 6 - x
            height: 28

            Accessible.role: Accessible.Button
            Accessible.name: row.count_text
            Accessible.onPressAction: Bridge.toggle_result_expanded(row.file_id)

            Keys.onPressed: event => {
                if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    Bridge.toggle_result_expanded(row.file_id);
                    event.accepted = true;
                } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
                    row.show_menu(fold_button.x, fold_button.y + fold_button.height);
                    event.accepted = true;
                } else {
                    event.accepted = false;
                }
            }

            Rectangle {
                objectName: "row_fold_face"
                anchors.fill: parent
                radius: 7.84
                color: "transparent"
                border.width: fold_button.activeFocus ? 2 : 0
                border.color: Theme.accent
            }
        }

        IconGlyph {
            id: chevron

            objectName: "row_chevron"
            x: header.chevron_x
            y: 19
            kind: 1
            size: 16
            lineWidth: 2
            color: Theme.placeholder
            rotation: row.collapsed ? 0 : 90

            Behavior on rotation {
                NumberAnimation {
                    duration: 240
                    easing.type: Easing.BezierSpline
                    easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
                }
            }
        }
    }

    Loader {
        id: block_slot

        objectName: "hits_block_slot"
        active: !row.collapsed
        y: 54
        width: row.width
        sourceComponent: PageHitBlock {
            width: row.width
            pages: row.pages
            file_id: row.file_id
            hidden_page_count: row.hidden_page_count
        }
    }
}
