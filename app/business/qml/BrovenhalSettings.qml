import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The maker-account section at the top of Settings: the allow switch, the
// website link, the app's logins, the payout details while the platform is on,
// and the build footer.
ColumnLayout {
    id: section
    objectName: "brovenhalSettings"

    required property QtObject store
    readonly property BrovenhalSettingsState settingsState: st

    spacing: 8

    BrovenhalSettingsState {
        id: st
        store: section.store
    }
    Component.onCompleted: st.begin()

    ProgressBar {
        objectName: "brovenhalLoading"
        Layout.fillWidth: true
        visible: !st.loaded && st.error === ""
        indeterminate: true
    }
    RowLayout {
        Layout.fillWidth: true
        visible: !st.loaded && st.error !== ""
        Text {
            objectName: "brovenhalError"
            Layout.fillWidth: true
            text: st.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 13
            color: "#ea0038"
        }
        TextAction { objectName: "brovenhalRetry"; text: "Try again"; onClicked: st.load() }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: st.loaded
        spacing: 8

        MakerHead { text: "Brovenhal" }
        RowLayout {
            objectName: "brovenhalSwitchRow"
            Layout.fillWidth: true
            spacing: 12
            Rectangle {
                width: 38; height: 38; radius: 19
                color: "#00a884"
                Text {
                    anchors.centerIn: parent
                    text: "B"
                    font.family: "Poppins"
                    font.pixelSize: 17
                    font.weight: Font.Bold
                    color: "#ffffff"
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 3
                Text {
                    objectName: "brovenhalTitle"
                    Layout.fillWidth: true
                    text: st.title
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: "#111b21"
                }
                Text {
                    objectName: "brovenhalSubtitle"
                    Layout.fillWidth: true
                    text: st.subtitle
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: 13
                    color: "#667781"
                }
            }
            Switch {
                id: toggle
                objectName: "brovenhalSwitch"
                enabled: !st.busy
                // Shows the loaded state only: it moves once the service has answered.
                checked: st.on
                onToggled: {
                    const value = checked
                    checked = Qt.binding(function() { return st.on })
                    st.set(section, value)
                }
            }
        }
        ItemDelegate {
            objectName: "brovenhalWebsiteRow"
            Layout.fillWidth: true
            visible: st.on
            leftPadding: 50
            background: null
            onClicked: st.openSite(section)
            contentItem: ColumnLayout {
                spacing: 2
                Text {
                    text: "Open Brovenhal website"
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: 15
                    font.weight: Font.Medium
                    color: "#111b21"
                }
                Text {
                    Layout.fillWidth: true
                    text: "Log in there with the same email or mobile number."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: 13
                    color: "#667781"
                }
            }
        }
        LoginDevices {
            Layout.fillWidth: true
            store: section.store
            app: true
        }
        Loader {
            objectName: "payoutHolder"
            Layout.fillWidth: true
            active: st.on
            visible: active
            sourceComponent: PayoutSettings { store: section.store }
        }
        Text {
            objectName: "buildFooter"
            Layout.fillWidth: true
            Layout.topMargin: 10
            horizontalAlignment: Text.AlignHCenter
            text: st.footer
            textFormat: Text.PlainText
            font.family: "Inter"
            font.pixelSize: 12
            color: "#8696a0"
        }
    }
}
