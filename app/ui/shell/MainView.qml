// No `pragma ComponentBehavior: Bound` here: Qt 6.4's Loader refuses to build bound inline
// components ("Cannot instantiate bound component outside its creation context").
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The frame every screen sits in: the results column (top bar, search block, tabs, results, dock),
// the viewer stage beside it, and the overlays above both. Each conditional child is a Loader
// that exists only while its condition holds; the order of the siblings is the drawing order.
// A child the first frame of a start does not show is named by file (with its bindings given to
// setSource), so that its types load when it first shows, not with the window.
FocusScope {
    id: view

    focus: true
    Keys.onPressed: event => KeyRouting.handle_main_window_key(event)

    readonly property real column_width: RootState.results_column_width
    readonly property bool search_tab: AppState.current_tab === 0
    readonly property bool chips_present: view.model_count(AppState.query_chips) > 0
    readonly property bool results_listed: view.search_tab && AppState.has_results
    // The height the fixed rows leave to the refine panel and the results together. The panel
    // takes no more of it than leaves the results one whole file row (8 + 54 + 16), and never
    // their last 50, so the dock and the search bar stay whole at every window height.
    readonly property real rows_left: view.height - 58 - 2 - 52 - 48 - (view.chips_present ? 30 : 0) - 40
        - (view.results_listed ? 34 : 0) - 70
    readonly property real refine_max_height: Math.min(view.rows_left - 8 - 50,
        Math.max(170, view.rows_left - 8 - 78))
    // A modal overlay keeps the keyboard and the pointer to itself: everything drawn under it is
    // disabled, so Tab never reaches a control behind it and Space never acts on one.
    readonly property bool below_modal: RootState.modal_overlay_open
    readonly property bool dialog_open: AppState.delete_index_dialog_visible || AppState.skipped_dialog_visible
        || RootState.ocr_prompt_visible || AppState.notice_visible || AppState.copy_chooser_visible

    // The card of the overlay drawn on top, or null while none is open.
    readonly property Item top_card: {
        const slots = [copy_chooser_slot, notice_slot, ocr_slot, skipped_slot, delete_slot, settings_slot,
            onboarding_slot]
        for (const slot of slots) {
            if (slot.item && slot.item.card)
                return slot.item.card
        }
        return null
    }
    // The open index progress details, at the place the card glides to.
    readonly property rect details_rect: {
        const panel = details_slot.item
        if (!panel || !panel.details_open)
            return Qt.rect(0, 0, 0, 0)
        return Qt.rect(0, panel.panel_y_target, panel.panel_card.width, panel.panel_card.height)
    }

    // The page bars at the foot of the viewer panes (previous, page, next, zoom), while a page is
    // shown: the band across the stage they stand in.
    readonly property rect page_bars_rect: {
        const stage = stage_slot.item
        const shown = (AppState.pane_view_main && AppState.pane_view_main.has_image)
            || (AppState.compare_open && AppState.pane_view_compare && AppState.pane_view_compare.has_image)
        if (!stage || !shown)
            return Qt.rect(0, 0, 0, 0)
        return Qt.rect(stage_slot.x, view.height - 60, stage_slot.width, 42)
    }

    // An overlay's card in the view's coordinates. Reading the card's place and its holder's makes
    // the binding that calls this follow the card while it moves (its entrance rises 10 px).
    function card_rect(card) {
        const holder = card.parent
        void (card.x + card.y + (holder ? holder.x + holder.y : 0))
        const at = card.mapToItem(view, 0, 0)
        return Qt.rect(at.x, at.y, card.width, card.height)
    }

    function model_count(model) {
        if (!model)
            return 0
        if (model.count !== undefined)
            return model.count
        if (model.length !== undefined)
            return model.length
        return model.rowCount ? model.rowCount() : 0
    }

    // ---- Results column ----
    Item {
        id: results_column

        objectName: "results_column"
        enabled: !view.below_modal
        width: view.column_width
        height: view.height
        // Nothing of the hidden column paints beside the full-width viewer.
        clip: RootState.results_column_hidden

        Rectangle {
            anchors.fill: parent
            color: Theme.card
        }

        ColumnLayout {
            id: column

            width: Math.max(view.column_width, 0)
            height: view.height
            spacing: 0

            TopBar {
                Layout.fillWidth: true
                Layout.preferredHeight: 58
                Layout.minimumHeight: 58
            }

            // Search block: search row, options row, query chips, refine panel.
            ColumnLayout {
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 0

                // The field holds the focus of the window's scope: typing goes there when the
                // window opens.
                SearchField {
                    objectName: "search_field"
                    focus: true
                    Layout.leftMargin: 16
                    Layout.preferredWidth: RootState.search_row_width
                    Layout.preferredHeight: 52
                    Layout.minimumHeight: 52
                }

                RowLayout {
                    objectName: "options_row"
                    Layout.fillWidth: false
                    Layout.leftMargin: 16
                    Layout.preferredWidth: RootState.search_row_width
                    Layout.minimumHeight: 48
                    Layout.maximumHeight: 48
                    spacing: 6

                    // In the narrowest column the chips give up width (their labels elide) so
                    // the refine button keeps its place inside the row.
                    OptionChip {
                        label: "File names"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        Layout.maximumWidth: implicitWidth
                        checked: AppState.match_filename_mirror
                        onToggled: on => SearchRequests.set_match_filename(on)
                    }
                    OptionChip {
                        label: "Match case"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        Layout.maximumWidth: implicitWidth
                        checked: AppState.case_sensitive_mirror
                        onToggled: on => SearchRequests.set_case_sensitive(on)
                    }
                    OptionChip {
                        label: "Exact"
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        Layout.maximumWidth: implicitWidth
                        checked: AppState.exact_words_mirror
                        onToggled: on => SearchRequests.set_exact_words(on)
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    TooltipIconButton {
                        objectName: "refine_button"
                        size: 30
                        overlay: false
                        glyph: 16
                        glyphSize: 16
                        tooltip: "Refine and filter"
                        toggled: SearchRequests.refine_highlighted
                        toggledColor: Theme.accent
                        Accessible.name: "Refine and filter"
                        Accessible.checkable: SearchRequests.refine_highlighted
                        Accessible.checked: SearchRequests.refine_highlighted
                        onClicked: SearchRequests.toggle_refine_panel()
                    }
                }

                Loader {
                    objectName: "query_chip_row_slot"
                    active: view.chips_present
                    visible: active
                    Layout.leftMargin: 16
                    Layout.preferredWidth: RootState.search_row_width
                    Layout.preferredHeight: 30
                    Layout.minimumHeight: 30
                    Component.onCompleted: setSource("../search/QueryChipRow.qml", {
                        clip: true,
                        model: Qt.binding(() => AppState.query_chips)
                    })
                }

                Loader {
                    id: refine_slot

                    objectName: "refine_panel_slot"
                    active: SearchRequests.refine_panel_open
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight + 8 : 0
                    Layout.minimumHeight: item ? item.implicitHeight + 8 : 0
                    Layout.maximumHeight: item ? item.implicitHeight + 8 : 0
                    Component.onCompleted: setSource("../search/RefinePanel.qml", {
                        max_height: Qt.binding(() => view.refine_max_height)
                    })
                }
            }

            MainTabs {
                Layout.fillWidth: true
                Layout.preferredHeight: 40
                Layout.minimumHeight: 40
            }

            Loader {
                objectName: "results_header_slot"
                active: view.results_listed
                visible: active
                Layout.fillWidth: true
                Layout.preferredHeight: 34
                Layout.minimumHeight: 34
                source: "../results/ResultsHeader.qml"
            }

            Loader {
                objectName: "results_list_slot"
                active: view.search_tab && AppState.has_results
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 50
                Component.onCompleted: setSource("../results/ResultsList.qml", {
                    model: Qt.binding(() => AppState.result_rows)
                })
            }

            Loader {
                objectName: "results_pane_slot"
                active: view.search_tab && !AppState.has_results
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.minimumHeight: 50
                sourceComponent: ResultsPane {}
            }

            Loader {
                objectName: "library_pane_slot"
                active: !view.search_tab
                visible: active
                Layout.fillWidth: true
                Layout.fillHeight: true
                Component.onCompleted: setSource("../library/LibraryPane.qml", {
                    history_mode: Qt.binding(() => AppState.current_tab === 1),
                    rows: Qt.binding(() => AppState.current_tab === 1 ? AppState.history_rows : AppState.favourite_rows),
                    empty_title: Qt.binding(() => AppState.current_tab === 1 ? "Nothing opened yet" : "No favourites yet"),
                    empty_text: Qt.binding(() => AppState.current_tab === 1
                        ? "The last 100 PDFs you open show up here, newest first."
                        : "Star a PDF in the viewer or in History to keep it here.")
                })
            }

            DockRow {
                id: dock_row

                Layout.fillWidth: true
                Layout.preferredHeight: 70
                Layout.minimumHeight: 70
            }
        }

        Loader {
            id: details_slot

            objectName: "index_progress_panel_slot"
            active: DockStatus.index_details_available
            anchors.fill: parent
            source: "../library/IndexProgressPanel.qml"
        }
    }

    // ---- Viewer stage, with the column line and the splitter over its left edge ----
    Loader {
        objectName: "stage_divider_slot"
        active: AppState.preview_visible_mirror && !RootState.results_column_hidden
        anchors.fill: parent
        sourceComponent: StageDivider {}
    }

    Loader {
        id: stage_slot

        objectName: "viewer_stage_slot"
        active: AppState.preview_visible_mirror
        enabled: !view.below_modal
        x: RootState.results_column_hidden ? 0 : RootState.results_column_target_width + 1
        width: view.width - x
        height: view.height
        sourceComponent: ViewerStage {}
    }

    Loader {
        objectName: "splitter_slot"
        active: AppState.preview_visible_mirror && !RootState.results_column_hidden
        enabled: !view.below_modal
        anchors.fill: parent
        sourceComponent: SplitterHandle {}
    }

    // ---- Overlays, each later one drawn over the earlier ones ----
    Loader {
        objectName: "drop_overlay_slot"
        active: AppState.drop_overlay_visible
        anchors.fill: parent
        source: "DropOverlay.qml"
    }

    Loader {
        id: onboarding_slot

        objectName: "onboarding_slot"
        active: AppState.onboarding_visible
        enabled: !AppState.settings_open && !view.dialog_open
        anchors.fill: parent
        source: "../dialogs/OnboardingPanel.qml"
        onLoaded: item.appeared = true
    }

    ModalSlot {
        id: settings_slot

        objectName: "settings_slot"
        active: AppState.settings_open
        enabled: !view.dialog_open
        source: "../settings/SettingsPanel.qml"
    }

    ModalSlot {
        id: delete_slot

        objectName: "delete_index_dialog_slot"
        active: AppState.delete_index_dialog_visible
        enabled: !AppState.skipped_dialog_visible && !RootState.ocr_prompt_visible && !AppState.notice_visible
            && !AppState.copy_chooser_visible
        source: "../dialogs/DeleteIndexDialog.qml"
    }

    ModalSlot {
        id: skipped_slot

        objectName: "skipped_dialog_slot"
        active: AppState.skipped_dialog_visible
        enabled: !RootState.ocr_prompt_visible && !AppState.notice_visible && !AppState.copy_chooser_visible
        source: "../dialogs/SkippedPdfsDialog.qml"
    }

    ModalSlot {
        id: ocr_slot

        objectName: "ocr_dialog_slot"
        active: RootState.ocr_prompt_visible
        enabled: !AppState.notice_visible && !AppState.copy_chooser_visible
        source: "../dialogs/OcrConsentDialog.qml"
    }

    ModalSlot {
        id: notice_slot

        objectName: "notice_dialog_slot"
        active: AppState.notice_visible
        enabled: !AppState.copy_chooser_visible
        source: "../dialogs/NoticeDialog.qml"
    }

    ModalSlot {
        id: copy_chooser_slot

        objectName: "copy_chooser_slot"
        active: AppState.copy_chooser_visible
        source: "../dialogs/CopyChooserDialog.qml"
    }

    // Over every panel and dialog: a toast raised behind one would never be seen. It keeps off
    // what the user may press next: the card of the topmost overlay, or without one the dock's
    // items, the open index progress details and the viewer's page bars.
    Loader {
        objectName: "toast_slot"
        active: AppState.toast_text !== ""
        anchors.fill: parent
        Component.onCompleted: setSource("ToastBubble.qml", {
            avoid_left: Qt.binding(() => view.top_card ? 0 : dock_row.items_left),
            avoid_right: Qt.binding(() => view.top_card ? 0 : view.column_width),
            keep_clear: Qt.binding(() => view.top_card ? [view.card_rect(view.top_card)]
                : [view.details_rect, view.page_bars_rect])
        })
    }
}
