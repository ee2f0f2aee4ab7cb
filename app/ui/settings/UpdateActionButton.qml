pragma ComponentBehavior: Bound
import QtQuick
import VornPdf
import VornPdf.Controller

// The one button of the update status row: "Check now", "Update" (or "Download" when this copy
// must be fetched by hand) or "Restart now". While a check, download or restart runs it keeps its
// look, says what runs and does nothing.
PushButton {
    id: button

    // 0 check, 1 update, 2 restart
    readonly property int stage: AppState.update_ready ? 2 : AppState.update_available ? 1 : 0

    objectName: "update_action"
    kind: button.stage === 0 ? "plain" : "accent"
    text: {
        const busy = AppState.update_in_progress;
        if (button.stage === 2)
            return busy ? "Restarting…" : "Restart now";
        if (button.stage === 1)
            return busy ? "Updating…" : AppState.update_manual_download ? "Download" : "Update";
        return busy ? "Checking…" : "Check now";
    }
    onClicked: {
        if (AppState.update_in_progress)
            return;
        if (button.stage === 2)
            Bridge.restart_to_update();
        else if (button.stage === 1 && AppState.update_manual_download)
            Bridge.open_download_page("download");
        else if (button.stage === 1)
            Bridge.install_update();
        else
            Bridge.check_for_updates();
    }
}
