pragma ComponentBehavior: Bound
import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The dock's index status: the details opening by themselves, the stage label and the status
// line, against the window state.
ShellTestCase {
    id: test

    name: "DockStatus"

    function test_details_open_by_themselves_once_per_busy_period() {
        AppState.pdf_reading_running = true
        AppState.pdf_reading_total = 10
        wait(0)
        compare(DockStatus.progress_details_open, false, "ten PDFs are not a large batch")
        AppState.pdf_reading_total = 11
        tryCompare(DockStatus, "progress_details_open", true)
        verify(DockStatus.progress_details_auto_opened)
        DockStatus.toggle_progress_details()
        compare(DockStatus.progress_details_open, false)
        verify(DockStatus.progress_details_dismissed)
        AppState.pdf_reading_running = false
        wait(0)
        compare(DockStatus.progress_details_auto_latch, false)
        AppState.pdf_reading_running = true
        wait(0)
        compare(DockStatus.progress_details_open, false, "the user closed them")
    }

    // ---- Status line ----

    function test_status_texts_data() {
        return [
            { tag: "nothing indexed", set: { }, stage: "0 PDFs indexed", line: "0 with text, 0 scanned" },
            { tag: "one PDF, tips off", set: { indexed_file_count: 1, text_file_count: 1, show_tips_mirror: false },
              stage: "1 PDF indexed", line: "1 with text, 0 scanned" },
            { tag: "skipped", set: { indexed_file_count: 962, text_file_count: 950, scanned_file_count: 12, encrypted_file_count: 1, unreadable_file_count: 1, show_tips_mirror: false },
              stage: "962 PDFs indexed", line: "950 with text, 12 scanned \u00b7 2 skipped" },
            { tag: "scan wins over reading", set: { folder_scan_running: true, pdf_reading_running: true, scan_folders_searched: 4, scan_pdfs_found: 17 },
              stage: "Digging for PDFs", line: "4 folders searched, 17 PDFs found" },
            { tag: "upgrade", set: { index_upgrade_running: true }, stage: "Upgrading the index", line: "One-time update, search keeps working" },
            { tag: "reading", set: { pdf_reading_running: true, pdf_reading_done: 12, pdf_reading_total: 80 }, stage: "Reading text", line: "12 of 80 PDFs" },
            { tag: "OCR", set: { ocr_waiting_pages: 3, ocr_done_pages: 7, scanned_page_total: 10 }, stage: "Reading scanned pages", line: "7 of 10 pages" },
            { tag: "download with meaning off", set: { model_download_running: true, layout_pending_pages: 1 },
              stage: "Finding figures", line: "1 page left" },
            { tag: "download with meaning on", set: { model_download_running: true, semantic_enabled_mirror: true, model_status_text: "Downloading model\u2026 3 of 90 MB" },
              stage: "Downloading language model", line: "Downloading model\u2026 3 of 90 MB" },
            { tag: "reading for meaning", set: { semantic_enabled_mirror: true, embedding_incomplete: true, embedded_page_count: 5, indexed_page_count: 9, meaning_model_ready: true },
              stage: "Reading for meaning", line: "5 of 9 pages" },
            // A start with meaning on and no model on disk: nothing is read for meaning before the
            // model's download begins, and the dock shows the index as it is meanwhile.
            { tag: "no model on disk yet", set: { semantic_enabled_mirror: true, embedding_incomplete: true, indexed_page_count: 48159,
                indexed_file_count: 2240, text_file_count: 2100, scanned_file_count: 140 },
              stage: "2240 PDFs indexed", line: "2100 with text, 140 scanned" },
            // A start's walk of folders already indexed: until it has counted something it is no news,
            // and the dock does not tell 0 PDFs found beside an index of 2240.
            { tag: "a start's walk before it counted", set: { folder_scan_running: true, indexed_file_count: 2240, text_file_count: 2100, scanned_file_count: 140 },
              stage: "2240 PDFs indexed", line: "2100 with text, 140 scanned" },
            { tag: "a first walk", set: { folder_scan_running: true },
              stage: "Digging for PDFs", line: "0 folders searched, 0 PDFs found" },
            { tag: "figures need OCR on", set: { layout_pending_pages: 4, ocr_enabled_mirror: false, indexed_file_count: 2, text_file_count: 2, show_tips_mirror: false },
              stage: "2 PDFs indexed", line: "2 with text, 0 scanned" },
            // OCR switched off leaves scanned pages unread: the dock says how many and where OCR is
            // turned on, in the tip's place.
            { tag: "OCR off takes the tip's place", set: { ocr_waiting_pages: 3, ocr_enabled_mirror: false, indexed_file_count: 5 },
              stage: "OCR paused", line: "3 scanned pages waiting \u00b7 turn OCR on in the details" },
            { tag: "OCR off, one page, tips off", set: { ocr_waiting_pages: 1, ocr_enabled_mirror: false, indexed_file_count: 5, text_file_count: 3, scanned_file_count: 2, show_tips_mirror: false },
              stage: "OCR paused", line: "1 scanned page waiting \u00b7 turn OCR on in the details" },
            { tag: "storing stopped takes the tip's place", set: { indexed_file_count: 19, text_file_count: 19,
                index_problem_text: "Storing stopped: database or disk is full \u00b7 381 not stored",
                storing_stopped_text: "database or disk is full \u00b7 381 not stored" },
              stage: "19 PDFs indexed", line: "Storing stopped: database or disk is full \u00b7 381 not stored" },
            // Stopped storing is told over paused OCR, as the results card tells it.
            { tag: "storing stopped over paused OCR", set: { indexed_file_count: 19, text_file_count: 17, scanned_file_count: 2,
                ocr_waiting_pages: 2, ocr_enabled_mirror: false,
                index_problem_text: "Storing stopped: database or disk is full \u00b7 381 not stored",
                storing_stopped_text: "database or disk is full \u00b7 381 not stored" },
              stage: "19 PDFs indexed", line: "Storing stopped: database or disk is full \u00b7 381 not stored" },
            // ... and over OCR that goes on reading scanned pages meanwhile.
            { tag: "storing stopped over running OCR", set: { indexed_file_count: 19, text_file_count: 17, scanned_file_count: 2,
                ocr_waiting_pages: 2, ocr_done_pages: 5, scanned_page_total: 7,
                index_problem_text: "Storing stopped: database or disk is full \u00b7 381 not stored",
                storing_stopped_text: "database or disk is full \u00b7 381 not stored" },
              stage: "19 PDFs indexed", line: "Storing stopped: database or disk is full \u00b7 381 not stored" },
            // An index set aside at the start is told for the session, over the work and the tips.
            { tag: "an index set aside takes the line", set: { pdf_reading_running: true, pdf_reading_done: 2, pdf_reading_total: 9,
                index_set_aside_text: "Index file set aside (a link to another file), kept as index_v2.db.corrupt-1766131200; building a fresh index" },
              stage: "Reading text", line: "Index file set aside (a link to another file), kept as index_v2.db.corrupt-1766131200; building a fresh index" },
            { tag: "and keeps it once the index is built", set: { indexed_file_count: 19, text_file_count: 19,
                index_set_aside_text: "Index journal files set aside (not its own); the index itself is kept" },
              stage: "19 PDFs indexed", line: "Index journal files set aside (not its own); the index itself is kept" },
            // A chosen folder that cannot be opened is named, over the summary and the tips.
            { tag: "a folder cannot be read", set: { unreadable_folders: ["/home/u/gone"] },
              stage: "0 PDFs indexed", line: "Cannot read the folder /home/u/gone" },
            { tag: "two folders cannot be read", set: { indexed_file_count: 3, text_file_count: 3, unreadable_folders: ["/home/u/a", "/mnt/b"] },
              stage: "3 PDFs indexed", line: "Cannot read 2 folders: /home/u/a, /mnt/b" },
            { tag: "a scan says what it does meanwhile", set: { folder_scan_running: true, scan_folders_searched: 1, unreadable_folders: ["/home/u/gone"] },
              stage: "Digging for PDFs", line: "1 folder searched, 0 PDFs found" },
            { tag: "one of each found", set: { folder_scan_running: true, scan_folders_searched: 1, scan_pdfs_found: 1 },
              stage: "Digging for PDFs", line: "1 folder searched, 1 PDF found" },
            { tag: "other problems leave the summary", set: { indexed_file_count: 2, text_file_count: 2, unreadable_file_count: 1,
                show_tips_mirror: false, index_problem_text: "1 unreadable" },
              stage: "2 PDFs indexed", line: "2 with text, 0 scanned \u00b7 1 skipped" },
            // Before the first index status the counters are defaults, not facts: nothing is claimed.
            { tag: "first status not in yet", set: { index_status_pending: true }, stage: "", line: "" },
            { tag: "first status not in yet, tips on", set: { index_status_pending: true, indexed_file_count: 5 }, stage: "", line: "" },
            { tag: "first status not in yet, an index set aside", set: { index_status_pending: true,
                index_set_aside_text: "Index journal files set aside (not its own); the index itself is kept" },
              stage: "", line: "Index journal files set aside (not its own); the index itself is kept" },
        ]
    }

    function test_status_texts(data) {
        const defaults = { indexed_file_count: 0, text_file_count: 0, scanned_file_count: 0, encrypted_file_count: 0,
            unreadable_file_count: 0, folder_scan_running: false, pdf_reading_running: false, index_upgrade_running: false,
            scan_folders_searched: 0, scan_pdfs_found: 0, pdf_reading_done: 0, pdf_reading_total: 0, ocr_waiting_pages: 0,
            ocr_done_pages: 0, scanned_page_total: 0, model_download_running: false, semantic_enabled_mirror: false,
            embedding_incomplete: false, embedded_page_count: 0, indexed_page_count: 0, layout_pending_pages: 0,
            ocr_enabled_mirror: true, show_tips_mirror: true, model_status_text: "", index_problem_text: "",
            storing_stopped_text: "", meaning_model_ready: false,
            index_set_aside_text: "", index_status_pending: false, unreadable_folders: [] }
        for (const name in defaults)
            AppState[name] = name in data.set ? data.set[name] : defaults[name]
        compare(DockStatus.stage_label_text, data.stage)
        // The line shown: the tip while one shows, else the index's line.
        compare(Tips.status_line_text, data.line)
        for (const name in defaults)
            AppState[name] = defaults[name]
    }

    function test_ocr_switched_off_is_no_pending_work() {
        AppState.indexed_file_count = 5
        AppState.ocr_waiting_pages = 3
        AppState.ocr_enabled_mirror = false
        verify(DockStatus.ocr_paused)
        verify(!DockStatus.index_busy)
        verify(DockStatus.index_details_available)  // the way to switch OCR back on
        AppState.ocr_enabled_mirror = true
        verify(DockStatus.index_busy)
        verify(DockStatus.ocr_running)
        AppState.ocr_waiting_pages = 0
        AppState.indexed_file_count = 0
        verify(!DockStatus.index_busy)
    }

    function test_fractions_never_divide_by_zero() {
        compare(DockStatus.ocr_fraction, 0)
        compare(DockStatus.pdf_reading_fraction, 0)
        compare(DockStatus.embedding_fraction, 0)
        compare(DockStatus.embedding_complete, false)
        AppState.pdf_reading_done = 12
        AppState.pdf_reading_total = 10
        compare(DockStatus.pdf_reading_fraction, 1)
        AppState.pdf_reading_done = 0
        AppState.pdf_reading_total = 0
    }
}
