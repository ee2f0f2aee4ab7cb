// No `pragma ComponentBehavior: Bound` here: Qt 6.4's Loader refuses to build bound components
// declared in this file ("Cannot instantiate bound component outside its creation context").
import QtQuick
import VornPdf
import VornPdf.Controller

// One viewer pane: the page of a PDF with every match highlighted, in a scroll area that zooms
// about a point, fits, pans and selects. Pane 0 is the stage's main pane, pane 1 the compared
// side; both are this component and reach the window through `Bridge` with their own index.
// The pane decides no render resolution: it writes its zoom into its state and asks the
// controller to render again.
Item {
    id: viewer_pane

    // ---- Inputs, bound by the stage ----
    property var view: null
    property int pane_index: 0
    property bool is_active_pane: false
    property bool is_compare_side: false
    property bool has_results: false
    property bool viewer_maximized: false
    property bool use_meta_shortcuts: false
    property int match_step: 1
    property int match_step_serial: 0
    property int page_entry_serial: 0
    property int zoom_command: 0
    property int zoom_serial: 0
    property real pane_width: width
    property real pane_height: height
    property string shortcut_modifier: "Ctrl"
    property bool area_select_mode: false

    // ---- Own state ----
    property int current_match: 0
    property bool editing_page_number: false
    property bool editing_zoom: false
    // 0 idle, 1 selecting, 2 panning.
    property int drag_mode: 0
    property bool area_drag: false
    property real drag_start_x: 0
    property real drag_start_y: 0
    property real drag_end_x: 0
    property real drag_end_y: 0
    readonly property real drag_left: Math.min(drag_start_x, drag_end_x)
    readonly property real drag_right: Math.max(drag_start_x, drag_end_x)
    readonly property real drag_top: Math.min(drag_start_y, drag_end_y)
    readonly property real drag_bottom: Math.max(drag_start_y, drag_end_y)
    property real sparkle_progress: 1
    readonly property bool sparkle_running: sparkle_progress < 1
    property bool pointer_over_page: false
    // The page has the keys from a press on it: no focus ring then.
    property bool keys_by_pointer: false
    // Wheel travel (angleDelta units, 120 per notch) collected for zoom steps and page turns.
    property real wheel_accum: 0
    // The contents row the contents panel reveals when it opens.
    property int contents_focus_row: 0
    // False once the pane is being torn down: its reads answer empty values, its handlers do nothing.
    property bool alive: true
    // Once made, the page view stays while the pane has no page.
    property bool page_view_made: false

    // ---- The state, read safely ----
    readonly property var empty_view: ({
            file_id: -1, source_path: "", title: "", page: 0, total_pages: 0, page_width: 0,
            page_height: 0, scale: 1.0, fit: true, page_image: undefined, has_image: false,
            focus_box: Qt.rect(0, 0, 0, 0), has_focus_box: false, focus_serial: 0,
            highlight_boxes: [], selection_boxes: [], has_selection: false,
            is_area_selection: false, selection_label: "", selected_words: 0,
            table_selection: false, table_started: false, toc_rows: null, toc_filter: "",
            toc_available: false, toc_open: false, toc_entry: -1, toc_row: -1, section_label: "",
            favourite: false, pinned: false
        })
    readonly property var v: alive && view ? view : (empty_view ?? ({}))
    readonly property bool has_document: !!v.has_image
    readonly property var matches: v.highlight_boxes ?? []
    readonly property int match_count: matches ? matches.length : 0

    // ---- Geometry: the page area below the action bar and above the toolbar ----
    readonly property real inset: is_compare_side ? 12 : 24
    readonly property real visible_width: pane_width - 2 * inset
    readonly property real visible_height: pane_height - 66 - 78
    readonly property real page_width_pt: v.page_width > 0 ? v.page_width : visible_width
    readonly property real page_height_pt: v.page_height > 0 ? v.page_height : visible_height
    readonly property real fit_scale: Math.min(visible_width / Math.max(page_width_pt, 1),
                                               visible_height / Math.max(page_height_pt, 1))
    readonly property real fit_width_scale: visible_width / Math.max(page_width_pt, 1)
    readonly property real effective_scale: v.fit ? fit_scale : v.scale
    readonly property real page_width_px: page_width_pt * effective_scale
    readonly property real page_height_px: page_height_pt * effective_scale
    readonly property real content_width: v.fit ? visible_width : Math.max(page_width_px, visible_width)
    readonly property real content_height: v.fit ? visible_height : Math.max(page_height_px, visible_height)
    readonly property real scroll_range_x: Math.max(content_width - visible_width, 0)
    readonly property real scroll_range_y: Math.max(content_height - visible_height, 0)
    readonly property real sheet_x: (content_width - page_width_px) / 2
    readonly property real sheet_y: (content_height - page_height_px) / 2
    // Offsets of the page area: 0 at the start, negative when scrolled.
    readonly property real scroll_x: page_view ? page_view.scroll_x : 0
    readonly property real scroll_y: page_view ? page_view.scroll_y : 0
    readonly property bool can_pan: content_width > visible_width || content_height > visible_height
    readonly property bool at_bottom: scroll_y <= Math.min(visible_height - content_height, 0)
    readonly property bool wants_key_focus: viewer_maximized && is_active_pane
    readonly property point window_origin: viewer_pane.mapToItem(null, 0, 0)
    readonly property Item page_view: page_view_slot.item
    readonly property Item page_area: page_view

    // ---- Callbacks: each reaches the window with this pane's index ----
    function activate_pane() {
        if (alive)
            AppState.active_pane = pane_index
    }
    function clear_selection() { if (alive) Bridge.clear_pane_selection(pane_index) }
    function copy_selection(mode) { if (alive) Bridge.copy_selection(pane_index, mode) }
    function search_in_document() {
        if (!alive)
            return
        activate_pane()
        RootState.invoke_search_in_open_pdf()
    }
    function focus_search() { if (alive) RootState.focus_search_field() }
    function show_page(page) { if (alive) Bridge.show_pane_page(pane_index, page) }
    function open_in_viewer() { if (alive) Bridge.open_pane_file_externally(pane_index) }
    function show_in_folder() { if (alive) Bridge.show_pane_file_in_folder(pane_index) }
    function search_for_selection() { if (alive) Bridge.search_for_selection(pane_index) }
    function filter_contents(text) { if (alive) Bridge.filter_pane_contents(pane_index, text) }
    function read_text(x0, y0, x1, y1, area) {
        if (alive)
            Bridge.read_page_text(pane_index, x0, y0, x1, y1, area)
    }
    function select_area(x0, y0, x1, y1) { if (alive) Bridge.select_area(pane_index, x0, y0, x1, y1) }
    function text_at_point(x, y) { return alive ? Bridge.is_point_over_text(pane_index, x, y) : false }
    function zoom(fit, scale) { if (alive) Bridge.zoom_pane(pane_index, fit, scale) }
    function step_result(step) {
        if (!alive)
            return
        activate_pane()
        Bridge.step_result_pdf(step)
    }
    function step_page(delta) { if (alive) Bridge.step_pane_page(pane_index, delta) }
    function toggle_favourite() {
        if (!alive)
            return
        activate_pane()
        Bridge.toggle_pane_favourite(pane_index)
    }
    function toggle_maximized() { if (alive) AppState.results_collapsed = !AppState.results_collapsed }
    function pin_page() {
        if (!alive)
            return
        activate_pane()
        Bridge.pin_pane_page(pane_index)
    }
    function compare_side_by_side() { if (alive) Bridge.show_compare_pane(!AppState.compare_open) }
    // Closing the left side keeps the right side's document: the sides swap first.
    function close_side() {
        if (!alive)
            return
        if (pane_index !== 1)
            Bridge.swap_panes()
        Bridge.show_compare_pane(false)
    }
    function toggle_area_select_mode() {
        if (!alive)
            return
        activate_pane()
        area_select_mode = !area_select_mode
    }

    // ---- Operations ----
    function write_view(field, value) {
        if (alive && view && view[field] !== value)
            view[field] = value
    }

    function clamp_offset(candidate, visible, content) {
        return Math.max(Math.min(visible - content, 0), Math.min(candidate, 0))
    }

    function set_scroll(x, y) {
        if (!page_view)
            return
        page_view.set_offsets(clamp_offset(x, visible_width, content_width),
                              clamp_offset(y, visible_height, content_height))
    }

    function zoom_page_view_at(factor, x, y) {
        if (!alive)
            return
        const w = page_width_px, h = page_height_px
        const fx = (x - scroll_x - (content_width - w) * 0.5) / Math.max(w, 1)
        const fy = (y - scroll_y - (content_height - h) * 0.5) / Math.max(h, 1)
        // A page so large that its fit lies under 10 % zooms out no further than its fit: the
        // 10 % floor would enlarge it.
        const scale = Math.min(Math.max(isNaN(factor) ? 1.0 : factor, Math.max(Math.min(0.1, fit_scale), 0.001)), 4.0)
        write_view("fit", false)
        write_view("scale", scale)
        const w2 = page_width_px, h2 = page_height_px
        set_scroll(x - (content_width - w2) * 0.5 - fx * w2, y - (content_height - h2) * 0.5 - fy * h2)
        zoom(false, scale)
    }

    function zoom_page_view_centred(factor) {
        zoom_page_view_at(factor, visible_width * 0.5, visible_height * 0.5)
    }

    function set_fit_mode_and_notify() {
        if (!alive)
            return
        write_view("fit", true)
        zoom(true, v.scale)
    }

    function scroll_page_view_to_rect(box) {
        const b = box ?? Qt.rect(0, 0, 0, 0)
        const cx = visible_width * 0.5
            - ((content_width - page_width_px) * 0.5 + page_width_px * (b.x + b.width * 0.5))
        const cy = visible_height * 0.5
            - ((content_height - page_height_px) * 0.5 + page_height_px * (b.y + b.height * 0.5))
        set_scroll(cx, cy)
    }

    function step_current_match(step) {
        const count = match_count
        if (count <= 0)
            return
        let r = (current_match + step + 16 * count) % count
        if (r < 0)
            r += count
        current_match = isNaN(r) ? 0 : Math.trunc(r)
        scroll_page_view_to_rect(matches[current_match])
    }

    // The selection rectangle as the window shows it, in window logical pixels.
    function float_viewer_selection() {
        if (!alive || !page_view)
            return
        const origin = page_view.sheet_origin_in_window()
        Bridge.float_selection(pane_index, origin.x + page_width_px * drag_left,
                               origin.y + page_height_px * drag_top,
                               page_width_px * (drag_right - drag_left),
                               page_height_px * (drag_bottom - drag_top))
    }

    function start_page_number_entry() {
        if (!has_document)
            return
        editing_zoom = false
        editing_page_number = true
    }

    function key_element_focus() {
        key_element.forceActiveFocus()
    }

    // A press on the page gives it the keys as well; the ring is for keys that came by keyboard.
    function key_element_focus_by_pointer() {
        keys_by_pointer = true
        key_element.forceActiveFocus()
    }

    function store_pane_view_state() {
        write_view("toc_open", false)
        key_element.forceActiveFocus()
    }

    // The contents list's first offset (0 or negative): the focused row two rows below the top,
    // never scrolled past the end.
    function contents_list_offset(list_height, rows) {
        return Math.max(Math.min(list_height - 30 * rows, 0), -30 * Math.max(contents_focus_row - 2, 0))
    }

    function apply_zoom_command(command) {
        if (!has_document)
            return
        switch (command) {
        case 0: set_fit_mode_and_notify(); break
        case 1: zoom_page_view_centred(1.0); break
        case 2: zoom_page_view_centred(effective_scale * 1.25); break
        case 3: zoom_page_view_centred(effective_scale / 1.25); break
        }
    }

    function select_whole_page() {
        drag_start_x = 0
        drag_start_y = 0
        drag_end_x = 1
        drag_end_y = 1
        area_drag = true
        write_view("is_area_selection", true)
        write_view("has_selection", true)
        read_text(0, 0, 1, 1, true)
    }

    // A new page frame: the current match starts over, entries end, and unless the page is fitted
    // the focus box or the first match is brought into view.
    function frame_arrived() {
        if (!alive)
            return
        current_match = 0
        editing_page_number = false
        editing_zoom = false
        if (v.fit)
            return
        if (v.has_focus_box)
            scroll_page_view_to_rect(v.focus_box)
        else if (match_count > 0)
            scroll_page_view_to_rect(matches[0])
    }

    // ---- Keys (the pane's key element first, then the window's) ----
    function handle_viewer_shortcut_key(event) {
        return viewer_key(event.key, event.modifiers)
    }

    function viewer_key(key, modifiers) {
        const primary = use_meta_shortcuts ? Qt.MetaModifier : Qt.ControlModifier
        const foreign = use_meta_shortcuts ? Qt.ControlModifier : Qt.MetaModifier
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        if ((modifiers & primary) && !(modifiers & foreign) && !(modifiers & Qt.AltModifier))
            return shortcut_key(key, shift)
        if (modifiers & (Qt.AltModifier | Qt.ControlModifier | Qt.MetaModifier))
            return false
        return plain_key(key, shift)
    }

    function shortcut_key(key, shift) {
        switch (key) {
        case Qt.Key_C:
            copy_selection(shift ? (v.table_selection ? "table" : "quote") : "text")
            return true
        case Qt.Key_A:
            if (has_document)
                select_whole_page()
            return true
        case Qt.Key_F: search_in_document(); return true
        case Qt.Key_K:
        case Qt.Key_L: focus_search(); return true
        case Qt.Key_G: start_page_number_entry(); return true
        case Qt.Key_0: set_fit_mode_and_notify(); return true
        case Qt.Key_1: zoom_page_view_centred(1.0); return true
        case Qt.Key_Equal:
        case Qt.Key_Plus: zoom_page_view_centred(effective_scale * 1.25); return true
        case Qt.Key_Minus: zoom_page_view_centred(effective_scale / 1.25); return true
        }
        return false
    }

    function plain_key(key, shift) {
        const page = v.page, count = v.total_pages
        if (key === Qt.Key_Return || key === Qt.Key_Enter) {
            step_result(shift ? -1 : 1)
            return true
        }
        if (key === Qt.Key_F3) {
            if (match_count > 0)
                step_current_match(shift ? -1 : 1)
            return true
        }
        // The page's menu without a pointer: the menu key, or Shift+F10.
        if (key === Qt.Key_Menu || (key === Qt.Key_F10 && shift)) {
            if (has_document && page_view)
                page_view.open_menu_by_key()
            return true
        }
        if (!shift) {
            switch (key) {
            case Qt.Key_Slash: focus_search(); return true
            case Qt.Key_G: start_page_number_entry(); return true
            case Qt.Key_Left:
            case Qt.Key_PageUp:
                if (has_document && page >= 2)
                    step_page(-1)
                return true
            case Qt.Key_Right:
            case Qt.Key_PageDown:
                if (has_document && page < count)
                    step_page(1)
                return true
            case Qt.Key_Home:
                if (has_document && page >= 2) {
                    show_page(1)
                    return true
                }
                break
            case Qt.Key_End:
                if (has_document && page < count) {
                    show_page(count)
                    return true
                }
                break
            case Qt.Key_Up:
                if (has_results) {
                    step_result(-1)
                    return true
                }
                break
            case Qt.Key_Down:
                if (has_results) {
                    step_result(1)
                    return true
                }
                break
            }
        }
        if (key === Qt.Key_N && match_count > 0) {
            step_current_match(shift ? -1 : 1)
            return true
        }
        if (key === Qt.Key_F) {
            toggle_maximized()
            return true
        }
        if (key === Qt.Key_P) {
            pin_page()
            return true
        }
        if (key === Qt.Key_Escape) {
            if (editing_page_number || editing_zoom) {
                editing_page_number = false
                editing_zoom = false
                return true
            }
            if (v.has_selection) {
                clear_selection()
                return true
            }
            if (viewer_maximized) {
                toggle_maximized()
                return true
            }
        }
        return false
    }

    // ---- Change trackers: a request counter acts when it changes to 1 or more ----
    onMatch_step_serialChanged: if (match_step_serial >= 1) step_current_match(match_step)
    onPage_entry_serialChanged: if (page_entry_serial >= 1) start_page_number_entry()
    onZoom_serialChanged: if (zoom_serial >= 1) apply_zoom_command(zoom_command)
    onWants_key_focusChanged: if (wants_key_focus && alive) key_element.forceActiveFocus()
    // A new list of matches restarts the sparkle and the current match.
    onMatchesChanged: {
        current_match = 0
        sparkle_progress = 0
    }
    onPointer_over_pageChanged: if (alive) RootState.pointer_over_page = pointer_over_page
    onHas_documentChanged: if (has_document) page_view_made = true

    // The controller writes a new frame field by field; the reveal waits until the whole record
    // (page size, matches) is in.
    Connections {
        target: viewer_pane.alive ? viewer_pane.view : null
        ignoreUnknownSignals: true
        function onFocus_serial_changed() { Qt.callLater(viewer_pane.frame_arrived) }
        function onFocus_serialChanged() { Qt.callLater(viewer_pane.frame_arrived) }
    }

    // The page area shrank or grew: offsets stay inside the new range.
    onContent_widthChanged: set_scroll(scroll_x, scroll_y)
    onContent_heightChanged: set_scroll(scroll_x, scroll_y)
    onVisible_widthChanged: set_scroll(scroll_x, scroll_y)
    onVisible_heightChanged: set_scroll(scroll_x, scroll_y)

    Component.onCompleted: if (wants_key_focus) key_element.forceActiveFocus()
    Component.onDestruction: alive = false

    Timer {
        id: sparkle_timer

        objectName: "sparkle_timer"
        interval: 16
        repeat: true
        running: viewer_pane.sparkle_running && viewer_pane.alive
        onTriggered: viewer_pane.sparkle_progress = Math.min(viewer_pane.sparkle_progress + 0.018, 1)
    }

    // ---- Children, in drawing order ----
    // A press anywhere on the pane (an empty side, the margins) makes it the active pane.
    MouseArea {
        objectName: "pane_press"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: mouse => {
            viewer_pane.activate_pane()
            mouse.accepted = false
        }
    }

    Item {
        id: key_element

        objectName: "key_element"
        x: viewer_pane.width / 2
        y: viewer_pane.height / 2
        width: 0
        height: 0
        // Focused on purpose only (a press on the page, the maximized active pane, a contents
        // entry chosen): a pane that appears never takes the keys from the search field.
        // Tab reaches the page too: its keys act there (pages, matches, Ctrl+A, the copies, the
        // menu key), and the ring round the page says so.
        activeFocusOnTab: viewer_pane.has_document
        onActiveFocusChanged: if (!activeFocus) viewer_pane.keys_by_pointer = false
        Keys.onPressed: event => {
            event.accepted = viewer_pane.handle_viewer_shortcut_key(event)
        }
    }

    Loader {
        objectName: "empty_state_slot"
        active: !viewer_pane.has_document
        sourceComponent: Component {
            PaneEmptyState {
                pane_width: viewer_pane.pane_width
                pane_height: viewer_pane.pane_height
                is_compare_side: viewer_pane.is_compare_side
            }
        }
    }

    // A start with nothing open draws its first frame without the page view: it is made when
    // the pane first shows a page or once the window has loaded the viewer's parts after that
    // frame, whichever comes first, and then stays.
    Loader {
        id: page_view_slot

        objectName: "page_view_slot"
        active: viewer_pane.has_document || viewer_pane.page_view_made || RootState.viewer_parts_loaded
        Component.onCompleted: setSource("PageView.qml", {
            objectName: "page_view",
            pane: viewer_pane,
            x: Qt.binding(() => page_focus_ring.x),
            y: Qt.binding(() => page_focus_ring.y),
            width: Qt.binding(() => page_focus_ring.width),
            height: Qt.binding(() => page_focus_ring.height),
            visible: Qt.binding(() => viewer_pane.has_document)
        })
    }

    // The page area: the page view, made later, takes its place and size from it.
    Rectangle {
        id: page_focus_ring

        objectName: "page_focus_ring"
        x: viewer_pane.inset
        y: 66
        width: Math.max(viewer_pane.visible_width, 0)
        height: Math.max(viewer_pane.visible_height, 0)
        visible: key_element.activeFocus && !viewer_pane.keys_by_pointer && viewer_pane.has_document
        color: "transparent"
        border.width: 2
        border.color: Theme.accent
        radius: 4
    }

    Loader {
        objectName: "action_bar_slot"
        active: viewer_pane.v.source_path !== ""
        Component.onCompleted: setSource("ViewerActionBar.qml", { pane: viewer_pane })
    }

    // The toolbar, selection bar, match stepper and contents panel are their own components;
    // each gets the pane when it declares a `pane` property.
    function hand_over(item) {
        if (item && ("pane" in item))
            item.pane = viewer_pane
    }

    Loader {
        objectName: "toolbar_slot"
        active: viewer_pane.has_document
        width: viewer_pane.width
        height: viewer_pane.height
        source: "ViewerToolbar.qml"
        onLoaded: viewer_pane.hand_over(item)
    }

    Loader {
        objectName: "selection_bar_slot"
        active: viewer_pane.v.has_selection && viewer_pane.drag_mode === 0 && viewer_pane.has_document
        width: viewer_pane.width
        height: viewer_pane.height
        source: "SelectionActionBar.qml"
        onLoaded: viewer_pane.hand_over(item)
    }

    Loader {
        objectName: "match_stepper_slot"
        active: viewer_pane.has_document && viewer_pane.has_results
        width: viewer_pane.width
        height: viewer_pane.height
        source: "MatchStepper.qml"
        onLoaded: viewer_pane.hand_over(item)
    }

    Loader {
        objectName: "contents_panel_slot"
        active: viewer_pane.v.toc_open && viewer_pane.v.toc_available
        width: viewer_pane.width
        height: viewer_pane.height
        source: "ContentsPanel.qml"
        onActiveChanged: if (active) viewer_pane.contents_focus_row = Math.max(viewer_pane.v.toc_row, 0)
        onLoaded: viewer_pane.hand_over(item)
    }
}
