import QtQuick
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// "Refine and filter": narrows the current search without query syntax. Every choice it shows
// lives in the window state, so closing the panel loses nothing and the filters stay in force.
// Choices write their state first and then tell the controller, which reads all of them at once.
// The main view gives the panel the whole column width and its reported height plus 8.
// No `pragma ComponentBehavior: Bound`: the main view loads this through a Loader.
Item {
    id: panel

    objectName: "refine_panel"

    readonly property real label_width: 58
    readonly property real panel_width: Math.max(RootState.search_row_width, 50)
    // Rows 36+30+34+18+1+5×36+34, eight between rows, ten above and below: 433 (475 with the
    // "Clear filters" button).
    readonly property real natural_height: section_column.implicitHeight + 20
    // The most the main view can give without squeezing the rows around the panel.
    property real max_height: Infinity
    readonly property real visible_height: Math.max(Math.min(Math.max(RootState.window_height - 320, 170),
        panel.natural_height, panel.max_height), 0)

    implicitHeight: panel.visible_height
    implicitWidth: panel.panel_width + 32

    // The same reset serves the results pane's "Clear filters" link.
    function clear_filters() {
        SearchRequests.invoke_apply_refine_filters()
    }

    function choose(property_name, index) {
        AppState[property_name] = index
        Bridge.apply_refine_filters()
    }

    Controls.ScrollView {
        id: scroll

        objectName: "refine_scroll"
        x: 16
        width: panel.panel_width
        height: panel.visible_height
        contentWidth: scroll.availableWidth
        contentHeight: panel.natural_height
        clip: true
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        Rectangle {
            id: card

            objectName: "refine_card"
            width: scroll.availableWidth
            height: panel.natural_height
            radius: 13
            color: Theme.surface
            border.width: 1
            border.color: Theme.divider

            Column {
                id: section_column

                x: 10
                y: 10
                width: card.width - 20
                spacing: 8

                // ---- Look in ----
                Row {
                    height: 36
                    spacing: 6

                    SectionLabel { text: "Look in"; height: 36 }

                    ChoiceChip {
                        objectName: "refine_look_in"
                        framed: true
                        label: "Look in"
                        segmentWidth: 68
                        options: ["All", "This PDF", "Folder\u2026"]
                        selectedIndex: AppState.scope_kind
                        // The highlight moves only when the controller has applied the scope.
                        onOptionChosen: index => {
                            if (index === 0)
                                Bridge.search_everywhere()
                            else if (index === 1)
                                Bridge.search_in_open_pdf()
                            else
                                Bridge.choose_search_folder()
                        }
                    }
                }

                // ---- Words ----
                Row {
                    height: 30
                    spacing: 6

                    SectionLabel { text: "Words"; height: 30 }

                    PushButton {
                        objectName: "refine_exact_phrase"
                        height: 30
                        text: "Exact phrase"
                        onClicked: Bridge.insert_query_example("phrase")
                    }

                    PushButton {
                        objectName: "refine_leave_out"
                        height: 30
                        text: "Leave out"
                        onClicked: Bridge.insert_query_example("exclude")
                    }
                }

                // ---- Values ----
                Row {
                    height: 34
                    spacing: 6

                    SectionLabel { text: "Values"; height: 34 }

                    TextField {
                        objectName: "refine_value_min"
                        width: 48
                        placeholder: "min"
                        label: "Minimum value"
                        text: AppState.value_filter_min_text
                        onEdited: value => {
                            AppState.value_filter_min_text = value
                            AppState.value_filter_message = ""
                        }
                    }

                    Text {
                        height: 34
                        text: "to"
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        font.family: Theme.fontBody
                        font.pixelSize: 13
                        color: Theme.placeholder
                        Accessible.role: Accessible.StaticText
                        Accessible.name: "to"
                    }

                    TextField {
                        objectName: "refine_value_max"
                        width: 48
                        placeholder: "max"
                        label: "Maximum value"
                        text: AppState.value_filter_max_text
                        onEdited: value => {
                            AppState.value_filter_max_text = value
                            AppState.value_filter_message = ""
                        }
                    }

                    TextField {
                        objectName: "refine_value_unit"
                        width: 46
                        placeholder: "unit"
                        label: "Unit"
                        text: AppState.value_filter_unit_text
                        onEdited: value => {
                            AppState.value_filter_unit_text = value
                            AppState.value_filter_message = ""
                        }
                    }

                    TooltipIconButton {
                        objectName: "refine_add_value"
                        y: 2
                        size: 30
                        glyph: 14
                        glyphSize: 16
                        overlay: false
                        tooltip: "Add value filter"
                        onClicked: Bridge.apply_value_filter(AppState.value_filter_min_text,
                            AppState.value_filter_max_text, AppState.value_filter_unit_text)
                    }
                }

                // ---- The value hint line ----
                Item {
                    width: section_column.width
                    height: 18

                    Text {
                        objectName: "refine_value_hint"
                        x: panel.label_width + 6
                        width: Math.max(parent.width - x, 0)
                        height: 18
                        text: AppState.value_filter_message !== "" ? AppState.value_filter_message
                            : "Like 3.3 to 5 V. Max only = at most, min only = at least."
                        textFormat: Text.PlainText
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: Theme.fontBody
                        font.pixelSize: 12
                        color: AppState.value_filter_message !== "" ? Theme.danger : Theme.placeholder
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Divider {
                    width: section_column.width
                }

                // ---- Sort and the file filters ----
                Repeater {
                    model: [
                        { name: "Sort", state: "refine_sort_choice", segment: 92,
                          options: ["Best match", "Newest first"] },
                        { name: "Modified", state: "refine_modified_choice", segment: 44,
                          options: ["Any", "Today", "Week", "Month", "Year"] },
                        { name: "Created", state: "refine_created_choice", segment: 44,
                          options: ["Any", "Today", "Week", "Month", "Year"] },
                        { name: "Pages", state: "refine_pages_choice", segment: 54,
                          options: ["Any", "1\u201310", "11\u2013100", "100+"] },
                        { name: "Size", state: "refine_size_choice", segment: 54,
                          options: ["Any", "< 1 MB", "1\u201310 MB", "> 10 MB"] }
                    ]

                    delegate: Row {
                        id: choice_row

                        required property var modelData

                        height: 36
                        spacing: 6

                        SectionLabel { text: choice_row.modelData.name; height: 36 }

                        ChoiceChip {
                            objectName: "refine_" + choice_row.modelData.state
                            framed: true
                            label: choice_row.modelData.name
                            segmentWidth: choice_row.modelData.segment
                            options: choice_row.modelData.options
                            selectedIndex: AppState[choice_row.modelData.state]
                            onOptionChosen: index => panel.choose(choice_row.modelData.state, index)
                        }
                    }
                }

                // ---- Author ----
                Row {
                    height: 34
                    spacing: 6

                    SectionLabel { text: "Author"; height: 34 }

                    TextField {
                        objectName: "refine_author"
                        width: Math.max(section_column.width - panel.label_width - 6, 0)
                        placeholder: "Any author"
                        label: "Author"
                        text: AppState.refine_author
                        onEdited: value => {
                            AppState.refine_author = value
                            Bridge.apply_refine_filters()
                        }
                    }
                }

                Loader {
                    objectName: "clear_filters_slot"
                    active: SearchRequests.refine_filters_active
                    visible: active
                    height: active ? 34 : 0
                    sourceComponent: PushButton {
                        objectName: "clear_filters_button"
                        text: "Clear filters"
                        onClicked: panel.clear_filters()
                    }
                }
            }
        }
    }

    component SectionLabel: Text {
        width: 58
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        font.family: Theme.fontBody
        font.pixelSize: 13
        color: Theme.glyph
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
