pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import VornPdf
import VornPdf.Controller

// The top bar: the product mark and title, then the theme, feedback and settings buttons.
Item {
    id: bar

    objectName: "top_bar"
    implicitHeight: 58

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 18
        anchors.rightMargin: 12
        spacing: 10

        AppMark {
            size: 30
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            Layout.alignment: Qt.AlignVCenter
        }

        Text {
            objectName: "title"
            Layout.fillHeight: true
            text: "VornPdf"
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.family: Theme.fontDisplay
            font.pixelSize: 18
            font.weight: 700
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: "VornPdf"
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }

        TooltipIconButton {
            objectName: "theme_button"
            size: 36
            overlay: false
            glyph: 9
            glyphSize: 18
            tooltip: RootState.theme_toggle_label
            Accessible.name: RootState.theme_toggle_label
            onClicked: Bridge.cycle_theme()
        }

        TooltipIconButton {
            objectName: "feedback_button"
            size: 36
            overlay: false
            glyph: 17
            glyphSize: 18
            tooltip: "Send feedback"
            Accessible.name: "Send feedback"
            onClicked: Bridge.open_feedback_page()
        }

        TooltipIconButton {
            objectName: "settings_button"
            size: 36
            overlay: false
            glyph: 10
            glyphSize: 18
            tooltip: "Settings"
            Accessible.name: "Settings"
            onClicked: Bridge.open_settings()
        }
    }
}
