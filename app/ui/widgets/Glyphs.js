.pragma library

// The 26 line drawings of the icon set, SVG path data in a 24 x 24 view box.
// Kinds 1 and 3 are distinct kinds with the same chevron.
var paths = [
    "M6 6L18 18M18 6L6 18",
    "M9.5 6L15.5 12L9.5 18",
    "M14.5 6L8.5 12L14.5 18",
    "M9.5 6L15.5 12L9.5 18",
    "M6 14.5L12 8.5L18 14.5",
    "M6 9.5L12 15.5L18 9.5",
    "M5 12.5L9.5 17L19 7.5",
    "M17.5 11A6.5 6.5 0 1 1 4.5 11A6.5 6.5 0 1 1 17.5 11ZM16 16L20.5 20.5",
    "M6 4.5H18A2.5 2.5 0 0 1 20.5 7V17A2.5 2.5 0 0 1 18 19.5H6A2.5 2.5 0 0 1 3.5 17V7A2.5 2.5 0 0 1 6 4.5ZM10 4.5V19.5",
    "M20 12A8 8 0 1 1 4 12A8 8 0 1 1 20 12Z",
    "M4 7H13M17 7H20M4 17H7M11 17H20M17 7A2 2 0 1 1 13 7A2 2 0 1 1 17 7ZM11 17A2 2 0 1 1 7 17A2 2 0 1 1 11 17Z",
    "M14 4H20V10M20 4L11.5 12.5M18 14V18.5A1.5 1.5 0 0 1 16.5 20H5.5A1.5 1.5 0 0 1 4 18.5V7.5A1.5 1.5 0 0 1 5.5 6H10",
    "M3.5 7.5A2 2 0 0 1 5.5 5.5H9.3L11.3 7.5H18.5A2 2 0 0 1 20.5 9.5V17.5A2 2 0 0 1 18.5 19.5H5.5A2 2 0 0 1 3.5 17.5Z",
    "M7 3.5H14L18.5 8V19A1.5 1.5 0 0 1 17 20.5H7A1.5 1.5 0 0 1 5.5 19V5A1.5 1.5 0 0 1 7 3.5ZM14 3.5V8H18.5",
    "M12 5V19M5 12H19",
    "M5 12H19",
    "M4 5.5H20L14 12.5V18.5L10 20V12.5Z",
    "M5 5H19A1.5 1.5 0 0 1 20.5 6.5V15A1.5 1.5 0 0 1 19 16.5H10L6 20V16.5H5A1.5 1.5 0 0 1 3.5 15V6.5A1.5 1.5 0 0 1 5 5Z",
    "M9 4H15L14 10L17 13V14H7V13L10 10ZM12 14V20",
    "M4 8V4H8M16 4H20V8M20 16V20H16M8 20H4V16",
    "M5 4.5H19A1.5 1.5 0 0 1 20.5 6V18A1.5 1.5 0 0 1 19 19.5H5A1.5 1.5 0 0 1 3.5 18V6A1.5 1.5 0 0 1 5 4.5ZM12 4.5V19.5",
    "M9 7H20M9 12H20M9 17H20M4.5 7H5M4.5 12H5M4.5 17H5",
    "M7 7H18L15 4M17 17H6L9 20",
    "M12 3.5V20.5M3.5 12H20.5M9.5 6L12 3.5L14.5 6M9.5 18L12 20.5L14.5 18M6 9.5L3.5 12L6 14.5M18 9.5L20.5 12L18 14.5",
    "M20 11A8 8 0 0 0 5.4 6.5M4 4V7.5H7.5M4 13A8 8 0 0 0 18.6 17.5M20 20V16.5H16.5",
    "M12 3.6L14.29 9.44L20.56 9.82L15.71 13.8L17.29 19.88L12 16.5L6.71 19.88L8.29 13.8L3.44 9.82L9.71 9.44Z"
];

// Names of the kinds, for readable call sites (`Glyphs.kind.search`).
var kind = {
    close: 0, chevronRight: 1, chevronLeft: 2, chevronRightAlt: 3, chevronUp: 4, chevronDown: 5,
    check: 6, search: 7, sidebar: 8, circle: 9, sliders: 10, external: 11, folder: 12,
    document: 13, plus: 14, minus: 15, funnel: 16, speech: 17, pin: 18, corners: 19, split: 20,
    list: 21, swap: 22, move: 23, refresh: 24, star: 25
};

var refreshKind = 24;
var circleKind = 9;

// The right half of the circle's disc, filled to make the circle read as half full.
var halfDisc = "M12 4A8 8 0 0 1 12 20Z";

// Anything that is not a known kind draws the refresh arrows.
function normalisedKind(k) {
    return (Number.isInteger(k) && k >= 0 && k < paths.length) ? k : refreshKind;
}

function pathFor(k) {
    return paths[normalisedKind(k)];
}

// A kind's drawing as an SVG document in the 24 x 24 view box: stroked `strokeWidth` view-box
// units wide with round ends and joins, filled as well when `filled`, and the circle with its
// right half disc.
function svgDocument(k, colour, filled, strokeWidth) {
    const kind = normalisedKind(k);
    const paint = "rgb(" + Math.round(colour.r * 255) + "," + Math.round(colour.g * 255) + ","
        + Math.round(colour.b * 255) + ")";
    const alpha = colour.a;
    let body = '<path d="' + paths[kind] + '" fill="' + (filled ? paint : "none") + '" fill-opacity="'
        + alpha + '" stroke="' + paint + '" stroke-opacity="' + alpha + '" stroke-width="' + strokeWidth
        + '" stroke-linecap="round" stroke-linejoin="round"/>';
    if (kind === circleKind)
        body += '<path d="' + halfDisc + '" fill="' + paint + '" fill-opacity="' + alpha + '"/>';
    return '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">' + body + '</svg>';
}
