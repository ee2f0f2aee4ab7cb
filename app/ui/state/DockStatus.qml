pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Controller

// The dock's index status: what runs, how far it got, the stage label and the index's line under
// it, and the progress details' open state. Components reach it as `DockStatus.x`. Reads only
// RootState; the tips (which take the line's place) and the mascot (which reacts to the details)
// sit over it and follow it.
Item {
    id: root

    // ---- Index status and progress details ----
    readonly property bool scan_or_upgrade_running: AppState.folder_scan_running || AppState.index_upgrade_running
    readonly property bool indexing_active: scan_or_upgrade_running || AppState.pdf_reading_running
    // Scanned pages left unread because OCR is switched off are the user's choice, not work
    // still to do: with nothing else going on the index is done.
    readonly property bool background_work: (AppState.ocr_waiting_pages > 0 && AppState.ocr_enabled_mirror)
        || (AppState.semantic_enabled_mirror && (AppState.embedding_incomplete || AppState.model_download_running))
    readonly property bool index_busy: indexing_active || background_work
    // The work that leaves pages out of a search for now, which the results card tells of. A walk
    // of folders already indexed is none: every indexed page is searched while it looks for
    // changes, and what it finds is read (and told) after it. So a returning start's card shows the
    // index as it is from the first frame on, however long the walk takes.
    readonly property bool search_catching_up: (AppState.folder_scan_running && AppState.indexed_file_count === 0)
        || AppState.index_upgrade_running || AppState.pdf_reading_running || background_work
    // Search by meaning is on but its model could not be fetched and none is there to use: not
    // work in progress, yet the dock says so and its details offer the retry.
    readonly property bool meaning_unavailable: AppState.semantic_enabled_mirror && AppState.model_download_failed
        && !AppState.model_download_running && !AppState.meaning_model_ready
    readonly property bool ocr_paused: !scan_or_upgrade_running && !AppState.pdf_reading_running
        && AppState.ocr_waiting_pages > 0 && !AppState.ocr_enabled_mirror
    // The progress details stay at hand while OCR is off with pages waiting (their scanned-pages
    // row is where it is switched back on) and while the meaning model is missing (their meaning
    // row offers the retry), also when nothing else runs.
    readonly property bool index_details_available: index_busy || ocr_paused || meaning_unavailable
    readonly property bool ocr_running: !scan_or_upgrade_running && !AppState.pdf_reading_running
        && AppState.ocr_waiting_pages > 0 && AppState.ocr_enabled_mirror
    readonly property real ocr_fraction: share(AppState.ocr_done_pages, AppState.scanned_page_total)
    readonly property bool text_stages_done: !scan_or_upgrade_running && AppState.ocr_waiting_pages === 0
        && (AppState.indexed_file_count > 0 || !AppState.pdf_reading_running)
    readonly property bool large_reading_batch: AppState.pdf_reading_running && AppState.pdf_reading_total >= 11
    readonly property real pdf_reading_fraction: share(AppState.pdf_reading_done, AppState.pdf_reading_total)
    readonly property real embedding_fraction: share(AppState.embedded_page_count, AppState.indexed_page_count)
    readonly property bool embedding_complete: AppState.indexed_page_count > 0 && !scan_or_upgrade_running
        && !AppState.model_download_running && !AppState.embedding_incomplete
        && AppState.embedded_page_count >= AppState.indexed_page_count
    readonly property real index_progress_value: AppState.folder_scan_running ? -1
        : AppState.index_upgrade_running ? -1
        : AppState.pdf_reading_running ? pdf_reading_fraction
        : ocr_running ? ocr_fraction
        : AppState.model_download_running ? AppState.model_download_fraction
        : AppState.embedding_incomplete ? embedding_fraction : ocr_fraction

    property bool progress_details_open: false
    property bool progress_details_auto_opened: false
    property bool progress_details_dismissed: false
    property bool progress_details_auto_latch: false
    readonly property string progress_details_toggle_text: progress_details_open
        ? "Hide index progress details" : "Show index progress details"
    // The dock's index decoration animates only while index work moves on a visible window.
    readonly property bool decoration_running: AppState.window_shown && RootState.window_visible && index_busy && !ocr_paused

    // The index refuses what is read: the line says so (the problem text starts with it) and why.
    readonly property bool storing_stopped: AppState.storing_stopped_text !== ""
    // Chosen folders the last scan could not open (missing, or not readable): the dock names them
    // rather than showing a finished index.
    readonly property bool folders_unreadable: AppState.unreadable_folders.length > 0
    readonly property string unreadable_folders_text: AppState.unreadable_folders.length === 1
        ? "Cannot read the folder " + AppState.unreadable_folders[0]
        : "Cannot read " + AppState.unreadable_folders.length + " folders: " + AppState.unreadable_folders.join(", ")
    // What stood at the index's place was set aside at the start: the line says so for the rest
    // of the session, so that the fresh index's work is explained.
    readonly property bool index_set_aside: AppState.index_set_aside_text !== ""

    // Until the first index status is in, the counters are only their defaults: the dock says
    // nothing about the index rather than "0 PDFs indexed".
    readonly property bool status_known: !AppState.index_status_pending
    // A walk of folders whose PDFs are indexed already is told once it has counted something:
    // until then (and a start's walk of unchanged folders often ends before that) the dock shows
    // the index as it is, not "0 folders searched, 0 PDFs found".
    readonly property bool scan_told: AppState.folder_scan_running
        && (AppState.scan_folders_searched > 0 || AppState.scan_pdfs_found > 0 || AppState.indexed_file_count === 0)
    // Reading for meaning needs its model: while the model is neither there nor on its way, no
    // page is being read for meaning.
    readonly property bool meaning_reading: AppState.semantic_enabled_mirror && AppState.embedding_incomplete
        && (AppState.meaning_model_ready || AppState.model_download_running)

    // The stage label and the index's line describe the same stage; a tip replaces only the line
    // (Tips.status_line_text).
    // Stopped storing is told over the work that goes on meanwhile (OCR reads pages the index does
    // not keep), whenever the results card tells it.
    readonly property string stage_label_text: !status_known ? ""
        : AppState.index_upgrade_running ? "Upgrading the index"
        : storing_stopped ? indexed_text(AppState.indexed_file_count)
        : scan_told ? "Digging for PDFs"
        : AppState.pdf_reading_running ? "Reading text"
        : ocr_running ? "Reading scanned pages"
        : AppState.model_download_running && AppState.semantic_enabled_mirror ? "Downloading language model"
        : meaning_reading ? "Reading for meaning"
        : AppState.layout_pending_pages > 0 && AppState.ocr_enabled_mirror ? "Finding figures"
        : ocr_paused ? "OCR paused"
        : indexed_text(AppState.indexed_file_count)
    readonly property string index_line_text: index_set_aside ? AppState.index_set_aside_text
        : !status_known ? ""
        : AppState.index_upgrade_running ? "One-time update, search keeps working"
        : storing_stopped ? AppState.index_problem_text
        : scan_told ? folders_searched_text(AppState.scan_folders_searched) + ", "
            + AppState.scan_pdfs_found + (AppState.scan_pdfs_found === 1 ? " PDF found" : " PDFs found")
        : AppState.pdf_reading_running ? AppState.pdf_reading_done + " of " + AppState.pdf_reading_total + " PDFs"
        : ocr_running ? AppState.ocr_done_pages + " of " + AppState.scanned_page_total + " pages"
        : AppState.model_download_running && AppState.semantic_enabled_mirror ? AppState.model_status_text
        : meaning_reading ? AppState.embedded_page_count + " of " + AppState.indexed_page_count + " pages"
        : AppState.layout_pending_pages > 0 && AppState.ocr_enabled_mirror ? AppState.layout_pending_pages + (AppState.layout_pending_pages === 1 ? " page left" : " pages left")
        // The details hold the switch that turns OCR on.
        : ocr_paused ? AppState.ocr_waiting_pages + (AppState.ocr_waiting_pages === 1 ? " scanned page" : " scanned pages")
            + " waiting \u00b7 turn OCR on in the details"
        : folders_unreadable ? unreadable_folders_text
        : meaning_unavailable ? "The meaning model is not available"
        : summary_text()

    // "1 PDF indexed", "37 PDFs indexed" (and "0 PDFs indexed").
    function indexed_text(n) {
        return n + (Math.abs(n - 1) < 0.000001 ? " PDF indexed" : " PDFs indexed")
    }

    // "1 folder searched", "3 folders searched": the dock's line and the progress panel's row.
    function folders_searched_text(n) {
        return n + (n === 1 ? " folder searched" : " folders searched")
    }

    function summary_text() {
        const skipped = AppState.encrypted_file_count + AppState.unreadable_file_count
        let text = AppState.text_file_count + " with text, " + AppState.scanned_file_count + " scanned"
        if (skipped > 0)
            text += " \u00b7 " + skipped + " skipped"
        return text
    }

    function share(done, total) {
        if (total < 1)
            return 0
        return Math.min(1, done / total)
    }

    // The user opened or closed the details (not the automatic opening and closing).
    signal progress_details_toggled()

    function toggle_progress_details() {
        progress_details_open = !progress_details_open
        progress_details_dismissed = !progress_details_open
        progress_details_auto_opened = false
        progress_details_toggled()
    }

    function close_progress_details() {
        progress_details_open = false
        progress_details_dismissed = true
        progress_details_auto_opened = false
    }

    Timer {
        id: progress_details_close_timer
        interval: 5000
        repeat: true
        running: root.progress_details_open && root.progress_details_auto_opened && !root.indexing_active
        onTriggered: {
            root.progress_details_open = false
            root.progress_details_auto_opened = false
        }
    }

    // A large batch of PDFs to read opens the details once per busy period, unless the user
    // closed them.
    Component.onCompleted: {
        RootState.watch("large_reading_batch", () => large_reading_batch, on => {
            if (on && !progress_details_dismissed && !progress_details_auto_latch) {
                progress_details_auto_latch = true
                progress_details_open = true
                progress_details_auto_opened = true
            }
        })
        RootState.watch("index_busy", () => index_busy, busy => {
            if (!busy)
                progress_details_auto_latch = false
        })
    }

    onLarge_reading_batchChanged: RootState.mark("large_reading_batch")
    onIndex_busyChanged: RootState.mark("index_busy")
}
