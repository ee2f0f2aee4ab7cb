pragma Singleton
pragma ComponentBehavior: Bound

import QtQuick

// One colour switch for the whole window. Every themed colour is a pair chosen by `dark`; no colour
// is derived from another, so a translucent variant is a pair of its own. QML colour strings put the
// alpha first (#AARRGGBB), which is why the translucent values below read "alpha, then RGB".
// `dark` is written only from the window state's `dark_theme_active`; windows that always look dark
// (the clips window, the tray) read the `*Dark` constants or pass `true`, never `pick`.
QtObject {
    id: theme

    property bool dark: true

    function pick(darkValue, lightValue) {
        return theme.dark ? darkValue : lightValue;
    }

    // Where the packaged images live; tests that load the QML from files point it elsewhere.
    property string assetRoot: "qrc:/VornPdf/ui/assets/"

    // Font families: the only place that names them.
    readonly property string fontBody: "Vorn Sans"
    readonly property string fontDisplay: "Vorn Sans Expanded"
    readonly property string fontHeading: "Vorn Sans SemiExpanded"
    readonly property string fontSymbols: "Vorn Symbols"

    // Colour pairs.
    readonly property color ink: dark ? "#e6eeec" : "#0e1e1d"
    readonly property color placeholder: dark ? "#7c9591" : "#57706d"
    readonly property color fieldBorder: dark ? "#2d4447" : "#c0cecb"
    readonly property color accent: dark ? "#8fe3d1" : "#0d7566"
    readonly property color hoverFill: dark ? "#1d2d30" : "#e4eceb"
    readonly property color glyph: dark ? "#a7bab6" : "#3b5351"
    readonly property color divider: dark ? "#213235" : "#d6e0de"
    readonly property color amber: dark ? "#f4c152" : "#d39410"
    readonly property color card: dark ? "#121c1f" : "#f4f7f6"
    readonly property color danger: dark ? "#ff8a7a" : "#c23a26"
    readonly property color shadow: dark ? "#b3000000" : "#660e1e1d"
    readonly property color scrim: dark ? "#99030809" : "#570e1e1d"
    readonly property color accentWash: dark ? "#248fe3d1" : "#1a0d7566"
    readonly property color inverseInk: dark ? "#0e1618" : "#e6eceb"
    readonly property color amberWash: dark ? "#29f4c152" : "#38f0b01e"
    readonly property color stageInner: dark ? "#101b1e" : "#1d2f33"
    readonly property color stageOuter: dark ? "#0b1214" : "#17262a"
    readonly property color panelShadow: dark ? "#80000000" : "#1f0e1e1d"
    readonly property color accentMarker: dark ? "#4d8fe3d1" : "#4d0d7566"
    // Raised surfaces: text field and plain button fill, hovered chips and rows, help-row pills.
    readonly property color surface: dark ? "#172427" : "#ffffff"
    // Text and knobs drawn on an accent fill.
    readonly property color inkOnAccent: dark ? "#0a1917" : "#ffffff"
    // The danger colour at 40 % of its alpha, for outlined danger buttons.
    readonly property color dangerBorder: dark ? "#66ff8a7a" : "#66c23a26"
    // Window background: the inverse ink doubles as the bare window colour.
    readonly property color windowBackground: inverseInk

    // Dark values for windows that never follow the theme.
    readonly property color inkDark: "#e6eeec"
    readonly property color inverseInkDark: "#0e1618"
    readonly property color cardDark: "#121c1f"
    readonly property color glyphDark: "#a7bab6"

    // The same in both themes: viewer overlays and page highlights. Matches are amber; teal only
    // marks selections.
    readonly property color overlayInk: "#e6eeec"
    readonly property color overlayMint: "#8fe3d1"
    readonly property color overlayMuted: "#8ea6a2"
    readonly property color overlayGlass: "#c40a1214"
    readonly property color overlayGlassHovered: "#d9121d20"
    readonly property color overlayHairline: "#14ffffff"
    readonly property color overlayGlyph: "#b8cbc7"
    readonly property color overlayGlyphHovered: "#ffffff"
    readonly property color overlayHoverFill: "#17ffffff"
    readonly property color paneOneSide: "#f4c152"
    readonly property color matchFill: "#8cffd64a"
    readonly property color matchCurrentFill: "#c4ffbe26"
    readonly property color matchCurrentBorder: dark ? "#f4c152" : "#d39410"
    readonly property color selectionFill: "#470d7566"
    readonly property color selectionBorder: "#0d7566"
    readonly property color sparkle: "#ffe08a"
    readonly property color snippetHighlight: dark ? "#ffd27a" : "#8a5a00"
    readonly property color knob: "#ffffff"
    readonly property color knobShadow: "#4d000000"

    // Mascot sprite sheets: 16 rows of 34 x 25 cells; row r holds mascotFrames[r] frames.
    // tools/assets/make_mascot.py draws the same table.
    readonly property var mascotFrames: [48, 8, 8, 20, 20, 2, 2, 14, 30, 72, 12, 5, 14, 16, 20, 16]
    readonly property int mascotCellWidth: 34
    readonly property int mascotCellHeight: 25
    function mascotSheet(darkSheet) {
        return theme.assetRoot + "mascot/mole-" + (darkSheet ? "dark" : "light") + ".png";
    }

    // Font sizes are pixel sizes, some fractional; QFont keeps whole pixel sizes only, so
    // fractional ones go through a point size at the screen's logical DPI:
    // `font.pointSize: Theme.pt(13.5)`.
    readonly property real logicalDpi: Qt.application.screens.length > 0
        ? Qt.application.screens[0].logicalPixelDensity * 25.4 : 96
    function pt(px) {
        return px * 72 / theme.logicalDpi;
    }

    // Type scale (px).
    readonly property real textBody: 13.5
    readonly property real textHint: 12
    readonly property real textTooltip: 12
    readonly property real textChip: 13
    readonly property real textButton: 13
    readonly property real textRowTitle: 13.5
    readonly property real textField: 13.5
    readonly property real textSearchAgain: 14
    readonly property real textWindowTitle: 18
    readonly property real textDialogTitle: 20
    readonly property real textSettingsTitle: 22
    readonly property real textHeading: 24
    readonly property real textResultsHeading: 14

    // Radii (px).
    readonly property real radiusTooltip: 7
    readonly property real radiusRowChip: 8
    readonly property real radiusButton: 10
    readonly property real radiusField: 10
    readonly property real radiusToast: 12
    readonly property real radiusChoicePlate: 12
    readonly property real radiusDialog: 18
    readonly property real iconButtonRadiusFactor: 0.28

    // Row heights of the shell column (px).
    readonly property int rowTopBar: 58
    readonly property int rowSearch: 52
    readonly property int rowOptions: 48
    readonly property int rowChips: 30
    readonly property int rowTabs: 40
    readonly property int rowResultsHeader: 34
    readonly property int rowDock: 70
    readonly property int minColumnWidth: 340

    // Timings (ms).
    readonly property int tooltipDelay: 500
    readonly property int searchDelay: 220
    readonly property int toastDuration: 4500
    readonly property int mascotFrame: 110
    readonly property int colourFade: 140
}
