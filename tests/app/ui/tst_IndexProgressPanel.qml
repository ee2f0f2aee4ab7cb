pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The "Index at work" card: what each stage row says for a table of index states, the header's
// percentage and OCR button, the meaning row, the gauge marker and the card's place.
TestCase {
    id: test

    name: "IndexProgressPanel"
    width: 600
    height: 700
    when: windowShown
    visible: true

    Component {
        id: panel_component

        IndexProgressPanel {
            width: test.width
            height: test.height
        }
    }

    property IndexProgressPanel panel: null

    readonly property var status_defaults: ({
        folder_scan_running: false, index_upgrade_running: false, pdf_reading_running: false,
        pdf_reading_done: 0, pdf_reading_total: 0, scan_pdfs_found: 0, scan_folders_searched: 0,
        indexed_file_count: 0, text_file_count: 0, scanned_file_count: 0, ocr_waiting_pages: 0,
        ocr_done_pages: 0, scanned_page_total: 0, ocr_enabled_mirror: true, index_activity_text: "",
        index_activity_count: 0, semantic_enabled_mirror: false, model_download_running: false,
        model_download_fraction: 0, model_status_text: "", embedding_incomplete: false, model_download_failed: false,
        meaning_model_ready: false, indexed_page_count: 0, embedded_page_count: 0, ocr_notice_dismissed_mirror: false,
        window_shown: true
    })

    function set_status(fields) {
        for (const key in status_defaults)
            AppState[key] = fields[key] !== undefined ? fields[key] : status_defaults[key]
    }

    function init() {
        set_status({})
        Bridge.reset()
        Theme.dark = true
        AppState.preview_visible_mirror = false
        RootState.window_width = test.width
        DockStatus.progress_details_open = true
        RootState.ocr_prompt_visible = false
        panel = createTemporaryObject(panel_component, test)
        verify(panel !== null)
    }

    function cleanup() {
        set_status({})
        DockStatus.progress_details_open = false
        RootState.ocr_prompt_visible = false
    }

    function stage(name) {
        if (name === "stage_meaning") {
            const slot = findChild(panel, "stage_meaning_slot")
            return slot.active ? slot.item : null
        }
        return findChild(panel, name)
    }

    function percentage() {
        const slot = findChild(panel, "stage_percentage_slot")
        return slot.active ? slot.item.text : null
    }

    function ocr_button() {
        const slot = findChild(panel, "ocr_button_slot")
        return slot.active ? slot.item : null
    }

    // Each case: the status, then per row [count, detail, progress, complete, muted, indeterminate].
    function test_stage_rows_data() {
        return [
            { tag: "before the first walk", status: { indexed_file_count: 250, text_file_count: 240, scanned_file_count: 10 },
              find: ["250 found", "Watching your folders", 0, true, false, false],
              read: ["240 with text", "10 PDFs have scanned pages", 0, true, false, false],
              scanned: ["Done", "Pages without a text layer are read last", 0, true, false, false],
              percent: "0%", button: null },
            { tag: "walking, nothing found yet", status: { folder_scan_running: true, scan_folders_searched: 3, indexed_file_count: 250 },
              find: ["250 found", "3 folders searched", 0, false, false, true],
              read: ["Next", "Text becomes searchable right away", 0, false, true, false],
              scanned: ["Last", "Pages without a text layer are read last", 0, false, true, false],
              percent: null, button: null },
            { tag: "walking, found some", status: { folder_scan_running: true, scan_folders_searched: 7, scan_pdfs_found: 12, indexed_file_count: 250, ocr_waiting_pages: 4, ocr_done_pages: 4, scanned_page_total: 8 },
              find: ["12 found", "7 folders searched", 0, false, false, true],
              read: ["Next", "Text becomes searchable right away", 0, false, true, false],
              scanned: ["4 pages queued", "Pages without a text layer are read last", 0.5, false, true, false],
              percent: null, button: "Pause OCR" },
            { tag: "walking, one folder", status: { folder_scan_running: true, scan_folders_searched: 1, scan_pdfs_found: 1, indexed_file_count: 250 },
              find: ["1 found", "1 folder searched", 0, false, false, true],
              read: ["Next", "Text becomes searchable right away", 0, false, true, false],
              scanned: ["Last", "Pages without a text layer are read last", 0, false, true, false],
              percent: null, button: null },
            { tag: "upgrading", status: { index_upgrade_running: true, indexed_file_count: 9 },
              find: ["9 found", "Watching your folders", 0, false, true, false],
              read: ["Next", "Text becomes searchable right away", 0, false, true, false],
              scanned: ["Last", "Pages without a text layer are read last", 0, false, true, false],
              percent: null, button: null },
            { tag: "reading text", status: { pdf_reading_running: true, pdf_reading_done: 3, pdf_reading_total: 12, index_activity_text: "b.pdf", indexed_file_count: 5, text_file_count: 5, scan_pdfs_found: 12, scan_folders_searched: 2 },
              find: ["12 found", "2 folders searched", 0, true, false, false],
              read: ["3 of 12", "b.pdf", 0.25, false, false, false],
              scanned: ["Done", "Pages without a text layer are read last", 0, true, false, false],
              percent: "25%", button: null },
            { tag: "reading the first PDFs", status: { pdf_reading_running: true, pdf_reading_done: 0, pdf_reading_total: 2 },
              find: ["0 found", "Watching your folders", 0, true, false, false],
              read: ["0 of 2", "", 0, false, false, false],
              scanned: ["Last", "Pages without a text layer are read last", 0, false, true, false],
              percent: "0%", button: null },
            { tag: "reading, pages queued", status: { pdf_reading_running: true, pdf_reading_done: 1, pdf_reading_total: 4, indexed_file_count: 2, ocr_waiting_pages: 5, ocr_done_pages: 0, scanned_page_total: 5 },
              find: ["2 found", "Watching your folders", 0, true, false, false],
              read: ["1 of 4", "", 0.25, false, false, false],
              scanned: ["5 pages queued", "Pages without a text layer are read last", 0, false, true, false],
              percent: "25%", button: "Pause OCR" },
            { tag: "OCR running", status: { indexed_file_count: 3, ocr_waiting_pages: 6, ocr_done_pages: 4, scanned_page_total: 10, index_activity_text: "scan.pdf", index_activity_count: 2 },
              find: ["3 found", "Watching your folders", 0, true, false, false],
              read: ["0 with text", "0 PDFs have scanned pages", 0, true, false, false],
              scanned: ["4 of 10 pages", "scan.pdf, page 2", 0.4, false, false, false],
              percent: "40%", button: "Pause OCR" },
            { tag: "OCR running, no file name", status: { indexed_file_count: 3, ocr_waiting_pages: 1, ocr_done_pages: 0, scanned_page_total: 1 },
              find: ["3 found", "Watching your folders", 0, true, false, false],
              read: ["0 with text", "0 PDFs have scanned pages", 0, true, false, false],
              scanned: ["0 of 1 pages", "Pages without a text layer are read last", 0, false, false, false],
              percent: "0%", button: "Pause OCR" },
            { tag: "OCR paused", status: { indexed_file_count: 3, ocr_enabled_mirror: false, ocr_waiting_pages: 120, ocr_done_pages: 30, scanned_page_total: 150, scanned_file_count: 1, text_file_count: 2 },
              find: ["3 found", "Watching your folders", 0, true, false, false],
              read: ["2 with text", "1 PDFs have scanned pages", 0, true, false, false],
              scanned: ["Paused", "120 pages are waiting for OCR", 0.2, false, false, false],
              percent: null, button: "Turn on OCR" },
            { tag: "OCR off, text still read", status: { pdf_reading_running: true, pdf_reading_done: 1, pdf_reading_total: 2, indexed_file_count: 3, ocr_enabled_mirror: false, ocr_waiting_pages: 120, scanned_page_total: 120 },
              find: ["3 found", "Watching your folders", 0, true, false, false],
              read: ["1 of 2", "", 0.5, false, false, false],
              scanned: ["120 pages queued", "Pages without a text layer are read last", 0, false, true, false],
              percent: "50%", button: "Turn on OCR" },
            { tag: "all done", status: { indexed_file_count: 3, text_file_count: 2, scanned_file_count: 1, ocr_done_pages: 7, scanned_page_total: 7 },
              find: ["3 found", "Watching your folders", 0, true, false, false],
              read: ["2 with text", "1 PDFs have scanned pages", 0, true, false, false],
              scanned: ["Done", "7 scanned pages already read", 0, true, false, false],
              percent: "100%", button: null }
        ]
    }

    function check_row(name, expected) {
        const row = stage(name)
        compare(row.count_text, expected[0], name + " count")
        compare(row.detail, expected[1], name + " detail")
        compare(row.progress, expected[2], name + " progress")
        compare(row.complete, expected[3], name + " complete")
        compare(row.muted, expected[4], name + " muted")
        compare(row.indeterminate, expected[5], name + " indeterminate")
    }

    function test_stage_rows(data) {
        set_status(data.status)
        check_row("stage_find", data.find)
        check_row("stage_read", data.read)
        check_row("stage_scanned", data.scanned)
        compare(percentage(), data.percent)
        compare(ocr_button() ? ocr_button().text : null, data.button)
        compare(stage("stage_meaning"), null)
    }

    function test_titles() {
        compare(stage("stage_find").title, "Find PDFs")
        compare(stage("stage_read").title, "Read text")
        compare(stage("stage_scanned").title, "Read scanned pages")
        compare(findChild(panel, "index_panel_title").text, "Index at work")
    }

    function test_percentage_rounds_down_from_single_precision_data() {
        return [
            { tag: "0.29", fraction: 0.29, text: "28%" },
            { tag: "0.5", fraction: 0.5, text: "50%" },
            { tag: "1", fraction: 1, text: "100%" },
            { tag: "0", fraction: 0, text: "0%" },
            { tag: "0.999", fraction: 0.999, text: "99%" },
            { tag: "0.01", fraction: 0.01, text: "0%" }
        ]
    }

    function test_percentage_rounds_down_from_single_precision(data) {
        compare(panel.stage_percent_text(data.fraction), data.text)
    }

    function test_percentage_of_a_reading_run() {
        set_status({ pdf_reading_running: true, pdf_reading_done: 29, pdf_reading_total: 100 })
        compare(percentage(), "28%")
        AppState.pdf_reading_done = 100
        compare(percentage(), "100%")
    }

    function test_meaning_row_data() {
        return [
            { tag: "nothing counted", status: {},
              row: ["Next", "Pages are read for meaning after their text", 0, false, false] },
            { tag: "nothing counted, text read", status: { pdf_reading_running: true, pdf_reading_total: 2 },
              row: ["Next", "Pages are read for meaning after their text", 0, false, true] },
            { tag: "downloading", status: { model_download_running: true, model_download_fraction: 0.4, model_status_text: "Downloading model… 12 of 30 MB", indexed_page_count: 480, embedded_page_count: 120, embedding_incomplete: true },
              row: ["Downloading model", "Downloading model… 12 of 30 MB", 0.4, false, false] },
            { tag: "reading", status: { indexed_page_count: 480, embedded_page_count: 120, embedding_incomplete: true },
              row: ["120 of 480 pages", "Pages are read for meaning after their text", 0.25, false, false] },
            { tag: "one page", status: { indexed_page_count: 1, embedded_page_count: 1, embedding_incomplete: true },
              row: ["1 of 1 pages", "Pages are read for meaning after their text", 1, false, false] },
            { tag: "all read while a walk runs", status: { folder_scan_running: true, indexed_page_count: 480, embedded_page_count: 480 },
              row: ["480 of 480 pages", "Pages are read for meaning after their text", 1, false, true] },
            { tag: "done while OCR runs", status: { indexed_file_count: 2, ocr_waiting_pages: 3, scanned_page_total: 3, indexed_page_count: 480, embedded_page_count: 480 },
              row: ["Done", "Pages are read for meaning after their text", 1, true, false] },
            { tag: "failed download", status: { model_download_failed: true, model_status_text: "Download failed: model.onnx: connection refused", indexed_page_count: 10 },
              row: ["Not available", "Download failed: model.onnx: connection refused", 0, false, false], action: "Retry download" },
            { tag: "failed download while text is read", status: { pdf_reading_running: true, pdf_reading_total: 2, model_download_failed: true, model_status_text: "Download failed: x", indexed_page_count: 10 },
              row: ["Not available", "Download failed: x", 0, false, false], action: "Retry download" },
            { tag: "failed reranker download, model in use", status: { model_download_failed: true, meaning_model_ready: true, model_status_text: "Download failed: x", indexed_page_count: 10, embedded_page_count: 5, embedding_incomplete: true },
              row: ["5 of 10 pages", "Pages are read for meaning after their text", 0.5, false, false] },
            { tag: "retrying", status: { model_download_running: true, model_status_text: "Downloading model…", indexed_page_count: 10 },
              row: ["Downloading model", "Downloading model…", 0, false, false] }
        ]
    }

    function test_meaning_row(data) {
        const status = Object.assign({ semantic_enabled_mirror: true }, data.status)
        set_status(status)
        const row = stage("stage_meaning")
        verify(row !== null)
        compare(row.title, "Read for meaning")
        compare(row.count_text, data.row[0])
        compare(row.detail, data.row[1])
        compare(row.progress, data.row[2])
        compare(row.complete, data.row[3])
        compare(row.muted, data.row[4])
        compare(row.indeterminate, false)
        compare(row.action_text, data.action || "")
        compare(findChild(row, "stage_action_slot").item !== null, data.action !== undefined)
        AppState.semantic_enabled_mirror = false
        compare(stage("stage_meaning"), null)
    }

    // The meaning row of a failed download offers the retry, as the settings page does; the
    // retry turns the row into the download at once.
    function test_meaning_row_retry() {
        set_status({ semantic_enabled_mirror: true, model_download_failed: true,
                     model_status_text: "Download failed: refused", indexed_page_count: 10,
                     ocr_waiting_pages: 3, scanned_page_total: 3 })
        const button = findChild(stage("stage_meaning"), "stage_action_slot").item
        verify(button !== null)
        compare(button.text, "Retry download")
        mouseClick(button)
        compare(Bridge.calls.map(call => call.name), ["retry_model_download"])
        AppState.model_download_failed = false
        AppState.model_download_running = true
        compare(stage("stage_meaning").count_text, "Downloading model")
        compare(findChild(stage("stage_meaning"), "stage_action_slot").item, null)
    }

    // Opened from the dock when only the meaning model is missing: every other stage reads as
    // done and the header names no percentage of work, since none runs.
    function test_only_the_meaning_model_missing() {
        set_status({ semantic_enabled_mirror: true, model_download_failed: true,
                     model_status_text: "Download failed: refused", indexed_file_count: 2,
                     text_file_count: 2, indexed_page_count: 10 })
        compare(percentage(), null)
        compare(stage("stage_find").complete, true)
        compare(stage("stage_read").complete, true)
        compare(stage("stage_scanned").count_text, "Done")
        compare(stage("stage_meaning").count_text, "Not available")
        compare(findChild(stage("stage_meaning"), "stage_action_slot").item.text, "Retry download")
        AppState.pdf_reading_running = true
        AppState.pdf_reading_total = 4
        compare(percentage(), "0%")
    }

    function test_ocr_button_data() {
        return [
            { tag: "turn on asks first", enabled: false, dismissed: false, prompt: true, call: null },
            { tag: "turn on after the notice", enabled: false, dismissed: true, prompt: false, call: true },
            { tag: "pause never asks", enabled: true, dismissed: false, prompt: false, call: false }
        ]
    }

    function test_ocr_button(data) {
        set_status({ indexed_file_count: 1, ocr_waiting_pages: 120, scanned_page_total: 120,
                     ocr_enabled_mirror: data.enabled, ocr_notice_dismissed_mirror: data.dismissed })
        const button = ocr_button()
        verify(button !== null)
        compare(button.height, 30)
        compare(button.kind, data.enabled ? "plain" : "accent")
        mouseClick(button)
        compare(RootState.ocr_prompt_visible, data.prompt)
        if (data.call === null)
            compare(Bridge.count("set_ocr_enabled"), 0)
        else
            compare(Bridge.last_args("set_ocr_enabled"), [data.call])
        // The label flips only when the controller writes the setting back.
        compare(button.text, data.enabled ? "Pause OCR" : "Turn on OCR")
        AppState.ocr_waiting_pages = 0
        compare(ocr_button(), null)
    }

    function test_ocr_button_keys() {
        set_status({ indexed_file_count: 1, ocr_waiting_pages: 2, scanned_page_total: 2 })
        const button = ocr_button()
        button.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Space)
        keyClick(Qt.Key_A)
        compare(Bridge.count("set_ocr_enabled"), 2)
        compare(Bridge.last_args("set_ocr_enabled"), [false])
    }

    function test_marker_follows_the_stage_data() {
        return [
            { tag: "finding", status: { folder_scan_running: true, pdf_reading_running: true }, f: 0.16, muted: false },
            { tag: "reading", status: { pdf_reading_running: true }, f: 0.5, muted: false },
            { tag: "ocr", status: { ocr_waiting_pages: 3 }, f: 0.83, muted: false },
            { tag: "ocr paused", status: { ocr_waiting_pages: 3, ocr_enabled_mirror: false }, f: 0.83, muted: true }
        ]
    }

    function test_marker_follows_the_stage(data) {
        set_status(data.status)
        const gauge = findChild(panel, "stage_gauge")
        tryCompare(gauge, "marker_y", data.f * gauge.height - 6)
        compare(findChild(panel, "gauge_marker").color, Qt.color(data.muted ? "#7c9591" : "#f4c152"))
    }

    // The marker stands beside the row at work, also while the meaning row adds a fourth row
    // below the three the gauge marks.
    function test_marker_stands_beside_its_row_data() {
        return [
            { tag: "finding", status: { folder_scan_running: true }, row: "stage_find" },
            { tag: "reading", status: { pdf_reading_running: true }, row: "stage_read" },
            { tag: "ocr", status: { ocr_waiting_pages: 3 }, row: "stage_scanned" },
            { tag: "ocr paused", status: { ocr_waiting_pages: 3, ocr_enabled_mirror: false }, row: "stage_scanned" }
        ]
    }

    function test_marker_stands_beside_its_row(data) {
        for (const meaning of [false, true]) {
            set_status(Object.assign({ semantic_enabled_mirror: meaning }, data.status))
            const gauge = findChild(panel, "stage_gauge")
            const marker = findChild(panel, "gauge_marker")
            const row = stage(data.row)
            // Once the marker has moved to its place, its centre lies inside the row.
            waitForRendering(panel)
            tryVerify(() => Math.abs(gauge.marker_y - (gauge.marker_fraction * gauge.height - 6)) < 0.01)
            const centre = marker.mapToItem(row, 0, marker.height / 2).y
            verify(centre > 0 && centre < row.height, (meaning ? "with" : "without") + " the meaning row: "
                   + centre + " of " + row.height)
        }
    }

    function test_card_sits_on_the_dock_and_hides() {
        set_status({ pdf_reading_running: true, pdf_reading_total: 3 })
        const card = panel.panel_card
        tryCompare(card, "y", test.height - 70 - card.height)
        compare(card.width, RootState.results_column_width)
        compare(card.opacity, 1)
        // The meaning row grows the card upwards; the bottom edge stays on the dock.
        AppState.semantic_enabled_mirror = true
        tryCompare(card, "y", test.height - 70 - card.height)
        DockStatus.progress_details_open = false
        tryCompare(card, "visible", false)
        tryCompare(card, "y", test.height - 70 - card.height + 16)
    }

    function test_sweep_runs_only_while_seen_and_open() {
        set_status({ folder_scan_running: true })
        const find = stage("stage_find")
        compare(find.pulse_running, true)
        DockStatus.progress_details_open = false
        compare(find.pulse_running, false)
        DockStatus.progress_details_open = true
        AppState.window_shown = false
        compare(find.pulse_running, false)
        AppState.window_shown = true
        compare(find.pulse_running, true)
        // Rows with a fill never pulse.
        compare(stage("stage_read").pulse_running, false)
    }
}
