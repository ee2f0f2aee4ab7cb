pragma ComponentBehavior: Bound
import QtQuick

// Placeholder: the screen's own component replaces this file.
Item {
    property string label: ""
    property bool checked: false
    signal toggled(bool on)
}
