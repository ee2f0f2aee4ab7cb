pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import QtQuick.Controls as Controls
import VornPdf
import VornPdf.Controller

// The first-run setup: which folders to index, search by meaning, what the user searches most
// and whether to look for updates. Every choice lives in the window state; only the primary
// button ends the setup (the backdrop and Escape do nothing), and the finish handler stores the
// choices and starts indexing. The folder list shows the candidates and the folders already
// indexed, each with its tick.
DialogFrame {
    id: panel

    // The candidate folders; the window's list unless a test hands its own.
    property var folders: AppState.checked_folders
    readonly property int folder_rows: panel.folders ? (panel.folders.count ?? 0) : 0
    readonly property string primary_label: AppState.checked_folder_count > 0 ? "Start indexing"
                                                                              : "Skip for now"
    readonly property string closing_note: AppState.checked_folder_count > 0
        ? "You can add or remove folders later in Settings."
        : "No folders selected \u2014 click \"Add another folder\" or skip and add folders later in Settings."

    maxWidth: 600
    maxHeight: 660
    backdropCancels: false
    escapeCancels: false
    keyScope: false
    accessibleName: "Welcome to VornPdf"
    padding: 0
    bottomPadding: 0
    spacing: 0

    function finish() {
        Bridge.finish_onboarding()
    }

    function add_folder() {
        Bridge.add_folder()
    }

    function folder_toggled(index, checked) {
        Bridge.check_onboarding_folder(index, checked)
    }

    // Header: the product row and the headline.
    ColumnLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.topMargin: 24
        Layout.bottomMargin: 10
        spacing: 10

        RowLayout {
            spacing: 10

            AppMark {
                size: 28
            }

            Text {
                objectName: "product_name"
                Layout.alignment: Qt.AlignVCenter
                text: "VornPdf"
                textFormat: Text.PlainText
                font.family: Theme.fontDisplay
                font.pointSize: Theme.pt(15)
                font.weight: Font.Bold
                color: Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        Text {
            objectName: "headline"
            Layout.fillWidth: true
            text: "Choose where to dig"
            textFormat: Text.PlainText
            font.family: Theme.fontDisplay
            font.pointSize: Theme.pt(Theme.textHeading)
            font.weight: Font.Bold
            color: Theme.ink
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Controls.ScrollView {
        id: steps

        objectName: "step_area"
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 50
        contentWidth: availableWidth
        Controls.ScrollBar.horizontal.policy: Controls.ScrollBar.AlwaysOff

        ColumnLayout {
            id: step_column

            x: 28
            width: steps.availableWidth - 56
            spacing: 12

            Text {
                objectName: "folder_hint"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: "Folders you pick are watched for new PDFs. Text is searchable as soon as a file is read; scanned pages are read by OCR on this device."
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(Theme.textBody)
                color: Theme.glyph
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            Rectangle {
                objectName: "folder_list"
                Layout.fillWidth: true
                Layout.preferredHeight: folder_column.implicitHeight
                visible: panel.folder_rows > 0
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                radius: 13

                Column {
                    id: folder_column

                    width: parent.width

                    Repeater {
                        objectName: "folder_rows"
                        model: panel.folders

                        Item {
                            id: folder_row

                            required property int index
                            required property string label
                            required property string path
                            required property bool checked

                            objectName: "folder_row_" + folder_row.index
                            width: folder_column.width
                            height: (folder_row.index > 0 ? 1 : 0) + folder_body.height

                            Divider {
                                visible: folder_row.index > 0
                                width: folder_row.width
                            }

                            MeaningOfferCard {
                                id: folder_body

                                y: folder_row.index > 0 ? 1 : 0
                                width: folder_row.width
                                framed: false
                                title: folder_row.label
                                description: folder_row.path
                                descriptionWrap: Text.Wrap
                                checked: folder_row.checked
                                onToggled: value => panel.folder_toggled(folder_row.index, value)
                            }
                        }
                    }
                }
            }

            MeaningOfferCard {
                objectName: "meaning_offer"
                Layout.fillWidth: true
                visible: AppState.meaning_offered
                checked: AppState.meaning_opt_in
                onToggled: value => AppState.meaning_opt_in = value
            }

            // The search profile: the text column beside a framed two-option chip.
            Rectangle {
                objectName: "profile_card"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.max(56, 26 + Math.max(profile_title.implicitHeight, 36))
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                radius: 13

                Text {
                    id: profile_title

                    x: 14
                    width: Math.max(0, parent.width - 14 - 12 - 12 - profile_chip.width)
                    anchors.verticalCenter: parent.verticalCenter
                    text: "What do you search most?"
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: Theme.fontBody
                    font.pointSize: Theme.pt(Theme.textRowTitle)
                    font.weight: Font.Medium
                    color: Theme.ink
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }

                ChoiceChip {
                    id: profile_chip

                    objectName: "profile_chip"
                    x: parent.width - 12 - width
                    y: 13
                    framed: true
                    segmentWidth: 164
                    options: ["Datasheets & manuals", "Research articles"]
                    label: "What do you search most?"
                    selectedIndex: AppState.search_profile_choice
                    onOptionChosen: index => AppState.search_profile_choice = index
                }
            }

            MeaningOfferCard {
                objectName: "update_card"
                Layout.fillWidth: true
                title: "Check for updates"
                description: "When it starts, VornPdf asks the VornPdf website for the number of the latest version; nothing else is sent. Turn off to keep VornPdf fully offline; you can change this in Settings."
                checked: AppState.check_updates_mirror
                onToggled: value => AppState.check_updates_mirror = value
            }

            Text {
                objectName: "closing_note"
                Layout.fillWidth: true
                Layout.bottomMargin: 16
                text: panel.closing_note
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(Theme.textHint)
                color: Theme.placeholder
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    Divider {
        Layout.fillWidth: true
    }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 70
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        spacing: 8

        PushButton {
            objectName: "add_folder_button"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 14
            text: "Add another folder"
            icon: 14
            onClicked: panel.add_folder()
        }

        Item {
            Layout.fillWidth: true
        }

        PushButton {
            objectName: "primary_button"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 14
            Layout.preferredHeight: 38
            text: panel.primary_label
            kind: "accent"
            onClicked: panel.finish()
        }
    }
}
