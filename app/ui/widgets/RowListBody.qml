pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls as Controls
import QtQuick.Layouts

import "SizeRules.js" as SizeRules

// Body of the History and Favourites lists: an optional header above a vertical scroll view that
// holds one row per model entry, each 54 px high and the list's width - 16, 4 px apart, with 8 px
// above the first row and 16 px below the last. Rows never scroll sideways. Only the rows in and
// near the view exist: the favourites have no limit, and a list of thousands must neither take
// the memory nor the time of thousands of rows.
ColumnLayout {
    id: root

    property Component header: null
    property bool headerShown: root.header !== null
    property alias model: view.model
    // The row made for each entry; it receives the model roles named in `roles` as properties
    // ("index" is the entry's position).
    property Component delegate: null
    property var roles: []
    readonly property alias rowCount: view.count
    readonly property alias scrollView: view
    readonly property real contentHeight: SizeRules.listContentHeight(view.count)

    // The row of that entry while it exists (it is in or near the view), else null.
    function rowAt(index) {
        view.forceLayout();
        const cell = view.itemAtIndex(index);
        return cell ? cell.row : null;
    }

    spacing: 0

    Loader {
        active: root.headerShown
        visible: active
        sourceComponent: root.header
        Layout.fillWidth: true
    }

    ListView {
        id: view

        readonly property real availableWidth: view.width

        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumWidth: 50
        Layout.minimumHeight: 50
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        flickableDirection: Flickable.VerticalFlick
        leftMargin: SizeRules.libraryRowInset
        rightMargin: SizeRules.libraryRowInset
        topMargin: SizeRules.listPaddingTop
        bottomMargin: SizeRules.listPaddingBottom
        spacing: SizeRules.listRowSpacing
        Controls.ScrollBar.vertical: Controls.ScrollBar {}

        delegate: Item {
            id: cell

            required property int index
            required property var model
            property Item row: null

            width: view.availableWidth - 2 * SizeRules.libraryRowInset
            height: SizeRules.libraryRowHeight

            function role(name) {
                return name === "index" ? cell.index : cell.model[name];
            }

            Component.onCompleted: {
                if (!root.delegate)
                    return;
                const initial = {};
                for (const name of root.roles)
                    initial[name] = cell.role(name);
                const made = root.delegate.createObject(cell, initial);
                if (!made)
                    return;
                // Later changes of a role reach the row in place.
                for (const name of root.roles) {
                    const role = name;
                    made[role] = Qt.binding(() => cell.role(role));
                }
                made.width = Qt.binding(() => cell.width);
                made.height = Qt.binding(() => cell.height);
                cell.row = made;
            }
        }
    }
}
