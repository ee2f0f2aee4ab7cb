pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// "Vorn the mole": one 34 × 25 cell of the theme's sprite sheet, drawn at twice its size without
// smoothing. The theme swaps the sheet; the frame and row stay where the animation is.
Item {
    id: mascot

    width: 68
    height: 50
    Accessible.role: Accessible.Graphic
    Accessible.name: "Vorn the mole"

    readonly property url dark_sheet: Theme.assetRoot + "mascot/mole-dark.png"
    readonly property url light_sheet: Theme.assetRoot + "mascot/mole-light.png"

    Image {
        objectName: "mascot_image"
        x: RootState.mascot_sway
        width: 68
        height: 50
        source: Theme.dark ? mascot.dark_sheet : mascot.light_sheet
        sourceClipRect: Qt.rect(RootState.mascot_frame * 34, RootState.mascot_sprite_row * 25, 34, 25)
        smooth: false
        mipmap: false
        cache: true
    }

    MouseArea {
        objectName: "mascot_area"
        anchors.fill: parent
        enabled: RootState.mascot_clickable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: RootState.mascot_clicked()
        onContainsMouseChanged: {
            if (containsMouse)
                RootState.mascot_hovered()
        }
    }
}
