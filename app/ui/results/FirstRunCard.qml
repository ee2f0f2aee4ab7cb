pragma ComponentBehavior: Bound

import QtQuick
import VornPdf
import VornPdf.Controller

// Before any folder is chosen: the invitation to add one.
StateCard {
    title: "Add a folder to start digging"
    body: "Pick the folders that hold your PDFs. Text is searchable as soon as a file is read; scanned pages follow through OCR."

    Item {
        width: parent ? parent.width : 0
        height: 42

        PushButton {
            objectName: "add_folder_button"
            y: 8
            kind: "accent"
            icon: 14
            text: "Add folder"
            onClicked: Bridge.add_folder()
        }
    }
}
