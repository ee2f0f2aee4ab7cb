pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The "Search" page: reading scanned pages, what results are tuned for and how many come back,
// and search by meaning with the state of its model.
Column {
    id: page

    readonly property var resultCounts: [250, 500, 1000]

    spacing: 10

    SettingHint {
        width: page.width
        text: "Reading"
    }

    SettingsCard {
        width: page.width

        SettingRow {
            width: page.width
            title: "Read scanned pages"
            hint: "OCR runs on this device and makes pages without a text layer searchable."

            // Turning OCR on may first ask for consent; the switch moves once the setting is stored.
            ToggleSwitch {
                objectName: "ocr_switch"
                label: "Read scanned pages"
                checked: AppState.ocr_enabled_mirror
                onToggled: value => RootState.invoke_set_ocr_enabled(value)
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Results"
    }

    SettingsCard {
        width: page.width

        SettingRow {
            objectName: "profile_row"
            width: page.width
            title: "Tune results for"
            hint: "Articles rank whole papers and show their titles."

            ChoiceChip {
                objectName: "profile_choice"
                options: ["Datasheets & manuals", "Research articles"]
                segmentWidth: 164
                framed: true
                label: "Tune results for"
                selectedIndex: AppState.search_profile_choice
                onOptionChosen: index => {
                    AppState.search_profile_choice = index;
                    Bridge.set_search_profile(index);
                }
            }
        }

        Divider {
            width: page.width
        }

        SettingRow {
            objectName: "count_row"
            width: page.width
            title: "Results per search"

            ChoiceChip {
                objectName: "count_choice"
                options: ["250", "500", "1000"]
                segmentWidth: 54
                framed: true
                label: "Results per search"
                // A count edited by hand into the settings file selects no option.
                selectedIndex: page.resultCounts.indexOf(AppState.max_results_mirror)
                onOptionChosen: index => {
                    const count = page.resultCounts[Math.min(Math.max(index, 0), 2)];
                    AppState.max_results_mirror = count;
                    Bridge.set_max_results(count);
                }
            }
        }
    }

    SettingHint {
        visible: AppState.meaning_offered
        width: page.width
        text: "Search by meaning"
    }

    SettingsCard {
        objectName: "meaning_card"
        visible: AppState.meaning_offered
        width: page.width

        SettingRow {
            objectName: "meaning_row"
            width: page.width
            title: "Search by meaning"
            hint: "Find pages by what they are about, not only the words on them. Runs on this device. "
                  + "Picks an English or multilingual model from your PDFs' languages."

            ToggleSwitch {
                objectName: "meaning_switch"
                label: "Search by meaning"
                checked: AppState.semantic_enabled_mirror
                onToggled: value => {
                    AppState.semantic_enabled_mirror = value;
                    Bridge.set_semantic_enabled(value);
                }
            }
        }

        Divider {
            visible: AppState.semantic_enabled_mirror
            width: page.width
        }

        // The model's state: download progress, the failure with a retry, the model in use, or
        // how many pages are ready for meaning search.
        Item {
            id: modelRow

            objectName: "model_row"
            visible: AppState.semantic_enabled_mirror
            width: page.width
            height: AppState.model_download_failed ? 60 : Math.max(56, statusText.implicitHeight + 26)

            Text {
                id: statusText

                objectName: "model_status"
                x: 14
                y: 13
                width: Math.max(modelRow.width - 26 - (retry.visible ? retry.width + 12 : 0), 0)
                height: modelRow.height - 26
                verticalAlignment: Text.AlignVCenter
                text: AppState.model_status_text
                textFormat: Text.PlainText
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
                font.family: Theme.fontBody
                font.pointSize: Theme.pt(Theme.textRowTitle)
                font.weight: Font.Medium
                color: Theme.ink
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }

            PushButton {
                id: retry

                objectName: "retry_download"
                visible: AppState.model_download_failed
                x: modelRow.width - 12 - width
                y: 13
                text: "Retry download"
                onClicked: Bridge.retry_model_download()
            }
        }
    }
}
