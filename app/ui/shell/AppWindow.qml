pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import VornPdf.Controller

// A first window; the shell replaces it.
ApplicationWindow {
    id: window

    width: 1240
    height: 800
    minimumWidth: 860
    minimumHeight: 600
    visible: AppState.window_shown
    title: "VornPdf"
    color: AppState.dark_theme_active ? "#0e1618" : "#e6eceb"

    Text {
        anchors.centerIn: parent
        text: AppState.index_summary_text
        textFormat: Text.PlainText
        color: AppState.dark_theme_active ? "#e6eeec" : "#0e1e1d"
        font.pixelSize: 18
    }
}
