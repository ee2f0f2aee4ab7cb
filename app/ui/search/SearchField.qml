import QtQuick
import VornPdf
import VornPdf.Controller

// The search row: a rounded frame with the search glyph, the scope indicator, the text input with
// the grey completion behind it, "Refining…" and the clear button. The window's state and
// functions live in RootState, SearchRequests and KeyRouting; this item only edits text and
// reports it there.
// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
FocusScope {
    id: field

    implicitHeight: 52
    readonly property bool focused: input.activeFocus
    readonly property bool hovered: frame_area.containsMouse

    // The halo behind the frame while the field has the focus.
    Rectangle {
        x: -5
        y: -5
        width: field.width + 10
        height: 62
        radius: 20
        color: Theme.accentWash
        opacity: field.focused ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }

    Rectangle {
        id: frame

        anchors.fill: parent
        radius: 15
        color: Theme.surface
        border.width: field.focused ? 2 : 1
        border.color: field.focused ? Theme.accent : field.hovered ? Theme.fieldBorder : Theme.divider
        Behavior on border.color { ColorAnimation { duration: 160 } }
    }

    MouseArea {
        id: frame_area

        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.IBeamCursor
        onClicked: input.forceActiveFocus()
    }

    Row {
        id: row

        x: 15
        height: 52
        spacing: 6
        readonly property real input_width: field.width - 15 - 10 - glyph.width - spacing
            - (scope_slot.item ? scope_slot.width + spacing : 0)
            - (refining_slot.item ? refining_slot.width + spacing : 0)
            - (clear_slot.item ? clear_slot.width + spacing : 0)

        IconGlyph {
            id: glyph

            y: 16
            kind: 7
            size: 20
            lineWidth: 2.0
            color: field.focused ? Theme.accent : Theme.placeholder
        }

        Loader {
            id: scope_slot

            objectName: "scope_indicator_slot"
            active: AppState.scope_kind !== 0
            visible: active
            height: 52
            // As wide as its name needs, at most 40 % of the box; the name is elided to fit.
            width: item ? Math.max(Math.min(item.implicitWidth, field.width * 0.4), item.minimum_width) : 0
            sourceComponent: ScopeIndicator {}
        }

        Item {
            id: input_area

            width: Math.max(row.input_width, 0)
            height: 52
            clip: true

            Loader {
                objectName: "placeholder_slot"
                // Text still being composed by an input method is not in `text` yet, but it
                // stands where the placeholder would.
                active: input.text === "" && input.preeditText === ""
                x: 4
                width: input_area.width - 4
                height: 52
                sourceComponent: Text {
                    text: AppState.scope_kind !== 0 ? "Search in " + AppState.scope_name : "Search inside your PDFs"
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    color: Theme.placeholder
                    font.family: Theme.fontBody
                    font.pointSize: Theme.pt(16.5)
                }
            }

            Text {
                id: completion

                objectName: "completion_text"
                x: 4
                width: Math.max(SearchRequests.completion_width, SearchRequests.completion_min_width)
                height: 52
                visible: SearchRequests.completion_visible
                text: AppState.completion_prefix + AppState.completion_suffix
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                color: Theme.placeholder
                font: input.font
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            // Measures the completed text; the grey text itself is as wide as the larger of the two.
            TextMetrics {
                id: completion_metrics

                font: input.font
                text: completion.text
            }

            TextInput {
                id: input

                objectName: "search_input"
                x: 4
                width: input_area.width - 4
                height: 52
                focus: true
                // A stop of the window's Tab order of its own, so Tab goes on from here to the
                // clear button beside it rather than from the window's first control.
                activeFocusOnTab: true
                text: AppState.query_text
                verticalAlignment: TextInput.AlignVCenter
                clip: true
                color: Theme.ink
                selectedTextColor: Theme.ink
                selectionColor: Theme.amberWash
                selectByMouse: true
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(16.5)
                Accessible.role: Accessible.EditableText
                Accessible.name: "Search inside your PDFs"
                Accessible.description: text

                onTextEdited: SearchRequests.invoke_clear_query(input.text)
                onAccepted: SearchRequests.invoke_submit_query(1)
                Keys.onPressed: event => KeyRouting.handle_search_field_key(event, input)
            }
        }

        Loader {
            id: refining_slot

            objectName: "refining_slot"
            active: AppState.search_running
            visible: active
            height: 52
            sourceComponent: Text {
                height: 52
                text: "Refining\u2026"
                textFormat: Text.PlainText
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                verticalAlignment: Text.AlignVCenter
                color: Theme.placeholder
                font.family: Theme.fontBody
                font.pixelSize: 12
            }
        }

        Loader {
            id: clear_slot

            objectName: "clear_button_slot"
            active: input.text !== ""
            visible: active
            y: 11
            width: 30
            height: 30
            sourceComponent: TooltipIconButton {
                size: 30
                glyph: 0
                glyphSize: 15
                overlay: false
                tooltip: "Clear search"
                onClicked: field.clear()
            }
        }
    }

    function clear() {
        input.text = ""
        AppState.query_text = ""
        SearchRequests.stop_search_delay()
        Bridge.clear_search()
        input.forceActiveFocus()
    }

    // What the window needs to know of the input.
    Binding { target: RootState; property: "search_field_text"; value: input.text }
    Binding { target: RootState; property: "search_field_focused"; value: input.activeFocus }
    Binding { target: RootState; property: "search_field_cursor"; value: input.cursorPosition }
    Binding {
        target: RootState
        property: "search_field_anchor"
        value: input.selectionStart === input.cursorPosition ? input.selectionEnd : input.selectionStart
    }
    Binding { target: RootState; property: "search_input_width"; value: input_area.width }
    Binding { target: SearchRequests; property: "completion_width"; value: completion_metrics.advanceWidth }
    // One line that never wraps: its narrowest form is its whole width.
    Binding { target: SearchRequests; property: "completion_min_width"; value: completion_metrics.advanceWidth }

    Connections {
        target: RootState
        function onSearch_field_focus_requested(select_all) {
            input.forceActiveFocus()
            if (select_all)
                input.selectAll()
        }
        function onSearch_field_blur_requested() {
            input.focus = false
        }
        function onSearch_field_text_requested(text, selection_start, selection_end) {
            input.text = text
            // A query handed over (a second launch) while a dialog or the settings are open goes
            // in behind them: the overlay keeps the keys, and Escape still closes it.
            if (!RootState.modal_overlay_open)
                input.forceActiveFocus()
            input.select(selection_start, selection_end)
        }
        function onSearch_field_text_synced(text) {
            input.text = text
        }
    }
}
