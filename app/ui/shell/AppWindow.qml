pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The main window. The controller hides it instead of closing it and shows it again from the
// tray (`window_shown`); everything inside is `MainView`. A plain window: the toolkit's styled
// controls load with the first view that uses them, not with the first frame.
Window {
    id: window

    title: "VornPdf"
    minimumWidth: 860
    minimumHeight: 600
    width: 1240
    height: 800
    visible: AppState.window_shown
    color: Theme.inverseInk

    // The toolkit's own controls (menus, scroll bars) follow the effective theme too.
    palette.window: Theme.card
    palette.windowText: Theme.ink
    palette.base: Theme.surface
    palette.alternateBase: Theme.hoverFill
    palette.text: Theme.ink
    palette.button: Theme.surface
    palette.buttonText: Theme.ink
    palette.highlight: Theme.accent
    palette.highlightedText: Theme.inkOnAccent
    palette.placeholderText: Theme.placeholder
    palette.mid: Theme.fieldBorder
    palette.dark: Theme.divider
    palette.light: Theme.hoverFill
    palette.toolTipBase: Theme.ink
    palette.toolTipText: Theme.inverseInk

    // Set by the program once the viewer's parts that the first frame left out have loaded.
    property bool viewer_parts_loaded: false

    Binding { target: RootState; property: "viewer_parts_loaded"; value: window.viewer_parts_loaded }
    Binding { target: RootState; property: "window_width"; value: window.width }
    Binding { target: RootState; property: "window_height"; value: window.height }
    Binding {
        target: RootState
        property: "window_visible"
        value: window.visible && window.visibility !== Window.Minimized && window.visibility !== Window.Hidden
    }

    // Where the keys are while the window is on screen: a re-show gives them back there.
    onActiveFocusItemChanged: {
        const item = window.activeFocusItem
        if (item && item !== window.contentItem && RootState.window_visible)
            RootState.last_focus_item = item
    }

    MainView {
        anchors.fill: parent
        Accessible.name: "VornPdf"
    }
}
