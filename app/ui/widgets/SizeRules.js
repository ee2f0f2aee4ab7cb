.pragma library

// Size rules shared by the rows that lay out measured texts: query chips and their row under the
// search field, and the rows of the History and Favourites lists.

// Query chip: 24 px high; cells [leading label], text, 18 px remove button; 5 px apart.
var chipHeight = 24;
var chipSpacing = 5;
var chipRemoveButton = 18;
var chipPaddingRight = 3;
function chipPaddingLeft(plainTerm) {
    return plainTerm ? 2 : 8;
}
// Preferred width of a chip from its texts' widths (labelWidth < 0: the chip shows no label).
function chipWidth(labelWidth, textWidth, plainTerm) {
    const cells = (labelWidth >= 0 ? [labelWidth] : []).concat([textWidth, chipRemoveButton]);
    const sum = cells.reduce((a, b) => a + b, 0);
    return chipPaddingLeft(plainTerm) + sum + chipSpacing * (cells.length - 1) + chipPaddingRight;
}

// Chip row: chips keep their preferred widths from the left, 6 px apart; the holder clips the rest.
var chipRowSpacing = 6;
function chipRowPositions(widths) {
    const xs = [];
    let x = 0;
    for (const w of widths) {
        xs.push(x);
        x += w + chipRowSpacing;
    }
    return xs;
}

// Library row: 54 px high, list width - 16 wide; text column (min 0, stretch) and a 30 px button.
var libraryRowHeight = 54;
var libraryRowInset = 8;
var libraryRowSpacing = 10;
var libraryRowPaddingLeft = 12;
var libraryRowPaddingRight = 10;
var libraryRowButton = 30;
var libraryRowLineSpacing = 2;
function libraryRowTextWidth(rowWidth) {
    return Math.max(rowWidth - libraryRowPaddingLeft - libraryRowSpacing - libraryRowButton
                    - libraryRowPaddingRight, 0);
}

// List body: rows 4 px apart, 8 px above the first and 16 px below the last.
var listRowSpacing = 4;
var listPaddingTop = 8;
var listPaddingBottom = 16;
function listContentHeight(rowCount) {
    if (rowCount <= 0)
        return listPaddingTop + listPaddingBottom;
    return rowCount * libraryRowHeight + (rowCount - 1) * listRowSpacing + listPaddingTop
        + listPaddingBottom;
}
function listRowY(index) {
    return listPaddingTop + index * (libraryRowHeight + listRowSpacing);
}
