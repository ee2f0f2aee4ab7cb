// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import VornPdf
import VornPdf.Controller

// One matching page: the page badge at the left, then the section line, the snippet (escaped and
// styled by the controller for each theme) and the missing words. Click opens the page in the
// preview, a double click outside the application; it marks itself while the active pane shows it.
Rectangle {
    id: card

    objectName: "page_hit_card"

    required property int index
    required property real file_id
    required property int page
    required property string path
    required property string section_title
    required property string parent_section
    required property string region_label
    required property string page_range_text
    required property string missing_text
    required property string snippet_text
    required property string snippet_dark
    required property string snippet_light

    readonly property var view: RootState.active_pane_view
    readonly property bool current: !!card.view && card.view.file_id === card.file_id
        && card.view.page === card.page
    readonly property bool hovered: area.containsMouse
    readonly property bool has_section: card.section_title !== ""
    readonly property string accessible_label: "Page " + card.page + ": "
        + (card.has_section ? card.section_title + ". " : "") + card.snippet_text
    readonly property Item snippet_item: snippet
    property var open_menu: null

    function open() {
        Bridge.open_page_hit(card.file_id, card.page);
        MascotState.play_mascot_event(10, 5);
    }

    function open_externally() {
        Bridge.open_page_externally(card.path, card.page);
    }

    function pin() {
        Bridge.pin_result_page(card.file_id, card.page);
    }

    function search_in_file() {
        Bridge.search_in_result_pdf(card.file_id);
    }

    function show_menu(x, y) {
        if (card.open_menu)
            card.open_menu.close();
        const menu = menu_component.createObject(card, { card: card });
        card.open_menu = menu;
        menu.popup(card, x, y);
    }

    implicitHeight: Math.max(20, content.height) + 13
    height: implicitHeight
    radius: 10
    color: "transparent"
    // The results list leads Tab through its rows in reading order.
    readonly property bool results_tab_stop: true

    Accessible.role: Accessible.ListItem
    Accessible.name: card.accessible_label
    Accessible.selectable: true
    Accessible.selected: card.current
    Accessible.onPressAction: card.open()

    // Space and Return open the page, the menu key opens the menu; any other key (the arrows)
    // goes on to the list.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Space || event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
            card.open();
            event.accepted = true;
        } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && (event.modifiers & Qt.ShiftModifier))) {
            card.show_menu(58, card.height);
            event.accepted = true;
        } else {
            event.accepted = false;
        }
    }

    Component {
        id: menu_component

        PageHitMenu {
            onClosed: {
                if (card.open_menu === this)
                    card.open_menu = null;
                destroy();
            }
        }
    }

    // The fills fade as hover and the current mark change; a theme switch recolours them at once.
    Rectangle {
        objectName: "hover_fill"
        anchors.fill: parent
        radius: 10
        color: Theme.surface
        opacity: card.hovered && !card.current ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: Theme.colourFade
            }
        }
    }

    Rectangle {
        objectName: "current_fill"
        anchors.fill: parent
        radius: 10
        color: Theme.hoverFill
        opacity: card.current ? 1 : 0

        Behavior on opacity {
            NumberAnimation {
                duration: Theme.colourFade
            }
        }
    }

    Rectangle {
        objectName: "current_bar"
        x: 0
        width: 3
        height: card.current ? card.height - 20 : 0
        y: (card.height - height) / 2
        radius: 2
        color: Theme.accent
    }

    Rectangle {
        id: badge

        objectName: "page_badge"
        x: 8 + 4
        y: 6 + 1
        width: Math.ceil(page_number.implicitWidth) + 12
        height: 19
        radius: 6
        color: Theme.surface

        Rectangle {
            objectName: "badge_hover_fill"
            anchors.fill: parent
            radius: 6
            color: Theme.hoverFill
            opacity: card.hovered && !card.current ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 160
                }
            }
        }

        Rectangle {
            objectName: "badge_current_fill"
            anchors.fill: parent
            radius: 6
            color: Theme.accent
            opacity: card.current ? 1 : 0

            Behavior on opacity {
                NumberAnimation {
                    duration: 160
                }
            }
        }

        Text {
            id: page_number

            objectName: "page_number"
            x: (badge.width - width) / 2
            y: (19 - height) / 2
            text: String(card.page)
            textFormat: Text.PlainText
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(11.5)
            font.weight: Font.DemiBold
            color: card.current ? Theme.inkOnAccent : Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: page_number.text
        }
    }

    Column {
        id: content

        x: 58
        y: 6
        width: Math.max(card.width - 70, 0)
        spacing: 1

        Loader {
            objectName: "section_line_slot"
            active: card.has_section
            visible: active
            width: content.width
            sourceComponent: PageHitSectionLine {
                width: content.width
                section_title: card.section_title
                parent_section: card.parent_section
                region_label: card.region_label
                page_range_text: card.page_range_text
            }
        }

        Text {
            id: snippet

            objectName: "snippet"
            width: content.width
            text: Theme.dark ? card.snippet_dark : card.snippet_light
            // The controller escaped the document text; only its bold colour runs are markup.
            textFormat: Text.StyledText
            wrapMode: Text.WordWrap
            maximumLineCount: card.has_section ? 1 : 2
            font.family: Theme.fontBody
            font.pointSize: Theme.pt(card.has_section ? 12.5 : 13.5)
            color: card.current ? Theme.ink : Theme.glyph
            linkColor: "#0000ff"
        }

        Loader {
            objectName: "missing_line_slot"
            active: card.missing_text !== ""
            visible: active
            width: content.width
            sourceComponent: Text {
                objectName: "missing_line"
                width: content.width
                text: card.missing_text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
                maximumLineCount: 1
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(11.5)
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: card.missing_text
            }
        }
    }

    Rectangle {
        objectName: "focus_border"
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: card.activeFocus ? 1.5 : 0
        border.color: Theme.accent
    }

    MouseArea {
        id: area

        objectName: "card_touch_area"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: mouse => {
            if (mouse.button === Qt.RightButton)
                card.show_menu(mouse.x, mouse.y);
            else
                card.open();
        }
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                card.open_externally();
        }
    }
}
