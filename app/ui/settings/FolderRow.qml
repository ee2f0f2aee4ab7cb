pragma ComponentBehavior: Bound
import QtQuick
import VornPdf

// One folder of a settings list: a divider above every row but the first, the folder glyph, the
// path on one line and a cross that removes the folder. A long path is shortened in the middle,
// where the least telling part of a path sits, so the row never grows past its card or wraps into
// a tall block; resting the pointer on the path shows all of it.
Item {
    id: row

    property int rowIndex: 0
    property string path: ""
    property string removeLabel: ""

    signal removeClicked

    implicitHeight: (row.rowIndex > 0 ? 1 : 0) + 46
    height: implicitHeight

    Divider {
        visible: row.rowIndex > 0
        width: row.width
    }

    Item {
        id: body

        y: row.rowIndex > 0 ? 1 : 0
        width: row.width
        height: 46

        IconGlyph {
            x: 14
            y: (body.height - 17) / 2
            kind: 12
            size: 17
            color: Theme.placeholder
        }

        Text {
            id: pathText

            objectName: "path"
            x: 43
            width: Math.max(body.width - 93, 0)
            height: body.height
            verticalAlignment: Text.AlignVCenter
            text: row.path
            textFormat: Text.PlainText
            wrapMode: Text.NoWrap
            elide: Text.ElideMiddle
            font.family: Theme.fontBody
            font.pixelSize: 13
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: row.path

            Tooltip {
                objectName: "path_tooltip"
                text: row.path
                active: pathText.truncated
            }
        }

        TooltipIconButton {
            objectName: "remove"
            x: body.width - 38
            y: (body.height - 30) / 2
            size: 30
            glyph: 0
            glyphSize: 15
            overlay: false
            tooltip: row.removeLabel
            onClicked: row.removeClicked()
        }
    }
}
