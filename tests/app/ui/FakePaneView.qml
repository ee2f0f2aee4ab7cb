import QtQuick

// A pane state standing in for the controller's: the fields a viewer pane reads, each a plain
// property a test can set, and the writable ones the pane writes back.
QtObject {
    property real file_id: 7
    property string source_path: "/docs/ohm.pdf"
    property string title: "ohm.pdf"
    property int page: 3
    property int total_pages: 12
    // A Letter page at 96 dpi.
    property real page_width: 816
    property real page_height: 1056
    property real scale: 1.0
    property bool fit: true
    property bool has_image: true
    property rect focus_box: Qt.rect(0, 0, 0, 0)
    property bool has_focus_box: false
    property int focus_serial: 0
    property var highlight_boxes: []
    property var selection_boxes: []
    property bool has_selection: false
    property bool is_area_selection: false
    property string selection_label: ""
    property int selected_words: 0
    property bool table_selection: false
    property bool table_started: false
    property var toc_rows: null
    property string toc_filter: ""
    property bool toc_available: false
    property bool toc_open: false
    property int toc_entry: -1
    property int toc_row: -1
    property string section_label: ""
    property bool favourite: false
    property bool pinned: false
}
