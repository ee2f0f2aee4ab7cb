import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The settings overlay: a dimmed backdrop and a centred card with the title, the close button,
// the section bar and a scrolling body that holds the page of the chosen section, built anew
// each time its section is chosen. The section outlives the panel until the program ends.
FocusScope {
    id: panel

    // Set by the slot right after the panel is built; plays the entrance.
    property bool appeared: false
    readonly property real cardWidth: Math.max(Math.min(panel.width - 48, 620), 50)
    readonly property real cardHeight: Math.max(Math.min(panel.height - 48, 680), 50)
    // What the window keeps its toasts off.
    readonly property Item card: card

    function close() {
        Bridge.close_settings();
    }

    // Ctrl (Command where that is the shortcut key) with 1 to 4 picks a section; Alt or the other
    // modifier held means it is not ours.
    function sectionForKey(key, modifiers) {
        const primary = AppState.use_command_key ? Qt.MetaModifier : Qt.ControlModifier;
        const other = AppState.use_command_key ? Qt.ControlModifier : Qt.MetaModifier;
        if (!(modifiers & primary) || (modifiers & other) || (modifiers & Qt.AltModifier))
            return -1;
        if (key >= Qt.Key_1 && key <= Qt.Key_4)
            return key - Qt.Key_1;
        return -1;
    }

    // Tab can walk to a control below the visible part of the body: bring it into view.
    function revealFocus() {
        const item = panel.Window.activeFocusItem;
        let inside = item;
        while (inside && inside !== pageSlot)
            inside = inside.parent;
        if (!inside)
            return;
        const top = item.mapToItem(body.contentItem, 0, 0).y;
        // Taller than the body: its top shows, and the arrow keys scroll on through it.
        if (top < body.contentY || item.height + 28 > body.height)
            body.contentY = Math.max(Math.min(top - 14, body.contentHeight - body.height), 0);
        else if (top + item.height > body.contentY + body.height)
            body.contentY = Math.min(top + item.height + 14 - body.height, body.contentHeight - body.height);
    }

    // The arrow and page keys that no control took scroll the body, so everything on a page can
    // be read without a mouse.
    function scrollKey(key) {
        const steps = {};
        steps[Qt.Key_Up] = -40;
        steps[Qt.Key_Down] = 40;
        steps[Qt.Key_PageUp] = -(body.height - 40);
        steps[Qt.Key_PageDown] = body.height - 40;
        steps[Qt.Key_Home] = -body.contentHeight;
        steps[Qt.Key_End] = body.contentHeight;
        if (steps[key] === undefined)
            return false;
        const highest = Math.max(body.contentHeight - body.height, 0);
        body.contentY = Math.max(0, Math.min(highest, body.contentY + steps[key]));
        return true;
    }

    Accessible.role: Accessible.Dialog
    Accessible.name: "Settings"

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Theme.scrim

        MouseArea {
            anchors.fill: parent
            onClicked: panel.close()
        }
    }

    NinePatchShadow {
        target: card
        kind: "modal"
    }

    Rectangle {
        id: card

        objectName: "card"
        x: (panel.width - panel.cardWidth) / 2
        y: (panel.height - panel.cardHeight) / 2 + (panel.appeared ? 0 : 10)
        width: panel.cardWidth
        height: panel.cardHeight
        opacity: panel.appeared ? 1 : 0
        radius: Theme.radiusDialog
        color: Theme.card
        border.width: 1
        border.color: Theme.divider
        // The card holds the keys while no control does, but is no Tab stop of its own: it has
        // nothing to show the focus with.
        focus: true

        Accessible.role: Accessible.Grouping
        Accessible.name: "Settings"

        Behavior on opacity {
            NumberAnimation {
                duration: 240
            }
        }

        Behavior on y {
            NumberAnimation {
                duration: 360
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.34, 1.56, 0.64, 1, 1, 1]
            }
        }

        // Keys that nothing inside the card took.
        Keys.onPressed: event => {
            if (event.key === Qt.Key_Escape) {
                event.accepted = true;
                panel.close();
                return;
            }
            const section = panel.sectionForKey(event.key, event.modifiers);
            if (section >= 0) {
                RootState.settings_section = section;
                event.accepted = true;
            } else {
                event.accepted = event.modifiers === Qt.NoModifier && panel.scrollKey(event.key);
            }
        }

        // Clicks inside the card never reach the backdrop; they give the card the keyboard.
        MouseArea {
            anchors.fill: parent
            onClicked: card.forceActiveFocus(Qt.MouseFocusReason)
        }

        Text {
            id: title

            x: 26
            y: 18
            width: Math.max(card.width - 26 - 16 - 36, 0)
            height: 36
            verticalAlignment: Text.AlignVCenter
            text: "Settings"
            textFormat: Text.PlainText
            font.family: Theme.fontDisplay
            font.pixelSize: Theme.textSettingsTitle
            font.weight: Font.Bold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        TooltipIconButton {
            objectName: "close_settings"
            x: card.width - 16 - 36
            y: 18
            size: 36
            glyph: 0
            glyphSize: 18
            overlay: false
            tooltip: "Close settings"
            onClicked: panel.close()
        }

        ChoiceChip {
            id: sections

            objectName: "sections"
            x: 26
            y: 64
            options: ["Folders", "Search", "App", "Index"]
            segmentWidth: 118
            framed: true
            label: "Settings sections"
            selectedIndex: RootState.settings_section
            onOptionChosen: index => RootState.settings_section = index
        }

        Divider {
            y: 112
            width: card.width
        }

        Flickable {
            id: body

            objectName: "body"
            y: 113
            width: card.width
            height: Math.max(card.height - 113 - 1, 50)
            clip: true
            contentWidth: width
            contentHeight: Math.max(height, (pageSlot.item ? pageSlot.item.implicitHeight : 0) + 38)
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            // A section switch keeps the offset, but never past the end of the shorter page.
            onContentHeightChanged: body.contentY = Math.max(Math.min(body.contentY, body.contentHeight - body.height), 0)

            Controls.ScrollBar.vertical: Controls.ScrollBar {
                policy: Controls.ScrollBar.AsNeeded
            }

            Loader {
                id: pageSlot

                objectName: "page_slot"
                x: 26
                y: 14
                width: Math.max(body.width - 52, 0)
                sourceComponent: {
                    switch (RootState.settings_section) {
                    case 0:
                        return foldersPage;
                    case 1:
                        return searchPage;
                    case 2:
                        return appPage;
                    case 3:
                        return indexPage;
                    }
                    return null;
                }
            }
        }
    }

    Connections {
        target: panel.Window.window

        function onActiveFocusItemChanged() {
            panel.revealFocus();
        }
    }

    Connections {
        target: RootState

        // Another overlay closed while settings stay open: the settings keys work again.
        function onSettings_focus_requestChanged() {
            if (RootState.settings_focus_request > 0)
                card.forceActiveFocus();
        }
    }

    Component {
        id: foldersPage

        FoldersPage {}
    }

    Component {
        id: searchPage

        SearchPage {}
    }

    Component {
        id: appPage

        AppPage {}
    }

    Component {
        id: indexPage

        IndexPage {}
    }
}
