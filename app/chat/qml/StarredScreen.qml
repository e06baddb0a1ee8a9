import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The messages starred on this device, newest first; a tap opens the chat at
// that message in the place of this page.
Page {
    id: page
    objectName: "starredScreen"

    required property QtObject store
    property QtObject navigator: null
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: GlowBackground {}

    StarredState {
        id: st
        store: page.store
        navigator: page.navigator
    }

    header: PageTitleBar {
        title: "Starred messages"
        textScale: page.textScale
        onClosed: if (page.StackView.view) page.StackView.view.pop()
    }

    Spinner {
        objectName: "starredLoading"
        anchors.centerIn: parent
        visible: !st.loaded
        running: !st.loaded
        width: 32
        height: 32
    }

    Text {
        objectName: "starredEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 360)
        visible: st.loaded && st.rows.length === 0
        horizontalAlignment: Text.AlignHCenter
        text: "No starred messages. Press a message and choose Star to keep it here."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Inter"
        font.pixelSize: Math.round(14.5 * page.textScale)
        color: "#8696a0"
    }

    ListView {
        id: list
        objectName: "starredList"
        anchors.fill: parent
        anchors.topMargin: 4
        visible: st.loaded && st.rows.length > 0
        clip: true
        model: st.rows
        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "starredRow"
            property string title: modelData.title
            property string line: modelData.line
            width: ListView.view.width
            leftPadding: 18
            rightPadding: 18
            topPadding: 12
            bottomPadding: 12
            background: Rectangle {
                color: parent.down ? "#f0f2f5" : parent.hovered ? "#f7f8fa" : "#00ffffff"
                Rectangle { anchors.bottom: parent.bottom; x: 56; width: parent.width - 56; height: 1; color: "#e9edef" }
            }
            onClicked: st.open(index, page)
            contentItem: RowLayout {
                spacing: 14
                Icon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 2
                    name: "star"
                    size: 22
                    color: "#f5b301"
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 10
                        Text {
                            objectName: "starredTitle"
                            Layout.fillWidth: true
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "Inter"
                            font.pixelSize: Math.round(15 * page.textScale)
                            font.weight: Font.DemiBold
                            color: "#111b21"
                        }
                        Text {
                            objectName: "starredTime"
                            text: modelData.time
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(12 * page.textScale)
                            color: "#667781"
                        }
                    }
                    Text {
                        objectName: "starredLine"
                        Layout.fillWidth: true
                        text: modelData.line
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: "Inter"
                        font.pixelSize: Math.round(14 * page.textScale)
                        color: "#3b4a54"
                    }
                }
            }
        }
    }
}
