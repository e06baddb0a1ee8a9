import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quelmo

// The post editor: the words and the chosen photos, posters or video, the add
// buttons and "Post", which puts the files up one by one and makes the post.
Page {
    id: page
    objectName: "createPostScreen"

    property QtObject store: null
    property QtObject navigator: null
    property bool video: false
    property string mode: "write"
    property real textScale: 1
    readonly property alias editor: st

    CreatePostScreenState {
        id: st
        store: page.store
        page: page
        video: page.video
        mode: page.mode
        onFocusText: input.forceActiveFocus()
        onTextReplaced: (text) => { input.text = text }
        onDone: page.close()
    }

    // Closed when it is the page on top.
    function close() {
        if (StackView.view && StackView.view.currentItem === page) StackView.view.pop()
    }

    // Once drawn, the page acts on the choice that opened it.
    Component.onCompleted: Qt.callLater(st.opened)

    background: GlowBackground {}

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 40
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: column
            x: (parent.width - width) / 2
            y: 12
            width: Math.min(page.width - 24, 620)
            spacing: 12

            Row {
                spacing: 6
                ToolButton {
                    objectName: "backArrow"
                    width: 44
                    height: 44
                    background: Rectangle { radius: 22; color: parent.hovered ? "#ffffff" : "transparent" }
                    contentItem: Item { Icon { anchors.centerIn: parent; name: "back"; color: "#111b21" } }
                    onClicked: page.close()
                }
                Text {
                    objectName: "editorTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: page.video ? "New video" : "New post"
                    textFormat: Text.PlainText
                    font.family: "Poppins"
                    font.weight: Font.Bold
                    font.pixelSize: Math.round(22 * page.textScale)
                    color: "#111b21"
                }
            }

            GlassBox {
                width: parent.width
                radius: 24
                padding: 16
                implicitHeight: inner.implicitHeight + 32
                Column {
                    id: inner
                    width: parent.width - 32
                    spacing: 12

                    Item {
                        width: parent.width
                        height: 40
                        Row {
                            spacing: 10
                            anchors.verticalCenter: parent.verticalCenter
                            PersonAvatar {
                                anchors.verticalCenter: parent.verticalCenter
                                store: page.store
                                name: st.userName
                                personId: st.userId
                                photo: st.userPhoto
                                size: 38
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: Ui.capital(st.userName)
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.weight: Font.Bold
                                font.pixelSize: Math.round(15 * page.textScale)
                                color: "#111b21"
                            }
                        }
                        Row {
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 4
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: "globe"; size: 16; color: "#667781" }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: "Everybody"
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(13 * page.textScale)
                                color: "#667781"
                            }
                        }
                    }

                    ScrollView {
                        width: parent.width
                        readonly property real lineHeight: input.font.pixelSize * 1.35
                        height: Math.max(3 * lineHeight, Math.min(10 * lineHeight, input.contentHeight)) + 16
                        TextArea {
                            id: input
                            objectName: "postText"
                            wrapMode: TextEdit.Wrap
                            textFormat: TextEdit.PlainText
                            placeholderText: page.video ? "Say something about your video" : "What do you want to share?"
                            font.family: "Inter"
                            font.pixelSize: Math.round(16 * page.textScale)
                            color: "#111b21"
                            background: null
                            // At most 2000 characters, without a counter.
                            onTextChanged: {
                                if (length > 2000) {
                                    const at = Math.min(cursorPosition, 2000)
                                    text = text.substring(0, 2000)
                                    cursorPosition = at
                                }
                                st.text = text
                            }
                        }
                    }

                    Flow {
                        visible: st.picks.length > 0
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: st.picks
                            delegate: Item {
                                id: thumb
                                required property var modelData
                                required property int index
                                objectName: "pickThumb"
                                width: 96
                                height: 96
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 14
                                    clip: true
                                    color: thumb.modelData.video ? "#1f2c34" : "#e9edef"
                                    Icon {
                                        visible: thumb.modelData.video
                                        anchors.centerIn: parent
                                        name: "video"
                                        size: 30
                                        color: "#ffffff"
                                    }
                                    FeedPicture {
                                        objectName: "pickPoster"
                                        visible: thumb.modelData.key !== ""
                                        anchors.fill: parent
                                        store: page.store
                                        url: thumb.modelData.url
                                        decodeWidth: 200
                                        cover: true
                                    }
                                    BytesThumb {
                                        objectName: "pickPhoto"
                                        visible: !thumb.modelData.video && thumb.modelData.key === ""
                                        anchors.fill: parent
                                        source: st
                                        index: thumb.index
                                        decodeWidth: 200
                                    }
                                }
                                AbstractButton {
                                    objectName: "pickRemove"
                                    x: parent.width - width - 2
                                    y: 2
                                    width: 22
                                    height: 22
                                    background: Rectangle { radius: 11; color: "#cc111b21" }
                                    contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 12; color: "#ffffff" } }
                                    onClicked: st.removePick(thumb.index)
                                }
                            }
                        }
                    }

                    Row {
                        spacing: 8
                        OutlinedAction {
                            objectName: "addVideo"
                            visible: page.video
                            enabled: !st.busy
                            text: "Gallery"
                            textScale: page.textScale
                            onClicked: st.chooseVideo()
                        }
                        OutlinedAction {
                            objectName: "addPhotos"
                            visible: !page.video
                            enabled: !st.busy
                            text: "Photos"
                            textScale: page.textScale
                            onClicked: st.photos()
                        }
                        OutlinedAction {
                            objectName: "addPoster"
                            visible: !page.video
                            enabled: !st.busy
                            text: "Ilsena"
                            textScale: page.textScale
                            onClicked: st.ilsena()
                        }
                    }

                    Text {
                        width: parent.width
                        text: page.video
                              ? "One video from your gallery or the camera, up to 90 seconds. It shows on the POST page for 24 hours."
                              : "Up to 10 photos -- or let Ilsena make a poster. Posts stay until you delete them."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.family: "Inter"
                        font.pixelSize: Math.round(12.5 * page.textScale)
                        color: "#667781"
                    }

                    FilledButton {
                        objectName: "postButton"
                        width: parent.width
                        enabled: !st.busy
                        text: st.busy ? (st.status !== "" ? st.status : "Please wait…") : "Post"
                        textScale: page.textScale
                        onClicked: st.post()
                    }
                }
            }
        }
    }
}
