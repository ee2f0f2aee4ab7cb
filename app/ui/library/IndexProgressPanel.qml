// No `pragma ComponentBehavior: Bound` here: the main view loads this file through a Loader.
import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import VornPdf
import VornPdf.Controller

// The "Index at work" card: it sits on the dock at the bottom of the results column while the index
// has work, fades in and rises while the details are open, and shows the pipeline stage by stage
// beside a gauge whose marker moves down as the work advances. It fills the results column it is
// loaded into and places its card itself.
Item {
    id: root

    // Index status, as the window derives it.
    readonly property bool finding_pdfs: DockStatus.scan_or_upgrade_running
    readonly property bool reading_text: AppState.pdf_reading_running
    readonly property bool ocr_paused_with_work: DockStatus.ocr_paused
    readonly property bool ocr_running: DockStatus.ocr_running
    readonly property bool index_idle: DockStatus.text_stages_done
    readonly property bool details_open: DockStatus.progress_details_open
    readonly property bool on_screen: AppState.window_shown && RootState.window_visible && details_open

    // The card's bottom edge stays on the dock; closed, the card waits 16 px lower.
    readonly property real panel_y_target: root.height - Theme.rowDock - card.height + (details_open ? 0 : 16)
    readonly property alias panel_card: card

    // Percent of the stage at work. The fraction is a single-precision value where it is made, so
    // it is rounded down from its float form: 0.29 reads 28 %.
    function stage_percent_text(fraction) {
        return Math.floor(Math.fround(fraction) * 100) + "%"
    }

    function mix(a, b, f) {
        return Qt.rgba(f * a.r + (1 - f) * b.r, f * a.g + (1 - f) * b.g, f * a.b + (1 - f) * b.b, 1)
    }

    NinePatchShadow {
        target: card
        kind: "indexpanel"
    }

    Rectangle {
        id: card

        objectName: "index_panel_card"
        width: RootState.results_column_width
        height: content.implicitHeight
        y: root.panel_y_target
        color: Theme.card
        opacity: root.details_open ? 1 : 0
        visible: opacity > 0.01

        Behavior on y {
            NumberAnimation {
                duration: 340
                easing.type: Easing.BezierSpline
                easing.bezierCurve: [0.2, 0.8, 0.2, 1, 1, 1]
            }
        }
        Behavior on opacity {
            NumberAnimation { duration: 240 }
        }

        // Presses on the card end here; the results beneath never see them.
        MouseArea {
            anchors.fill: parent
        }

        Rectangle {
            width: card.width
            height: 1
            color: Theme.divider
        }

        ColumnLayout {
            id: content

            width: card.width
            spacing: 8

            RowLayout {
                id: header

                Layout.fillWidth: true
                Layout.topMargin: 14
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                spacing: 12

                Text {
                    objectName: "index_panel_title"
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    text: "Index at work"
                    textFormat: Text.PlainText
                    font.family: Theme.fontHeading
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Theme.ink
                    elide: Text.ElideRight
                    verticalAlignment: Text.AlignVCenter
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Index at work"
                }

                Loader {
                    objectName: "stage_percentage_slot"
                    Layout.alignment: Qt.AlignVCenter
                    // No figure while the panel is open only for the missing meaning model:
                    // nothing is at work then.
                    active: !AppState.folder_scan_running && !AppState.index_upgrade_running
                        && !root.ocr_paused_with_work
                        && (DockStatus.index_busy || !DockStatus.meaning_unavailable)
                    visible: active
                    sourceComponent: Text {
                        objectName: "stage_percentage"
                        text: root.stage_percent_text(DockStatus.index_progress_value)
                        textFormat: Text.PlainText
                        font.family: Theme.fontDisplay
                        font.pixelSize: 22
                        font.weight: Font.Bold
                        color: Theme.amber
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                Loader {
                    objectName: "ocr_button_slot"
                    Layout.alignment: Qt.AlignVCenter
                    active: AppState.ocr_waiting_pages > 0
                    visible: active
                    sourceComponent: PushButton {
                        objectName: "ocr_button"
                        height: 30
                        implicitHeight: 30
                        text: AppState.ocr_enabled_mirror ? "Pause OCR" : "Turn on OCR"
                        kind: AppState.ocr_enabled_mirror ? "plain" : "accent"
                        // Turning OCR on asks for consent first; pausing never asks.
                        onClicked: RootState.invoke_set_ocr_enabled(!AppState.ocr_enabled_mirror)
                    }
                }
            }

            RowLayout {
                id: body

                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.bottomMargin: 10
                spacing: 14

                // The gauge: three stage segments and the marker that moves down them. It spans
                // the three text stages only, so the meaning row below them never moves the
                // segments or the marker off their rows.
                Item {
                    id: gauge

                    objectName: "stage_gauge"
                    Layout.preferredWidth: 26
                    Layout.preferredHeight: stage_scanned.y + stage_scanned.height
                    Layout.alignment: Qt.AlignTop

                    readonly property real marker_fraction: root.finding_pdfs ? 0.16
                        : root.reading_text ? 0.5 : 0.83
                    property real marker_y: marker_fraction * gauge.height - 6
                    Behavior on marker_y {
                        NumberAnimation {
                            duration: 600
                            easing.type: Easing.BezierSpline
                            easing.bezierCurve: [0.45, 0.05, 0.2, 1, 1, 1]
                        }
                    }

                    // Rounded clip of the three segments: a rounded mask is not available on
                    // the software renderer, so the top and bottom segments carry the corners.
                    Column {
                        anchors.fill: parent

                        Rectangle {
                            objectName: "gauge_segment_find"
                            width: gauge.width
                            height: gauge.height / 3
                            radius: 8
                            color: root.mix(Theme.accent, Theme.hoverFill, 0.18)
                            Rectangle {
                                y: parent.height / 2
                                width: parent.width
                                height: parent.height - y
                                color: parent.color
                            }
                        }
                        Rectangle {
                            objectName: "gauge_segment_read"
                            width: gauge.width
                            height: gauge.height / 3
                            color: root.mix(Theme.amber, Theme.hoverFill, 0.14)
                        }
                        Rectangle {
                            objectName: "gauge_segment_scanned"
                            width: gauge.width
                            height: gauge.height / 3
                            radius: 8
                            color: Theme.inverseInk
                            Rectangle {
                                width: parent.width
                                height: parent.height / 2
                                color: parent.color
                            }
                        }
                    }

                    // The marker's glow: amber light fading out around it.
                    ClipSafeShape {
                        x: 7 - 12
                        y: gauge.marker_y - 12
                        width: 36
                        height: 36
                        visible: !root.ocr_paused_with_work
                        ShapePath {
                            strokeWidth: -1
                            fillGradient: RadialGradient {
                                centerX: 18
                                centerY: 18
                                centerRadius: 18
                                focalX: 18
                                focalY: 18
                                GradientStop { position: 0; color: "#99f4c152" }
                                GradientStop { position: 0.33; color: "#66f4c152" }
                                GradientStop { position: 1; color: "#00f4c152" }
                            }
                            PathAngleArc { centerX: 18; centerY: 18; radiusX: 18; radiusY: 18; startAngle: 0; sweepAngle: 360 }
                        }
                    }

                    Rectangle {
                        objectName: "gauge_marker"
                        x: 7
                        y: gauge.marker_y
                        width: 12
                        height: 12
                        radius: 6
                        color: root.ocr_paused_with_work ? Theme.placeholder : Theme.amber
                    }
                }

                ColumnLayout {
                    id: stages

                    objectName: "stage_list"
                    Layout.fillWidth: true
                    spacing: 0

                    IndexStageRow {
                        objectName: "stage_find"
                        Layout.fillWidth: true
                        title: "Find PDFs"
                        count_text: (AppState.scan_pdfs_found > 0 ? AppState.scan_pdfs_found : AppState.indexed_file_count) + " found"
                        detail: AppState.scan_folders_searched > 0
                            ? DockStatus.folders_searched_text(AppState.scan_folders_searched)
                            : "Watching your folders"
                        complete: !root.finding_pdfs
                        indeterminate: AppState.folder_scan_running
                        muted: AppState.index_upgrade_running
                        on_screen: root.on_screen
                    }

                    IndexStageRow {
                        objectName: "stage_read"
                        Layout.fillWidth: true
                        title: "Read text"
                        count_text: root.finding_pdfs ? "Next"
                            : root.reading_text ? AppState.pdf_reading_done + " of " + AppState.pdf_reading_total
                            : AppState.text_file_count + " with text"
                        detail: root.finding_pdfs ? "Text becomes searchable right away"
                            : root.reading_text ? AppState.index_activity_text
                            : AppState.scanned_file_count + " PDFs have scanned pages"
                        progress: DockStatus.pdf_reading_fraction
                        complete: !root.finding_pdfs && !root.reading_text
                        muted: root.finding_pdfs
                        on_screen: root.on_screen
                    }

                    IndexStageRow {
                        id: stage_scanned

                        objectName: "stage_scanned"
                        Layout.fillWidth: true
                        title: "Read scanned pages"
                        count_text: root.index_idle ? "Done"
                            : root.ocr_running ? AppState.ocr_done_pages + " of " + AppState.scanned_page_total + " pages"
                            : root.ocr_paused_with_work ? "Paused"
                            : AppState.ocr_waiting_pages > 0 ? AppState.ocr_waiting_pages + " pages queued"
                            : "Last"
                        detail: root.ocr_running && AppState.index_activity_text !== ""
                            ? AppState.index_activity_text + ", page " + AppState.index_activity_count
                            : root.ocr_paused_with_work ? AppState.ocr_waiting_pages + " pages are waiting for OCR"
                            : root.index_idle && AppState.ocr_done_pages > 0 ? AppState.ocr_done_pages + " scanned pages already read"
                            : "Pages without a text layer are read last"
                        progress: root.ocr_running || root.ocr_paused_with_work || AppState.ocr_waiting_pages > 0
                            ? DockStatus.ocr_fraction : 0
                        complete: root.index_idle
                        muted: !root.index_idle && (root.finding_pdfs || root.reading_text)
                        on_screen: root.on_screen
                    }

                    Loader {
                        objectName: "stage_meaning_slot"
                        Layout.fillWidth: true
                        active: AppState.semantic_enabled_mirror
                        visible: active
                        sourceComponent: IndexStageRow {
                            objectName: "stage_meaning"

                            // The download failed and no model is there to read pages with: no
                            // work is waiting, the model is missing until the user retries.
                            readonly property bool unavailable: AppState.model_download_failed
                                && !AppState.model_download_running && !AppState.meaning_model_ready

                            title: "Read for meaning"
                            count_text: AppState.model_download_running ? "Downloading model"
                                : unavailable ? "Not available"
                                : DockStatus.embedding_complete ? "Done"
                                : AppState.embedding_incomplete || AppState.indexed_page_count > 0
                                    ? AppState.embedded_page_count + " of " + AppState.indexed_page_count + " pages"
                                : "Next"
                            detail: AppState.model_download_running || unavailable ? AppState.model_status_text
                                : "Pages are read for meaning after their text"
                            progress: AppState.model_download_running ? AppState.model_download_fraction
                                : unavailable ? 0 : DockStatus.embedding_fraction
                            complete: !unavailable && DockStatus.embedding_complete
                            muted: !unavailable && !DockStatus.embedding_complete
                                && (root.finding_pdfs || root.reading_text || root.ocr_running)
                            action_text: unavailable ? "Retry download" : ""
                            onAction_clicked: Bridge.retry_model_download()
                            on_screen: root.on_screen
                        }
                    }
                }
            }
        }
    }
}
