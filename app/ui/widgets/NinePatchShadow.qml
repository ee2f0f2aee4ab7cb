pragma ComponentBehavior: Bound

import QtQuick
import VornPdf

// Soft drop shadow from a pre-blurred 9-patch image (the software scene graph draws no shader
// effects). Declare it just before its `target`, as a sibling, so it lies under the target and
// shares its coordinates. The table must agree with tools/assets/make_shadows.py.
BorderImage {
    id: root

    property Item target: null
    property string kind: "modal"
    // Windows that always look dark (the clips window) set this to true.
    property bool dark: Theme.dark

    // kind: radius, offset y, blur, whether the colour differs per theme
    readonly property var table: ({
            modal: [18, 24, 60, true],
            drop: [18, 16, 48, true],
            toast: [12, 8, 24, true],
            toolbar: [14, 12, 30, false],
            selection: [12, 8, 24, false],
            stepper: [14, 8, 22, false],
            indexpanel: [0, -10, 30, true],
            knob: [9, 1, 3, false],
            page: [0, 4, 16, false]
        })
    readonly property var entry: root.table[root.kind] ?? root.table.modal
    readonly property real offsetY: root.entry[1]
    readonly property real blur: root.entry[2]
    readonly property int patch: 2 * root.entry[2]
        + Math.max(root.entry[0], Math.abs(root.entry[1]), Math.ceil(1.2 * root.entry[2]))

    visible: root.target !== null && root.target.visible
    opacity: root.target ? root.target.opacity : 1
    x: root.target ? root.target.x - 2 * root.blur : 0
    y: root.target ? root.target.y - 2 * root.blur + root.offsetY : 0
    width: root.target ? root.target.width + 4 * root.blur : 0
    height: root.target ? root.target.height + 4 * root.blur : 0
    border.left: root.patch
    border.right: root.patch
    border.top: root.patch
    border.bottom: root.patch
    horizontalTileMode: BorderImage.Stretch
    verticalTileMode: BorderImage.Stretch
    smooth: true
    source: Theme.assetRoot + "shadows/shadow-" + (root.table[root.kind] ? root.kind : "modal")
            + (root.entry[3] ? (root.dark ? "-dark" : "-light") : "") + ".png"
    Accessible.ignored: true
}
