import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// Finding a person by user name or mobile number and starting the chat with them.
Page {
    id: page
    objectName: "newChatScreen"

    required property QtObject store
    property QtObject navigator: null
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: Rectangle { color: "#ffffff" }

    NewChatState {
        id: st
        store: page.store
        navigator: page.navigator
    }
    Component.onCompleted: { st.begin(page); searchField.forceActiveFocus() }

    header: ToolBar {
        implicitHeight: 60
        background: Rectangle {
            color: "#ffffff"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: "#e9edef" }
            ProgressBar {
                objectName: "startingBar"
                visible: st.starting
                indeterminate: true
                anchors.bottom: parent.bottom
                width: parent.width
                height: 3
                background: null
                contentItem: Item {
                    clip: true
                    Rectangle {
                        width: parent.width / 3; height: 3; color: "#00a884"
                        NumberAnimation on x { from: -page.width / 3; to: page.width; duration: 1100; loops: Animation.Infinite; running: st.starting }
                    }
                }
            }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            spacing: 6
            ToolButton {
                objectName: "backArrow"
                contentItem: Item { implicitWidth: 24; implicitHeight: 24; Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                onClicked: page.StackView.view.pop()
            }
            Text {
                Layout.fillWidth: true
                text: "New chat"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.pixelSize: Math.round(19 * page.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 14
            color: "#f0f2f5"
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 12
                spacing: 8
                Icon { name: "search"; size: 18; color: "#667781" }
                TextField {
                    id: searchField
                    objectName: "peopleField"
                    Layout.fillWidth: true
                    placeholderText: "Search by username or mobile number"
                    background: null
                    leftPadding: 0
                    onTextChanged: st.text = text
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            ListView {
                id: people
                objectName: "peopleList"
                anchors.fill: parent
                clip: true
                visible: count > 0
                model: st.people
                header: Text {
                    text: "FOUND"
                    textFormat: Text.PlainText
                    bottomPadding: 8
                    font.pixelSize: Math.round(12 * page.textScale)
                    font.weight: Font.Bold
                    font.letterSpacing: 0.8
                    color: "#008069"
                }
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "personRow"
                    width: people.width
                    height: 62
                    background: Rectangle { radius: 12; color: parent.down ? "#eef2f4" : "transparent" }
                    contentItem: RowLayout {
                        spacing: 12
                        Avatar { size: 44; name: modelData.name; personId: modelData.id; photo: modelData.photo; store: page.store }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 1
                            Text {
                                objectName: "personName"
                                Layout.fillWidth: true
                                text: modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                font.pixelSize: Math.round(15 * page.textScale)
                                font.weight: Font.Bold
                                color: "#111b21"
                            }
                            Text {
                                objectName: "personSub"
                                visible: modelData.sub !== ""
                                text: modelData.sub
                                textFormat: Text.PlainText
                                font.pixelSize: Math.round(13 * page.textScale)
                                color: "#667781"
                            }
                        }
                    }
                    onClicked: st.start(index, page)
                }
            }
            Spinner {
                objectName: "peopleSpinner"
                visible: people.count === 0 && st.searching
                anchors.centerIn: parent
            }
            Text {
                objectName: "peopleEmpty"
                visible: people.count === 0 && !st.searching
                anchors.centerIn: parent
                width: parent.width - 32
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: st.emptyText
                textFormat: Text.PlainText
                color: "#667781"
            }
        }
    }
}
