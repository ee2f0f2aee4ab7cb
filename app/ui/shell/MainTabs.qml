pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The main tabs "Search", "History" and "Favourites"; the chosen tab lives in `current_tab`.
Item {
    id: tabs

    objectName: "main_tabs"
    implicitHeight: 40

    ChoiceChip {
        objectName: "tab_strip"
        x: 16
        y: 2
        options: ["Search", "History", "Favourites"]
        selectedIndex: AppState.current_tab
        segmentWidth: 96
        label: "List"
        onOptionChosen: index => AppState.current_tab = index
    }
}
