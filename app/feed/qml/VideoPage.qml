import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quelmo

// One video post as a full page: room for the segment bar, the poster fitted on
// black (no moving picture is drawn; the sound plays while the page is on), an
// error mark when the video cannot be played, then the author, the words, the
// stay and the action bar.
Item {
    id: page
    objectName: "videoPage"

    property QtObject store: null
    property QtObject navigator: null
    property QtObject feed: null
    property real topRoom: 64
    property real textScale: 1
    property bool on: false

    property string postId
    property string authorId
    property string authorName
    property string authorPhoto
    property bool mine: false
    property string postText
    property string posterUrl
    property string videoUrl
    property string stayLine
    property string likeLabel
    property bool liked: false
    property string commentLabel
    property string shareLabel
    property bool sharing: false
    readonly property alias playback: playback

    VideoPlayback {
        id: playback
        store: page.store
        navigator: page.navigator
        item: page
        url: page.videoUrl
        // A post without a video never makes a player.
        active: page.on && page.videoUrl !== ""
    }

    Column {
        anchors.fill: parent
        Item { width: 1; height: page.topRoom }
        Item {
            id: picture
            width: parent.width
            height: parent.height - page.topRoom - info.height - 82
            FeedPicture {
                objectName: "videoPoster"
                anchors.fill: parent
                visible: page.posterUrl !== ""
                store: page.store
                url: page.posterUrl
                decodeWidth: Math.round(width * Screen.devicePixelRatio)
                cover: false
            }
            FeedIcon {
                objectName: "videoPageError"
                anchors.centerIn: parent
                visible: playback.failed
                name: "error"
                size: 72
                color: "#b3ffffff"
            }
        }
        Item {
            id: info
            width: parent.width
            height: infoColumn.implicitHeight
            Column {
                id: infoColumn
                x: (parent.width - width) / 2
                width: Math.min(parent.width - 24, 560)
                spacing: 8
                Item {
                    objectName: "videoAuthor"
                    width: parent.width
                    height: 40
                    Row {
                        spacing: 10
                        anchors.verticalCenter: parent.verticalCenter
                        PersonAvatar {
                            anchors.verticalCenter: parent.verticalCenter
                            store: page.store
                            name: page.authorName
                            personId: page.authorId
                            photo: page.authorPhoto
                            size: 36
                        }
                        Text {
                            objectName: "videoAuthorName"
                            anchors.verticalCenter: parent.verticalCenter
                            width: infoColumn.width - 50
                            text: Ui.capital(page.authorName)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Inter"
                            font.weight: Font.Bold
                            font.pixelSize: Math.round(15 * page.textScale)
                            color: "#ffffff"
                        }
                    }
                    MouseArea { anchors.fill: parent; onClicked: page.feed.author(page.postId, page) }
                }
                Text {
                    objectName: "videoText"
                    visible: page.postText !== ""
                    width: parent.width
                    text: page.postText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: Math.round(14 * page.textScale)
                    color: "#ffffff"
                }
                Text {
                    objectName: "videoStay"
                    visible: page.stayLine !== ""
                    text: page.stayLine
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(12.5 * page.textScale)
                    color: "#b3ffffff"
                }
                Rectangle {
                    objectName: "videoActions"
                    width: parent.width
                    height: 48
                    radius: 22
                    color: "#8c111b21"
                    border.width: 1
                    border.color: "#33ffffff"
                    Row {
                        anchors.fill: parent
                        VideoAction {
                            objectName: "likeAction"
                            width: parent.width / 4
                            height: parent.height
                            icon: page.liked ? "heartFilled" : "heart"
                            color: page.liked ? "#ec4899" : "#ffffff"
                            label: page.likeLabel
                            onTapped: page.feed.like(page.postId)
                        }
                        VideoAction {
                            objectName: "commentAction"
                            width: parent.width / 4
                            height: parent.height
                            icon: "comment"
                            label: page.commentLabel
                            onTapped: page.feed.comments(page.postId, page)
                        }
                        VideoAction {
                            objectName: "shareAction"
                            width: parent.width / 4
                            height: parent.height
                            icon: "share"
                            label: page.shareLabel
                            tappable: !page.sharing
                            onTapped: page.feed.share(page.postId, page)
                        }
                        AbstractButton {
                            id: menuButton
                            objectName: "videoMenu"
                            width: parent.width / 4
                            height: parent.height
                            hoverEnabled: true
                            HoverTip { text: "Menu" }
                            contentItem: Item { FeedIcon { anchors.centerIn: parent; name: "dots"; color: "#ffffff" } }
                            onClicked: page.feed.menu(page.postId, menuButton)
                        }
                    }
                }
            }
        }
    }
}
