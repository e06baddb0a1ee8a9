import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// Where the account is logged in: this app's logins (app: true) or the maker
// website's, each but this device's with "Log out".
ColumnLayout {
    id: section
    objectName: app ? "appLogins" : "webLogins"

    required property QtObject store
    property bool app: true
    readonly property LoginDevicesState devicesState: st

    spacing: 6

    LoginDevicesState {
        id: st
        store: section.store
        app: section.app
    }
    Component.onCompleted: st.begin()

    MakerHead { text: st.heading }
    ProgressBar {
        Layout.fillWidth: true
        visible: !st.loaded && st.error === ""
        indeterminate: true
    }
    RowLayout {
        Layout.fillWidth: true
        visible: st.error !== ""
        Text {
            objectName: "loginsError"
            Layout.fillWidth: true
            text: st.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.family: "Inter"
            font.pixelSize: 13
            color: "#ea0038"
        }
        TextAction { objectName: "loginsRetry"; text: "Try again"; onClicked: st.load() }
    }
    Text {
        objectName: "loginsEmpty"
        Layout.fillWidth: true
        visible: st.loaded && st.rows.length === 0
        text: st.emptyText
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Inter"
        font.pixelSize: 13
        color: "#667781"
    }
    Repeater {
        model: st.rows
        RowLayout {
            id: row
            objectName: "loginRow"
            required property var modelData
            required property int index
            property string what: modelData.what
            property string icon: modelData.icon
            Layout.fillWidth: true
            Layout.preferredHeight: 54
            spacing: 12
            LineIcon {
                objectName: "loginIcon"
                width: 24; height: 24
                stroke: 1.8
                color: row.modelData.here ? "#00a884" : "#8696a0"
                path: row.icon === "globe"
                      ? "M12 21a9 9 0 1 0 0-18 9 9 0 0 0 0 18z M3 12h18 M12 3c2.5 2.6 3.8 5.6 3.8 9s-1.3 6.4-3.8 9 M12 3c-2.5 2.6-3.8 5.6-3.8 9s1.3 6.4 3.8 9"
                      : row.icon === "desktop"
                        ? "M3.5 5h17v11h-17z M9 20h6 M12 16v4"
                        : "M7.5 2.5h9a1 1 0 0 1 1 1v17a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1v-17a1 1 0 0 1 1-1z M11 18.5h2"
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: row.modelData.what
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: 14
                    font.weight: Font.Medium
                    color: "#111b21"
                }
                Text {
                    objectName: "loginSubtitle"
                    Layout.fillWidth: true
                    text: row.modelData.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: 13
                    color: row.modelData.here ? "#00a884" : "#667781"
                }
            }
            TextAction {
                objectName: "loginLogOut"
                visible: !row.modelData.here
                tint: "#ea0038"
                text: "Log out"
                onClicked: st.logOut(section, row.index)
            }
        }
    }
}
