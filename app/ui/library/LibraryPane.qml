pragma ComponentBehavior: Bound
import QtQuick

// Placeholder: the screen's own component replaces this file.
Item {
    property bool history_mode: false
    property var rows: null
    property string empty_title: ""
    property string empty_text: ""
}
