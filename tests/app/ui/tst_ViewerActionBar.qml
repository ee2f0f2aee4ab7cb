import QtQuick
import QtTest
import VornPdf
import VornPdf.Controller

// The action bar over a viewer pane: which buttons exist at which width and in the compare
// view, which are dimmed without a page, what each click reaches, the contents pill and the
// accent of toggled buttons in both themes.
Item {
    id: top

    width: 1000
    height: 600

    TestCase {
        id: test

        name: "ViewerActionBar"
        when: windowShown
        width: 1000
        height: 600

        Component {
            id: view_component

            FakePaneView {}
        }

        Component {
            id: pane_component

            ViewerPane {
                height: 600
            }
        }

        property var view: null
        property var old_views: []
        property var pane: null

        function make(fields, pane_fields) {
            // The state outlives the pane, as the window's does: it goes at the next test's start.
            view = view_component.createObject(top, fields ?? {})
            old_views.push(view)
            pane = createTemporaryObject(pane_component, top, Object.assign({ view: view, width: 860 }, pane_fields ?? {}))
            wait(0)
            Bridge.reset()
            return bar()
        }

        function bar() {
            const slot = findChild(pane, "action_bar_slot")
            return slot && slot.item ? slot.item : null
        }

        function button(name) { return findChild(bar(), name) }

        function init() {
            for (const old of old_views)
                old.destroy()
            old_views = []
            Bridge.reset()
            AppState.active_pane = 0
            AppState.compare_open = false
            AppState.results_collapsed = false
            RootState.area_select_active = false
            Theme.dark = true
        }

        function cleanup() {
            Theme.dark = AppState.dark_theme_active
        }

        function test_no_title_no_bar() {
            make({ source_path: "", title: "", has_image: false })
            compare(bar(), null)
        }

        function test_width_decides_the_page_label_and_the_search_button_data() {
            return [
                { tag: "721", width: 753, compare: false, label: true, search: true, pill: 303 },
                { tag: "720", width: 752, compare: false, label: false, search: true, pill: 303 },
                { tag: "561", width: 593, compare: false, label: false, search: true, pill: 303 },
                { tag: "560", width: 592, compare: false, label: false, search: false, pill: 267 },
                { tag: "compare 561", width: 585, compare: true, label: false, search: true, pill: 267 },
                { tag: "compare 560", width: 584, compare: true, label: false, search: false, pill: 231 },
            ]
        }

        function test_width_decides_the_page_label_and_the_search_button(data) {
            make({}, { width: data.width, is_compare_side: data.compare })
            compare(bar().available_width, data.width - (data.compare ? 24 : 32))
            compare(button("page_label").visible, data.label)
            compare(button("search_button").visible, data.search)
            compare(button("button_pill").width, data.pill)
            compare(bar().x, data.compare ? 12 : 16)
            compare(bar().y, 14)
        }

        function test_page_label_and_subtitle_texts() {
            make({ section_label: "Intro › Scope" })
            compare(button("page_label").text, "Page 3 of 12")
            verify(button("subtitle_text").visible)
            compare(button("subtitle_text").text, "· Intro › Scope")
            view.section_label = ""
            compare(button("subtitle_text").visible, false)
        }

        function test_compare_variant_data() {
            return [
                { tag: "single pane", compare: false, index: 0, marker: false, compare_button: true, maximize: true, close: false },
                { tag: "left side", compare: true, index: 0, marker: true, compare_button: false, maximize: false, close: true },
                { tag: "right side", compare: true, index: 1, marker: true, compare_button: false, maximize: false, close: true },
            ]
        }

        function test_compare_variant(data) {
            make({}, { is_compare_side: data.compare, pane_index: data.index, is_active_pane: true })
            compare(button("side_marker").visible, data.marker)
            compare(button("compare_button").visible, data.compare_button)
            compare(button("maximize_button").visible, data.maximize)
            compare(button("close_side_button").visible, data.close)
            if (data.compare) {
                const side = data.index === 0 ? "#8fe3d1" : "#f4c152"
                verify(Qt.colorEqual(button("side_marker").border.color, side))
                // The active side's marker is filled and its pill outlined in its colour.
                verify(Qt.colorEqual(button("side_marker").color, side))
                verify(Qt.colorEqual(button("title_pill").border.color, side))
                pane.is_active_pane = false
                verify(Qt.colorEqual(button("side_marker").color, "transparent"))
                verify(Qt.colorEqual(button("title_pill").border.color, "#14ffffff"))
            }
        }

        function test_buttons_without_a_page_are_dimmed_and_inert() {
            make({ has_image: false })
            for (const name of ["search_button", "pin_button", "favourite_button", "area_button",
                                "compare_button", "open_viewer_button", "show_folder_button"]) {
                compare(button(name).opacity, 0.4, name)
                mouseClick(button(name))
            }
            compare(Bridge.calls.length, 0)
            compare(RootState.area_select_active, false)
            compare(button("maximize_button").opacity, 1)
            mouseClick(button("maximize_button"))
            compare(AppState.results_collapsed, true)
        }

        function test_clicks_reach_the_window_data() {
            return [
                { tag: "search", button: "search_button", call: "search_in_open_pdf", args: [], pane: 0 },
                { tag: "pin", button: "pin_button", call: "pin_pane_page", args: [1], pane: 1 },
                { tag: "favourite", button: "favourite_button", call: "toggle_pane_favourite", args: [1], pane: 1 },
                { tag: "open in viewer", button: "open_viewer_button", call: "open_pane_file_externally", args: [1], pane: 1 },
                { tag: "show in folder", button: "show_folder_button", call: "show_pane_file_in_folder", args: [1], pane: 1 },
                { tag: "compare", button: "compare_button", call: "show_compare_pane", args: [true], pane: 0 },
            ]
        }

        function test_clicks_reach_the_window(data) {
            make({}, { pane_index: data.pane })
            AppState.active_pane = 1 - data.pane
            // The window's search function acts only while the active pane shows a page.
            RootState.active_pane_view = view
            mouseClick(button(data.button))
            compare(Bridge.count(data.call), 1)
            compare(Bridge.last_args(data.call), data.args)
            // Actions that act on the active pane make this pane active first.
            if (["search_in_open_pdf", "pin_pane_page", "toggle_pane_favourite"].indexOf(data.call) >= 0)
                compare(AppState.active_pane, data.pane)
        }

        function test_close_this_side_data() {
            return [
                { tag: "left side: swap first", index: 0, calls: ["swap_panes", "show_compare_pane"] },
                { tag: "right side", index: 1, calls: ["show_compare_pane"] },
            ]
        }

        function test_close_this_side(data) {
            make({}, { is_compare_side: true, pane_index: data.index })
            mouseClick(button("close_side_button"))
            compare(Bridge.calls.map(call => call.name), data.calls)
            compare(Bridge.last_args("show_compare_pane"), [false])
        }

        function test_area_button_toggles_the_mode() {
            make({}, { pane_index: 1 })
            mouseClick(button("area_button"))
            compare(pane.area_select_mode, true)
            compare(AppState.active_pane, 1)
            compare(button("area_button").toggled, true)
            compare(button("area_button").Accessible.checked, true)
        }

        function test_toggled_icons_take_the_theme_amber_data() {
            return [
                { tag: "dark", dark: true, colour: "#f4c152" },
                { tag: "light", dark: false, colour: "#d39410" },
            ]
        }

        function test_toggled_icons_take_the_theme_amber(data) {
            make({ pinned: true, favourite: true })
            Theme.dark = data.dark
            for (const name of ["pin_button", "favourite_button"]) {
                const glyph = findChild(button(name), "glyph")
                verify(Qt.colorEqual(glyph.color, data.colour), name)
            }
            compare(button("pin_button").tooltip, "Unpin page (P)")
            compare(button("favourite_button").tooltip, "Remove from favourites")
            compare(button("pin_button").Accessible.checked, true)
            // The bar itself stays dark.
            verify(Qt.colorEqual(button("button_pill").color, "#c40a1214"))
            view.pinned = false
            compare(button("pin_button").tooltip, "Pin page (P)")
            compare(button("pin_button").Accessible.checkable, false)
        }

        function test_maximize_button_follows_the_maximized_view() {
            make({}, { viewer_maximized: true })
            compare(button("maximize_button").tooltip, "Show results")
            compare(button("maximize_button").toggled, true)
            pane.viewer_maximized = false
            compare(button("maximize_button").tooltip, "Maximize viewer")
        }

        function test_search_tooltip_names_the_modifier() {
            make({}, { shortcut_modifier: "Meta" })
            compare(button("search_button").tooltip, "Search in this PDF (Meta+F)")
        }

        function test_contents_pill() {
            make({ toc_available: false }, { pane_index: 1 })
            const touch = button("title_touch")
            compare(touch.enabled, false)
            compare(touch.cursorShape, Qt.ArrowCursor)
            compare(button("contents_chevron").visible, false)
            view.toc_available = true
            compare(touch.cursorShape, Qt.PointingHandCursor)
            compare(button("contents_chevron").visible, true)
            mouseClick(button("title_pill"))
            compare(view.toc_open, true)
            compare(AppState.active_pane, 1)
            verify(Qt.colorEqual(button("title_pill").border.color, "#8fe3d1"))
            mouseClick(button("title_pill"))
            compare(view.toc_open, false)
        }

        function test_title_fits_its_pill_and_gives_way_first() {
            make({})
            const pill = button("title_pill"), title = button("title_text")
            wait(0)
            verify(title.mapToItem(pill, title.width, 0).x <= pill.width - 14 + 0.5)
            // A long title in a narrow pane: the tools keep their width, the title shrinks and elides.
            view.title = "a long document title that goes on and on and on and on and on.pdf"
            pane.width = 500
            tryCompare(button("button_pill"), "width", 267)
            wait(20)
            verify(title.width >= 80)
            verify(title.truncated)
            verify(pill.x + pill.width <= button("button_pill").x)
        }

        function test_every_tool_button_fits_beside_a_long_section_data() {
            return [
                { tag: "narrow", width: 330, compare: false },
                { tag: "single at 1240", width: 512, compare: false },
                { tag: "single wide", width: 860, compare: false },
                { tag: "compare narrow", width: 430, compare: true },
                { tag: "compare at 1240", width: 620, compare: true },
                { tag: "compare wide", width: 800, compare: true },
            ]
        }

        function test_every_tool_button_fits_beside_a_long_section(data) {
            make({ title: "biblatex-bath.pdf", section_label: "Examples › Books and book chapters",
                   toc_available: true }, { width: data.width, is_compare_side: data.compare })
            const b = bar(), pill = button("title_pill"), tools = button("button_pill")
            wait(0)
            // The tools keep their natural width at the bar's right end.
            compare(tools.width, button("tool_buttons").implicitWidth + 6)
            compare(tools.mapToItem(b, 0, 0).x + tools.width, b.width)
            for (const name of ["search_button", "pin_button", "favourite_button", "area_button", "compare_button",
                                "maximize_button", "open_viewer_button", "show_folder_button", "close_side_button"]) {
                const button_item = button(name)
                if (!button_item.visible)
                    continue
                const right = button_item.mapToItem(b, button_item.width, 0).x
                verify(right <= b.width + 0.5, name + " ends at " + right + " of " + b.width)
            }
            // The contents pill gives way: it ends before the tools and clips what it cannot show.
            verify(pill.x + pill.width <= tools.mapToItem(b, 0, 0).x - 10 + 0.5, "pill " + pill.width)
            verify(pill.clip)
            const title = button("title_text"), section = button("subtitle_text")
            // With room for more than the icons, the texts end inside the pill's padding.
            if (section.visible && b.fixed_row_width <= b.pill_room)
                verify(section.mapToItem(pill, section.width, 0).x <= pill.width - 14 + 0.5)
            verify(title.width <= title.implicitWidth + 0.5)
            // Without room for a few letters the pill keeps its icons only, never a sliver of text.
            compare(title.visible, b.texts_shown)
            if (title.visible)
                verify(title.width >= Math.min(title.implicitWidth, 20))
            // Whatever is cut short ends in an ellipsis.
            if (title.width < title.implicitWidth - 0.5)
                verify(title.truncated)
            if (section.width < section.implicitWidth - 0.5)
                verify(section.truncated)
        }

        // A pane about a page wide (the viewer on a short screen, a side of the compare view)
        // still shows the start of the document's name: the tools that the page's menu also holds
        // leave the bar first, one step at a time, "Open in viewer" and "Show in folder" before
        // "Select an area", "Add to favourites" and "Pin page".
        function test_a_narrow_pane_keeps_the_document_name_data() {
            const single = ["pin_button", "favourite_button", "area_button", "open_viewer_button", "show_folder_button"]
            return [
                { tag: "354 with contents", width: 354, contents: true, compare: false, gone: single.slice(1) },
                { tag: "460 with contents", width: 460, contents: true, compare: false, gone: single.slice(3) },
                { tag: "480 with contents", width: 480, contents: true, compare: false, gone: [] },
                { tag: "354", width: 354, contents: false, compare: false, gone: single.slice(2) },
                { tag: "450", width: 450, contents: false, compare: false, gone: [] },
                // The compare view at 1240 px beside the results: a side is about 256 px wide.
                { tag: "compare 256", width: 256, contents: true, compare: true, gone: single },
                { tag: "compare 256 without contents", width: 256, contents: false, compare: true, gone: single },
                // Beside the results at 900 px a side is narrower still: the contents icon goes
                // too, and the name keeps what is left.
                { tag: "compare 184", width: 184, contents: true, compare: true, gone: single,
                  icon: false, name_floor: 24 },
                { tag: "compare 330", width: 330, contents: true, compare: true, gone: single.slice(1) },
                { tag: "compare 430", width: 430, contents: true, compare: true, gone: single.slice(3) },
                { tag: "compare 620", width: 620, contents: true, compare: true, gone: [] },
                // The section label goes before the name would go under its 80 px.
                { tag: "354 with a section", width: 354, contents: true, compare: false, gone: single.slice(1),
                  section: "The Last Words", section_shown: false },
                { tag: "600 with a section", width: 600, contents: true, compare: false, gone: [],
                  section: "The Last Words", section_shown: true },
            ]
        }

        function test_a_narrow_pane_keeps_the_document_name(data) {
            make({ title: "philosophersimprint.pdf", toc_available: data.contents,
                   section_label: data.section ?? "" },
                 { width: data.width, is_compare_side: data.compare })
            const b = bar(), tools = button("button_pill"), pill = button("title_pill")
            wait(0)
            const optional = ["pin_button", "favourite_button", "area_button", "open_viewer_button", "show_folder_button"]
            const always = data.compare ? ["close_side_button"] : ["compare_button", "maximize_button"]
            for (const name of optional.concat(always))
                compare(button(name).visible, data.gone.indexOf(name) < 0, name)
            // No divider beside nothing.
            compare(button("tools_divider").visible, data.gone.indexOf("pin_button") < 0)
            compare(tools.width, button("tool_buttons").implicitWidth + 6)
            compare(tools.mapToItem(b, 0, 0).x + tools.width, b.width)
            verify(pill.x + pill.width <= tools.mapToItem(b, 0, 0).x - 10 + 0.5, "pill " + pill.width)
            compare(button("contents_icon").visible, data.icon ?? true)
            const title = button("title_text")
            verify(title.visible, "no name in the bar")
            verify(title.width >= (data.name_floor ?? 80) - 0.5, "the name has " + title.width + " px")
            verify(title.mapToItem(pill, title.width, 0).x <= pill.width + 0.5, "the name runs out of its pill")
            if (data.section)
                compare(button("subtitle_text").visible, data.section_shown)
        }

        function test_the_document_name_gives_way_before_the_section() {
            make({ title: "a long document title that goes on and on.pdf", section_label: "Examples › Books" },
                 { width: 600 })
            const title = button("title_text"), section = button("subtitle_text")
            wait(0)
            // Room for the short section whole and the name down to 80 px.
            verify(title.truncated)
            verify(title.width >= 80)
            compare(section.truncated, false)
            verify(Math.abs(section.width - section.implicitWidth) < 1)
        }
    }
}
