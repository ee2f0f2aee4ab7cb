// No `pragma ComponentBehavior: Bound` here: Qt 6.4's Loader refuses to build bound components
// declared in this file.
import QtQuick
import QtQuick.Shapes
import VornPdf
import VornPdf.Controller

// The viewer stage: a dark radial backdrop (dark in both themes, pages always lie on a dark
// stage), the main pane and, while comparing, a one-pixel divider and the compared pane beside
// it at equal width; over both the pins panel while pages are pinned or comparing.
Item {
    id: stage

    readonly property bool compare: AppState.compare_open
    readonly property bool pins_shown: stage.row_count(AppState.pin_rows) > 0 || stage.compare
    readonly property real pane_top: stage.pins_shown ? 36 : 0
    readonly property real half: (stage.width - 1) / 2

    function row_count(model) {
        if (!model)
            return 0
        if (model.count !== undefined)
            return model.count
        return model.rowCount ? model.rowCount() : 0
    }

    clip: true

    Shape {
        anchors.fill: parent
        ShapePath {
            strokeWidth: -1
            fillGradient: RadialGradient {
                centerX: stage.width / 2
                centerY: stage.height / 2
                focalX: centerX
                focalY: centerY
                centerRadius: Math.sqrt(stage.width * stage.width + stage.height * stage.height) / 2
                GradientStop { position: 0; color: Theme.stageInner }
                GradientStop { position: 0.75; color: Theme.stageOuter }
            }
            startX: 0
            startY: 0
            PathLine { x: stage.width; y: 0 }
            PathLine { x: stage.width; y: stage.height }
            PathLine { x: 0; y: stage.height }
            PathLine { x: 0; y: 0 }
        }
    }

    ViewerPane {
        id: main_pane

        objectName: "main_pane"
        x: 0
        y: stage.pane_top
        width: stage.compare ? stage.half : stage.width
        height: stage.height - stage.pane_top
        pane_index: 0
        view: AppState.pane_view_main
        is_active_pane: !stage.compare || AppState.active_pane === 0
        is_compare_side: stage.compare
        has_results: AppState.has_results
        viewer_maximized: RootState.results_column_hidden
        use_meta_shortcuts: AppState.use_command_key
        shortcut_modifier: AppState.modifier_key_label
        match_step: RootState.hit_step
        match_step_serial: RootState.hit_step_request_main
        page_entry_serial: RootState.reveal_request_main
        zoom_command: RootState.pane_command
        zoom_serial: RootState.pane_command_request_main
        onArea_select_modeChanged: RootState.area_select_active = area_select_mode

        Binding on area_select_mode {
            value: RootState.area_select_active
            restoreMode: Binding.RestoreNone
        }
    }

    Rectangle {
        objectName: "compare_divider"
        visible: stage.compare
        x: stage.half
        y: stage.pane_top
        width: 1
        height: stage.height - stage.pane_top
        color: Theme.divider
    }

    Loader {
        objectName: "compare_pane_slot"
        active: stage.compare
        x: stage.half + 1
        y: stage.pane_top
        width: stage.width - (stage.half + 1)
        height: stage.height - stage.pane_top
        sourceComponent: Component {
            ViewerPane {
                objectName: "compare_pane"
                pane_index: 1
                view: AppState.pane_view_compare
                is_active_pane: AppState.active_pane === 1
                is_compare_side: true
                has_results: AppState.has_results
                viewer_maximized: RootState.results_column_hidden
                use_meta_shortcuts: AppState.use_command_key
                shortcut_modifier: AppState.modifier_key_label
                match_step: RootState.hit_step
                match_step_serial: RootState.hit_step_request_compare
                page_entry_serial: RootState.reveal_request_compare
                zoom_command: RootState.pane_command
                zoom_serial: RootState.pane_command_request_compare
                onArea_select_modeChanged: RootState.area_select_active = area_select_mode

                Binding on area_select_mode {
                    value: RootState.area_select_active
                    restoreMode: Binding.RestoreNone
                }
            }
        }
    }

    Loader {
        objectName: "pins_panel_slot"
        active: stage.pins_shown
        width: stage.width
        height: stage.height
        source: "../library/PinsPanel.qml"
    }
}
