import QtQuick
import VornPdf
import VornPdf.Controller

// The "App" page: the external viewer, look and feel, background and updates. The switches whose
// handlers only store (tips, tray, start at login, update check) write their mirror first and move
// at once; the theme, page preview and mascot only ask and move when the handler has stored the
// choice and written it back.
Column {
    id: page

    readonly property var viewerHints: [
        "Uses your system's default PDF application.",
        "Probes page-jumping viewers (SumatraPDF, Acrobat, Skim, Papers, Evince, Okular) before falling back to OS default.",
        "Runs a custom executable. Use {page} and {path} in arguments."
    ]
    readonly property string releaseSite: "releases.vornpdf.org"

    function viewerHint(choice) {
        return choice === 0 || choice === 1 ? page.viewerHints[choice] : page.viewerHints[2];
    }

    spacing: 10

    SettingHint {
        width: page.width
        text: "External PDF viewer"
    }

    SettingsCard {
        objectName: "viewer_card"
        width: page.width

        SettingRow {
            width: page.width
            title: "Open PDFs with"
            hint: page.viewerHint(AppState.external_viewer_choice)

            ChoiceChip {
                objectName: "viewer_choice"
                options: ["OS default", "Page-jump", "Custom"]
                segmentWidth: 84
                framed: true
                label: "Open PDFs with"
                selectedIndex: AppState.external_viewer_choice
                onOptionChosen: index => {
                    AppState.external_viewer_choice = index;
                    Bridge.set_external_viewer(index);
                }
            }
        }

        Divider {
            visible: AppState.external_viewer_choice === 2
            width: page.width
        }

        Loader {
            objectName: "custom_viewer_slot"
            active: AppState.external_viewer_choice === 2
            width: page.width
            sourceComponent: CustomViewerFields {}
        }
    }

    SettingHint {
        width: page.width
        text: "Look and feel"
    }

    SettingsCard {
        width: page.width

        SettingRow {
            width: page.width
            title: "Theme"

            ChoiceChip {
                objectName: "theme_choice"
                options: ["Auto", "Light", "Dark"]
                segmentWidth: 58
                framed: true
                label: "Theme"
                selectedIndex: AppState.theme_choice
                onOptionChosen: index => Bridge.set_theme(index)
            }
        }

        Divider {
            width: page.width
        }

        SettingRow {
            width: page.width
            title: "Page preview"

            ToggleSwitch {
                objectName: "preview_switch"
                label: "Page preview"
                checked: AppState.preview_visible_mirror
                onToggled: value => Bridge.set_preview_visible(value)
            }
        }

        Divider {
            width: page.width
        }

        SettingRow {
            width: page.width
            title: "Show Vorn the mole"
            hint: "Digs when you search and reads along while the index works."

            ToggleSwitch {
                objectName: "mascot_switch"
                label: "Show Vorn the mole"
                checked: AppState.show_mascot_mirror
                onToggled: value => Bridge.set_show_mascot(value)
            }
        }

        Divider {
            width: page.width
        }

        SettingRow {
            width: page.width
            title: "Show tips in the dock"
            hint: "Short hints next to Vorn about ranges, scopes, pins and copying."

            ToggleSwitch {
                objectName: "tips_switch"
                label: "Show tips in the dock"
                checked: AppState.show_tips_mirror
                onToggled: value => {
                    AppState.show_tips_mirror = value;
                    Bridge.set_show_tips(value);
                }
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Background"
    }

    SettingsCard {
        objectName: "background_card"
        width: page.width

        SettingRow {
            objectName: "tray_row"
            width: page.width
            title: "Keep running in the tray when closed"
            hint: AppState.tray_available
                ? "Indexing continues after you close the window. Quit from the tray icon."
                : "This desktop has no system tray, so closing the window quits VornPdf."

            // Without a tray there is nothing to keep running in: closing quits whatever the
            // setting says, so the switch shows off and cannot be changed.
            ToggleSwitch {
                objectName: "tray_switch"
                label: "Keep running in the tray when closed"
                enabled: AppState.tray_available
                opacity: enabled ? 1 : 0.45
                checked: AppState.keep_in_tray_mirror && AppState.tray_available
                onToggled: value => {
                    AppState.keep_in_tray_mirror = value;
                    Bridge.set_keep_in_tray(value);
                }
            }
        }

        Divider {
            visible: AppState.launch_at_login_offered
            width: page.width
        }

        SettingRow {
            objectName: "login_row"
            visible: AppState.launch_at_login_offered
            width: page.width
            title: "Start at login"
            hint: "Starts VornPdf quietly in the system tray when you sign in."

            ToggleSwitch {
                objectName: "login_switch"
                label: "Start at login"
                checked: AppState.launch_at_login_mirror
                onToggled: value => {
                    AppState.launch_at_login_mirror = value;
                    Bridge.set_launch_at_login(value);
                }
            }
        }
    }

    SettingHint {
        width: page.width
        text: "Updates"
    }

    SettingsCard {
        objectName: "updates_card"
        width: page.width

        SettingRow {
            objectName: "update_status_row"
            width: page.width
            title: "VornPdf " + AppState.app_version_text
            hint: AppState.update_status_text

            UpdateActionButton {}
        }

        Divider {
            width: page.width
        }

        SettingRow {
            width: page.width
            title: "Check for updates when the app starts"
            hint: "Asks " + page.releaseSite + " for the latest version number. Nothing else is sent. "
                  + "Updating downloads the new version from " + page.releaseSite
                  + ", checks its SHA-256, and restarts the app."

            ToggleSwitch {
                objectName: "update_check_switch"
                label: "Check for updates when the app starts"
                checked: AppState.check_updates_mirror
                onToggled: value => {
                    AppState.check_updates_mirror = value;
                    Bridge.set_check_updates(value);
                }
            }
        }
    }
}
