pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// "Vorn the mole": one 34 × 25 cell of the theme's sprite sheet, drawn at twice its size without
// smoothing. The whole sheet is one texture behind a 68 × 50 window that moves to the cell: a
// clip rectangle on the image itself would decode the sheet again for every new cell. The theme
// swaps the sheet; the frame and row stay where the animation is.
Item {
    id: mascot

    width: 68
    height: 50
    Accessible.role: Accessible.Graphic
    Accessible.name: "Vorn the mole"

    Item {
        objectName: "mascot_cell"
        x: MascotState.mascot_sway
        width: 68
        height: 50
        clip: true

        Image {
            objectName: "mascot_sheet"
            x: -MascotState.mascot_frame * 2 * Theme.mascotCellWidth
            y: -MascotState.mascot_sprite_row * 2 * Theme.mascotCellHeight
            width: 2 * sourceSize.width
            height: 2 * sourceSize.height
            source: Theme.mascotSheet(Theme.dark)
            smooth: false
            mipmap: false
            // Only this item shows the sheet; kept out of the shared image cache, it goes with it.
            cache: false
            // Decoded on a thread of its own while the window is still being made (the start shows
            // the window once the sheet is in); on screen, another theme's sheet comes in the
            // frame that shows the theme.
            asynchronous: !AppState.window_shown
            Accessible.ignored: true
        }
    }

    MouseArea {
        objectName: "mascot_area"
        anchors.fill: parent
        enabled: MascotState.mascot_clickable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: MascotState.mascot_clicked()
        onContainsMouseChanged: {
            if (containsMouse)
                MascotState.mascot_hovered()
        }
    }
}
