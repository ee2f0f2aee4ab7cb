pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// The way out when every PDF found was skipped: the list of skipped files and the settings.
Item {
    implicitHeight: 42
    height: 42
    implicitWidth: links.implicitWidth

    Row {
        id: links

        y: 8
        spacing: 8

        PushButton {
            objectName: "view_skipped_button"
            text: "View skipped PDFs"
            onClicked: Bridge.view_skipped_files()
        }
        PushButton {
            objectName: "open_settings_button"
            text: "Settings"
            onClicked: Bridge.open_settings()
        }
    }
}
