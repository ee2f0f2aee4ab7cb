// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound components declared
// inline ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// One action slot of the selection bar's row: holds its text button while `present` holds and
// takes no space (and no gap) otherwise. A button that comes back is a fresh one, without hover
// or focus.
Loader {
    id: slot

    property string text: ""
    property bool present: false

    signal clicked

    active: slot.present
    visible: slot.active
    Layout.alignment: Qt.AlignLeft | Qt.AlignTop
    Layout.preferredWidth: slot.item ? slot.item.implicitWidth : 0
    Layout.preferredHeight: 30
    sourceComponent: ToolbarTextButton {
        text: slot.text
        onClicked: slot.clicked()
    }
}
