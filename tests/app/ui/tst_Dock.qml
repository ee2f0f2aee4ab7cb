pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The dock's items: the Next tip button and the tip rotation it drives, the pause while the
// pointer rests on the dock, the ring's inputs and the details chevron.
TestCase {
    id: test

    name: "Dock"
    width: 700
    height: 200
    when: windowShown
    visible: true

    Component {
        id: dock_component

        DockRow {
            y: 100
            width: test.width
            height: 70
        }
    }

    property DockRow dock: null

    function init() {
        AppState.show_tips_mirror = true
        AppState.indexed_file_count = 3
        AppState.folder_scan_running = false
        AppState.pdf_reading_running = false
        AppState.ocr_waiting_pages = 0
        AppState.ocr_enabled_mirror = true
        AppState.window_shown = true
        AppState.text_file_count = 2
        AppState.scanned_file_count = 1
        AppState.encrypted_file_count = 0
        AppState.unreadable_file_count = 0
        AppState.unreadable_folders = []
        AppState.semantic_enabled_mirror = false
        AppState.model_download_failed = false
        AppState.model_download_running = false
        AppState.meaning_model_ready = false
        AppState.embedding_incomplete = false
        AppState.index_problem_text = ""
        Tips.current_tip_index = 0
        Tips.tip_fading = false
        DockStatus.progress_details_open = false
        Bridge.reset()
        mouseMove(test, 5, 5)
        dock = createTemporaryObject(dock_component, test)
        verify(dock !== null)
    }

    function item(name) {
        const slot = findChild(dock, name + "_slot")
        return slot && slot.active ? slot.item : null
    }

    function test_next_tip_button_follows_the_tips_data() {
        return [
            { tag: "tips shown", set: () => {}, shown: true },
            { tag: "tips switched off", set: () => AppState.show_tips_mirror = false, shown: false },
            { tag: "nothing indexed", set: () => AppState.indexed_file_count = 0, shown: false },
            { tag: "folders searched", set: () => AppState.folder_scan_running = true, shown: false },
            { tag: "OCR running", set: () => AppState.ocr_waiting_pages = 4, shown: false },
            // The status line says the scanned pages wait for OCR, not a tip.
            { tag: "only paused OCR waits", set: () => { AppState.ocr_waiting_pages = 4; AppState.ocr_enabled_mirror = false }, shown: false }
        ]
    }

    function test_next_tip_button_follows_the_tips(data) {
        data.set()
        compare(item("next_tip") !== null, data.shown)
        if (data.shown) {
            compare(item("next_tip").width, 24)
            compare(item("next_tip").tooltip, "Next tip")
        }
    }

    function test_next_tip_fades_to_the_next_tip() {
        const first = findChild(dock, "status_line").text
        compare(first, "Type 3.3..5V or < 50mA to find values in a range")
        mouseClick(item("next_tip"))
        compare(Tips.tip_fading, true)
        // A second click during the fade advances no further.
        mouseClick(item("next_tip"))
        tryCompare(Tips, "tip_fading", false)
        compare(Tips.current_tip_index, 1)
        compare(findChild(dock, "status_line").text, "Put words in quotes to find an exact phrase")
        compare(Bridge.calls.length, 0)
        item("next_tip").forceActiveFocus()
        keyClick(Qt.Key_Return)
        tryCompare(Tips, "current_tip_index", 2)
    }

    function test_tips_wrap_after_the_last() {
        for (let i = 0; i < 17; ++i) {
            Tips.tip_fading = true
            tryCompare(Tips, "tip_fading", false)
        }
        compare(Tips.current_tip_index, 0)
    }

    function test_rotation_pauses_while_the_pointer_rests_on_the_dock() {
        compare(Tips.tip_rotation_running, true)
        mouseMove(dock, 200, 35)
        tryCompare(Tips, "tip_hover_paused", true)
        compare(Tips.tip_rotation_running, false)
        mouseMove(item("next_tip"), 12, 12)
        compare(Tips.tip_rotation_running, false)
        mouseMove(test, 5, 5)
        tryCompare(Tips, "tip_hover_paused", false)
        compare(Tips.tip_rotation_running, true)
        AppState.window_shown = false
        compare(Tips.tip_rotation_running, false)
    }

    function test_summary_tooltip() {
        const tip = findChild(dock, "dock_summary_tooltip")
        compare(tip.text, "2 with text, 1 scanned")
        compare(tip.active, true)
        AppState.encrypted_file_count = 2
        AppState.unreadable_file_count = 1
        compare(tip.text, "2 with text, 1 scanned \u00b7 3 skipped")
        AppState.folder_scan_running = true
        compare(tip.active, false)
    }

    function test_ring_follows_the_index() {
        const ring = findChild(dock, "index_activity_ring")
        compare(ring.idle, true)
        AppState.folder_scan_running = true
        compare(ring.idle, false)
        compare(ring.progress, -1)
        AppState.folder_scan_running = false
        AppState.ocr_waiting_pages = 3
        AppState.ocr_done_pages = 1
        AppState.scanned_page_total = 4
        compare(ring.progress, 0.25)
        // OCR switched off leaves the scanned pages unread: the ring stands still in its paused
        // look, not the done check mark.
        AppState.ocr_enabled_mirror = false
        compare(ring.idle, false)
        compare(ring.paused, true)
        AppState.window_shown = false
        compare(ring.shown, false)
        AppState.ocr_done_pages = 0
        AppState.scanned_page_total = 0
    }

    // Storing stopped (a full disk, a damaged index) is no finished index: the ring keeps its
    // paused look, while reading goes on and after it ended.
    function test_ring_is_not_done_while_storing_stopped_data() {
        return [
            { tag: "a full disk", why: "database or disk is full \u00b7 381 not stored" },
            { tag: "a damaged index", why: "the index is damaged; restart VornPdf to rebuild it from your folders" }
        ]
    }

    function test_ring_is_not_done_while_storing_stopped(data) {
        const ring = findChild(dock, "index_activity_ring")
        AppState.indexed_file_count = 19
        AppState.storing_stopped_text = data.why
        AppState.index_problem_text = "Storing stopped: " + data.why
        compare(ring.idle, false)
        compare(ring.paused, true)
        AppState.pdf_reading_running = true
        compare(ring.idle, false)
        compare(ring.paused, true)
        AppState.pdf_reading_running = false
        AppState.storing_stopped_text = ""
        AppState.index_problem_text = "381 not stored"
        compare(ring.idle, true, "other problems leave the index done")
        compare(ring.paused, false)
    }

    // Nor is a chosen folder that cannot be read: once the work is over the ring waits in its
    // paused look instead of the finished one.
    function test_ring_is_not_done_while_a_folder_cannot_be_read() {
        const ring = findChild(dock, "index_activity_ring")
        AppState.unreadable_folders = ["/home/u/gone"]
        compare(ring.idle, false)
        compare(ring.paused, true)
        AppState.folder_scan_running = true
        compare(ring.paused, false, "a scan runs as ever")
        AppState.folder_scan_running = false
        AppState.unreadable_folders = []
        compare(ring.idle, true)
        compare(ring.paused, false)
    }

    function test_chevron() {
        compare(item("details_chevron"), null)
        AppState.pdf_reading_running = true
        const chevron = item("details_chevron")
        verify(chevron !== null)
        compare(chevron.rotation, -90)
        DockStatus.toggle_progress_details()
        tryCompare(chevron, "rotation", 90)
        Theme.dark = false
        compare(chevron.color, Qt.color("#57706d"))
        Theme.dark = true
        compare(chevron.color, Qt.color("#7c9591"))
        AppState.pdf_reading_running = false
        compare(item("details_chevron"), null)
        DockStatus.progress_details_open = false
    }

    // Search by meaning on and its model's download failed with no model to use: the index is
    // done for what it can do, and the dock says that meaning search is not available in place
    // of the tip; the dock opens the details, where the retry is.
    function test_meaning_model_not_available_data() {
        return [
            { tag: "download failed", set: () => {}, line: "The meaning model is not available", opens: true },
            { tag: "meaning search off", set: () => AppState.semantic_enabled_mirror = false,
              line: "Type 3.3..5V or < 50mA to find values in a range", opens: false },
            { tag: "retry running", set: () => AppState.model_download_running = true,
              line: "Downloading model…", opens: true },
            { tag: "a model is in use", set: () => AppState.meaning_model_ready = true,
              line: "Type 3.3..5V or < 50mA to find values in a range", opens: false },
            { tag: "text still read", set: () => { AppState.pdf_reading_running = true; AppState.pdf_reading_total = 4 },
              line: "0 of 4 PDFs", opens: true },
            { tag: "tips off", set: () => AppState.show_tips_mirror = false,
              line: "The meaning model is not available", opens: true }
        ]
    }

    function test_meaning_model_not_available(data) {
        AppState.semantic_enabled_mirror = true
        AppState.model_download_failed = true
        AppState.model_status_text = "Downloading model…"
        AppState.pdf_reading_done = 0
        data.set()
        compare(findChild(dock, "status_line").text, data.line)
        compare(findChild(dock, "stage_label").text,
                AppState.pdf_reading_running ? "Reading text"
                : AppState.model_download_running ? "Downloading language model" : "3 PDFs indexed")
        compare(item("details_chevron") !== null, data.opens)
        const area = findChild(dock, "details_area")
        compare(area.enabled, data.opens)
        if (data.opens) {
            mouseClick(dock, 200, 35)
            compare(DockStatus.progress_details_open, true)
            mouseClick(dock, 200, 35)
            compare(DockStatus.progress_details_open, false)
        }
        compare(findChild(dock, "index_activity_ring").idle,
                !AppState.pdf_reading_running && !AppState.model_download_running)
        AppState.pdf_reading_running = false
        AppState.pdf_reading_total = 0
        AppState.model_status_text = ""
    }
}
