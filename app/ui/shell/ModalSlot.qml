pragma ComponentBehavior: Bound
import QtQuick

// A slot for the settings panel or a dialog: the overlay exists while `active` holds, plays its
// entrance once it is built (`appeared`) and takes the keyboard focus.
Loader {
    id: slot

    anchors.fill: parent
    onLoaded: {
        if (slot.item.appeared !== undefined)
            slot.item.appeared = true
        slot.item.forceActiveFocus()
    }
}
