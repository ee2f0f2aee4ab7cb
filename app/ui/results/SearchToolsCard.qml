// No `pragma ComponentBehavior: Bound`: Qt 6.4's Loader refuses bound inline components.
import QtQuick
import VornPdf
import VornPdf.Controller

// Nothing to search for yet: what the index is doing and what a search would cover, the way out
// when every PDF was skipped, the recent searches, and the "Search tools" rows that teach the
// query syntax by putting an example into the search field.
StateCard {
    id: card

    readonly property int scope_kind: AppState.scope_kind
    readonly property int indexed: AppState.indexed_file_count
    readonly property int skipped: AppState.unreadable_file_count + AppState.encrypted_file_count
    readonly property bool reading_or_scanning: DockStatus.indexing_active
    // Scanned pages left for OCR that is switched off are no work the dock waits for, yet a search
    // does not reach them: the card says so and where OCR is turned on.
    readonly property bool at_work: DockStatus.search_catching_up || DockStatus.ocr_paused
    readonly property bool show_skipped_links: card.indexed === 0 && card.skipped > 0 && !card.at_work
    readonly property bool show_recent_searches: AppState.recent_searches.length > 0

    // The heading and the hint test the same states in the same order, so they always agree.
    function state_title() {
        if (card.scope_kind !== 0)
            return "Search in " + AppState.scope_name;
        if (DockStatus.storing_stopped)
            return "Storing stopped";
        if (card.indexed === 0 && card.reading_or_scanning)
            return AppState.folder_scan_running ? "Finding your PDFs\u2026" : "Reading your first PDFs\u2026";
        if (card.indexed === 0 && !card.at_work && DockStatus.folders_unreadable)
            return AppState.unreadable_folders.length === 1 ? "A folder cannot be read" : "Folders cannot be read";
        if (card.indexed === 0 && !card.at_work)
            return card.skipped > 0 ? "No readable PDFs indexed" : "No PDFs found yet";
        if (card.at_work)
            return "Search while we dig";
        return "What are you digging for?";
    }

    function state_hint() {
        if (card.scope_kind === 1)
            return "Type a word or phrase; only this PDF is searched.";
        if (card.scope_kind === 2)
            return "Type a word or phrase; only this folder is searched.";
        if (DockStatus.storing_stopped) {
            return "What VornPdf reads is not stored in the index: " + AppState.storing_stopped_text + ". "
                + (card.indexed === 0 ? "Nothing is searchable yet."
                   : card.indexed + (card.indexed === 1 ? " PDF stored before is" : " PDFs stored before are")
                     + " searchable.");
        }
        if (card.indexed === 0 && card.reading_or_scanning) {
            if (AppState.folder_scan_running)
                return "Scanning your folders for PDFs. You can start searching as soon as the first files are read.";
            const n = AppState.pdf_reading_total;
            return "Reading text from " + n + (n === 1 ? " PDF" : " PDFs") + ". Results will appear as files finish.";
        }
        if (card.indexed === 0 && !card.at_work && DockStatus.folders_unreadable) {
            const names = AppState.unreadable_folders.join(", ");
            return AppState.unreadable_folders.length === 1
                ? "VornPdf cannot open " + names + ": the folder is missing, or you may not read it. It is read as soon as it can be opened; to index another folder, open Settings."
                : "VornPdf cannot open " + names + ": the folders are missing, or you may not read them. They are read as soon as they can be opened; to index other folders, open Settings.";
        }
        if (card.indexed === 0 && !card.at_work) {
            if (card.skipped > 0) {
                return AppState.index_problem_text === ""
                    ? "Some PDFs could not be read (encrypted or damaged). Open Settings for details."
                    : AppState.index_problem_text + ". Inspect skipped files or check another folder in Settings.";
            }
            return "No PDF files were found in your watched folders. Add another folder in Settings or drop PDFs into a watched folder.";
        }
        if (card.at_work) {
            const count = card.indexed + (card.indexed === 1 ? " PDF is" : " PDFs are");
            if (AppState.pdf_reading_running)
                return count + " searchable now; reading the rest in the background.";
            if (DockStatus.ocr_paused) {
                const waiting = AppState.ocr_waiting_pages;
                return count + " searchable now; OCR is paused (" + waiting
                    + (waiting === 1 ? " scanned page waiting)." : " scanned pages waiting).")
                    + " Turn on \u201cRead scanned pages\u201d in Settings to search them.";
            }
            return "Text pages are searchable now; scanned pages join as OCR reads them.";
        }
        return "Type a word or phrase. Every indexed page is searched, scanned ones included.";
    }

    title: card.state_title()
    body: card.state_hint()

    Loader {
        objectName: "pane_links_slot"
        active: card.show_skipped_links
        visible: active
        width: card.content_width
        sourceComponent: ResultsPaneLinks {}
    }

    Loader {
        objectName: "recent_searches_slot"
        active: card.show_recent_searches
        visible: active
        width: card.content_width
        sourceComponent: Column {
            objectName: "recent_searches"
            width: card.content_width
            topPadding: 14
            spacing: 2

            Text {
                text: "Recent"
                textFormat: Text.PlainText
                font.family: Theme.fontBody
                font.pixelSize: 12
                font.weight: Font.DemiBold
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: "Recent"
            }

            Repeater {
                model: AppState.recent_searches

                SearchAgainChip {
                    required property string modelData

                    width: card.content_width
                    query: modelData
                    onClicked: SearchRequests.invoke_query_edited(modelData)
                }
            }
        }
    }

    Column {
        objectName: "search_tools"
        width: card.content_width
        topPadding: 14
        spacing: 2

        Text {
            text: "Search tools"
            width: card.content_width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontBody
            font.pixelSize: 12
            font.weight: Font.DemiBold
            color: Theme.placeholder
            Accessible.role: Accessible.StaticText
            Accessible.name: "Search tools"
        }

        Repeater {
            model: [
                { token: "\"\u2026\"", explanation: "Exact phrase: words in this order", kind: "phrase" },
                { token: "-word", explanation: "Leave out a word or -\"phrase\"", kind: "exclude" },
                { token: "A OR B", explanation: "Match either word: buck OR boost", kind: "or" },
                { token: "file:", explanation: "Filter by name or author: file:manual author:Lee", kind: "file" },
                { token: "3.3..5V", explanation: "Values in a range, also < 50mA", kind: "range" },
                { token: "graph", explanation: "Charts and tables by what they show: temperature graph", kind: "chart" },
                { token: "X vs Y", explanation: "Pages that relate two things: speed vs load", kind: "vs" },
                { token: "", explanation: "Search only the open PDF", kind: "" }
            ]

            SyntaxHelpRow {
                required property var modelData

                width: card.content_width
                token: modelData.kind === "" ? AppState.modifier_key_label + "+F" : modelData.token
                explanation: modelData.explanation
                onClicked: {
                    if (modelData.kind === "")
                        Bridge.search_in_open_pdf();
                    else
                        Bridge.insert_query_example(modelData.kind);
                }
            }
        }
    }
}
