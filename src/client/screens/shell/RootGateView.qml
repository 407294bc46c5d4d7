import QtQuick
import Quillora.Components
import Quillora.Shell  // this module's own C++ types

// The gates before the account switch; while they run, the loading view.
Item {
    id: gate
    required property QtObject shell  // the AppShell: services and factories
    signal noticeRequested(string text, int milliseconds, string kind)
    readonly property var outcome: shell.rootGate.outcome

    LoadingView {
        anchors.fill: parent
        visible: gate.outcome === RootGate.Loading
        text: "Đang xác thực hệ thống..."
    }
    Loader {
        anchors.fill: parent
        active: gate.outcome === RootGate.Maintenance
        sourceComponent: MaintenanceScreen { message: gate.shell.rootGate.maintenanceMessage }
    }
    Loader {
        anchors.fill: parent
        active: gate.outcome === RootGate.UpdateRequired
        sourceComponent: UpdateRequiredScreen {
            downloadUrl: gate.shell.rootGate.downloadUrl
            onNoticeRequested: text => gate.noticeRequested(text, 4000, "info")
        }
    }
    Loader {
        anchors.fill: parent
        active: gate.outcome === RootGate.AccountSwitch
        sourceComponent: AccountSwitch {
            shell: gate.shell
            firstRun: gate.shell.rootGate.firstRun
            onNoticeRequested: (text, milliseconds, kind) => gate.noticeRequested(text, milliseconds, kind)
        }
    }
}
