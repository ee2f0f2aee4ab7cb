pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// The no-match card's widening actions, each present only while it would change something:
// leave the scope, include file names, clear the refine filters. 8 px above the buttons.
Item {
    id: bar

    implicitHeight: buttons.visibleChildren.length > 0 ? 8 + 34 : 8
    height: implicitHeight
    implicitWidth: buttons.implicitWidth

    Row {
        id: buttons

        y: 8
        spacing: 8

        PushButton {
            objectName: "search_everywhere_button"
            visible: AppState.scope_kind !== 0
            text: "Search everywhere"
            onClicked: Bridge.search_everywhere()
        }
        PushButton {
            objectName: "include_file_names_button"
            visible: !AppState.match_filename_mirror
            text: "Include file names"
            onClicked: SearchRequests.set_match_filename(true)
        }
        PushButton {
            objectName: "clear_filters_button"
            visible: SearchRequests.refine_filters_active
            text: "Clear filters"
            onClicked: SearchRequests.invoke_apply_refine_filters()
        }
    }
}
