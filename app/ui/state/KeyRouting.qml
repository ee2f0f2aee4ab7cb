pragma Singleton
pragma ComponentBehavior: Bound
import QtQuick
import VornPdf.Base
import VornPdf.Parts
import VornPdf.Controller

// The keyboard routing of the main window and of the search field: which key does what, by key
// code and modifiers. Components reach it as `KeyRouting.x`. It holds no state: a key acts
// through the functions of the singleton that owns what it changes.
QtObject {
    // Shortcuts go by key code and modifiers, never by the typed text, so that they work with any
    // keyboard layout.
    function primary_modifier() {
        return AppState.use_command_key ? Qt.MetaModifier : Qt.ControlModifier
    }

    // 0: plain (or Shift alone), 1: the primary modifier, -1: another modifier combination.
    function classify(modifiers) {
        const primary = primary_modifier()
        const secondary = primary === Qt.ControlModifier ? Qt.MetaModifier : Qt.ControlModifier
        if ((modifiers & primary) && !(modifiers & secondary) && !(modifiers & Qt.AltModifier))
            return 1
        if (modifiers & (Qt.AltModifier | Qt.ControlModifier | Qt.MetaModifier))
            return -1
        return 0
    }

    function is_return(key) {
        return key === Qt.Key_Return || key === Qt.Key_Enter
    }

    // Page Up/Down on the active pane; null when the pane shows no page (the key goes on).
    function page_key(step) {
        if (!RootState.pane_has_page())
            return null
        const view = RootState.active_pane_view
        if (step < 0 && view.page <= 1)
            return true
        if (step > 0 && view.page >= view.total_pages)
            return true
        Bridge.step_pane_page(RootState.active_pane_index, step)
        return true
    }

    function handle_main_window_key(event) {
        const accepted = main_window_key(event.key, event.modifiers)
        event.accepted = accepted
        return accepted
    }

    function main_window_key(key, modifiers) {
        if (RootState.modal_overlay_open)
            return false
        const kind = classify(modifiers)
        if (kind === 1) {
            switch (key) {
            case Qt.Key_K:
            case Qt.Key_L:
                RootState.focus_search_field()
                return true
            case Qt.Key_F:
                RootState.invoke_search_in_open_pdf()
                return true
            case Qt.Key_Comma:
                Bridge.open_settings()
                return true
            case Qt.Key_G:
                if (!RootState.pane_has_page())
                    return false
                RootState.request_pane_page_entry()
                return true
            case Qt.Key_0:
            case Qt.Key_1:
            case Qt.Key_Equal:
            case Qt.Key_Plus:
            case Qt.Key_Minus:
                if (!RootState.pane_has_page())
                    return false
                RootState.request_pane_zoom(zoom_code(key))
                return true
            }
            return false
        }
        if (kind < 0)
            return false
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        if (key === Qt.Key_F3 && RootState.active_match_count > 0) {
            RootState.request_pane_match_step(shift ? -1 : 1)
            return true
        }
        if (shift)
            return false
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) {
            const handled = page_key(key === Qt.Key_PageUp ? -1 : 1)
            if (handled !== null)
                return true
        }
        if (key === Qt.Key_Escape) {
            if (SearchRequests.refine_panel_open) {
                SearchRequests.set_refine_panel_open(false)
                return true
            }
            if (DockStatus.progress_details_open) {
                DockStatus.close_progress_details()
                return true
            }
        }
        return false
    }

    function zoom_code(key) {
        if (key === Qt.Key_0)
            return 0
        if (key === Qt.Key_1)
            return 1
        if (key === Qt.Key_Minus)
            return 3
        return 2
    }

    // `field` is the search field's text input: the handler reads and edits its text directly.
    function handle_search_field_key(event, field) {
        const accepted = search_field_key(event.key, event.modifiers, field)
        event.accepted = accepted
        return accepted
    }

    function search_field_key(key, modifiers, field) {
        if (key === Qt.Key_Backspace && field.text === "" && AppState.scope_kind !== 0) {
            Bridge.search_everywhere()
            return true
        }
        const kind = classify(modifiers)
        if (kind === 1) {
            switch (key) {
            case Qt.Key_F:
                RootState.invoke_search_in_open_pdf()
                return true
            case Qt.Key_K:
            case Qt.Key_L:
                field.selectAll()
                return true
            case Qt.Key_G:
                if (!RootState.pane_has_page())
                    return false
                RootState.request_pane_page_entry()
                return true
            }
            return false
        }
        if (kind < 0)
            return false
        const shift = (modifiers & Qt.ShiftModifier) !== 0
        // Shift does not keep the Right arrow from taking the completion.
        if ((key === Qt.Key_Tab || key === Qt.Key_Right) && SearchRequests.completion_visible) {
            field.text = AppState.completion_prefix + AppState.completion_suffix
            field.cursorPosition = field.text.length
            SearchRequests.invoke_clear_query(field.text)
            return true
        }
        if (is_return(key) && shift) {
            SearchRequests.invoke_submit_query(-1)
            return true
        }
        if (key === Qt.Key_F3 && RootState.active_match_count > 0) {
            RootState.request_pane_match_step(shift ? -1 : 1)
            return true
        }
        if (shift)
            return false
        if ((key === Qt.Key_Down || key === Qt.Key_Up) && AppState.has_results) {
            Bridge.step_result_pdf(key === Qt.Key_Down ? 1 : -1)
            return true
        }
        if (key === Qt.Key_PageUp || key === Qt.Key_PageDown) {
            const handled = page_key(key === Qt.Key_PageUp ? -1 : 1)
            if (handled !== null)
                return true
        }
        if (key === Qt.Key_Escape) {
            if (SearchRequests.refine_panel_open) {
                SearchRequests.set_refine_panel_open(false)
                return true
            }
            if (field.text === "") {
                if (AppState.scope_kind !== 0) {
                    Bridge.search_everywhere()
                    return true
                }
                return false
            }
            field.text = ""
            AppState.query_text = ""
            SearchRequests.stop_search_delay()
            Bridge.clear_search()
            return true
        }
        return false
    }
}
