pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts

import "SizeRules.js" as SizeRules

// Body of the History and Favourites lists: an optional header above a vertical scroll view that
// holds one row per model entry, each 54 px high and the list's width - 16, 4 px apart, with 8 px
// above the first row and 16 px below the last. Rows never scroll sideways.
ColumnLayout {
    id: root

    property Component header: null
    property bool headerShown: root.header !== null
    property alias model: rows.model
    property alias delegate: rows.delegate
    readonly property alias rowCount: rows.count
    readonly property alias scrollView: view
    readonly property real contentHeight: SizeRules.listContentHeight(rows.count)

    function rowAt(index) {
        return rows.itemAt(index);
    }

    spacing: 0

    Loader {
        active: root.headerShown
        visible: active
        sourceComponent: root.header
        Layout.fillWidth: true
    }

    Flickable {
        id: view

        readonly property real availableWidth: view.width

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 50
        Layout.minimumHeight: 50
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        contentWidth: view.width
        contentHeight: Math.max(view.height, root.contentHeight)
        Controls.ScrollBar.vertical: Controls.ScrollBar {}

        Column {
            id: column

            x: SizeRules.libraryRowInset
            y: SizeRules.listPaddingTop
            width: view.availableWidth - 2 * SizeRules.libraryRowInset
            spacing: SizeRules.listRowSpacing

            Repeater {
                id: rows

                onItemAdded: (index, item) => {
                    item.width = Qt.binding(() => column.width);
                    item.height = SizeRules.libraryRowHeight;
                }
            }
        }
    }
}
