import QtQuick
import Quelmo

// One post of the feed on a frosted card: who wrote it and when (with how long a
// video stays), the menu, the text folded to six lines, the photos or the video
// tile, and Like, Comment and Share.
Item {
    id: card
    objectName: "postCard"

    property QtObject store: null
    property QtObject feed: null // the page's FeedScreenState
    property string postId
    property string authorId
    property string authorName
    property string authorPhoto
    property string ageLine
    property string postText
    property bool video: false
    property var media: []
    property real ratio: 1
    property string likeLabel
    property bool liked: false
    property string commentLabel
    property string shareLabel
    property bool mine: false
    property int page: 0
    property bool expanded: false
    property bool sharing: false
    property bool videoOn: false
    property QtObject navigator: null
    property real textScale: 1

    signal authorWanted()
    signal menuWanted(Item anchor)
    signal commentsWanted()
    signal shareWanted()

    implicitHeight: box.implicitHeight

    GlassBox {
        id: box
        width: card.width
        radius: 26
        margin: 6
        topPadding: 12
        bottomPadding: 4
        Column {
            id: body
            width: box.width - 2 * box.margin
            spacing: 10

            // Head: author area (tap: the author sheet), then the menu.
            Item {
                width: body.width
                height: 44
                MouseArea {
                    id: authorArea
                    objectName: "postAuthor"
                    x: 12
                    width: parent.width - 12 - menuButton.width - 4
                    height: parent.height
                    onClicked: card.authorWanted()
                    PersonAvatar {
                        id: avatar
                        anchors.verticalCenter: parent.verticalCenter
                        store: card.store
                        name: card.authorName
                        personId: card.authorId
                        photo: card.authorPhoto
                        size: 40
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        x: avatar.width + 10
                        width: parent.width - x
                        spacing: 1
                        Text {
                            objectName: "postAuthorName"
                            width: parent.width
                            text: Ui.capital(card.authorName)
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.family: "Inter"
                            font.weight: Font.Bold
                            font.pixelSize: Math.round(15 * card.textScale)
                            color: "#111b21"
                        }
                        Text {
                            objectName: "postAge"
                            width: parent.width
                            text: card.ageLine
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.family: "Inter"
                            font.pixelSize: Math.round(12 * card.textScale)
                            color: "#8696a0"
                        }
                    }
                }
                Item {
                    id: menuButton
                    objectName: "postMenu"
                    readonly property bool hovered: menuArea.containsMouse
                    anchors.right: parent.right
                    anchors.rightMargin: 4
                    width: 40
                    height: 40
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: menuArea.pressed ? "#14000000" : "transparent"
                    }
                    FeedIcon { anchors.centerIn: parent; name: "dots"; size: 22; color: "#54656f" }
                    MouseArea {
                        id: menuArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onClicked: card.menuWanted(menuButton)
                    }
                    HoverTip { text: "Menu" }
                }
            }

            // The text: six lines until tapped open.
            Text {
                id: words
                objectName: "postText"
                visible: card.postText.length > 0
                x: 14
                width: body.width - 28
                text: card.postText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: card.expanded ? 100000 : 6
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(14.5 * card.textScale)
                lineHeight: 1.15
                color: "#111b21"
                MouseArea {
                    anchors.fill: parent
                    onClicked: card.feed.toggleText(card.postId)
                }
            }

            // The photos or the video, at the card's inner width.
            Loader {
                id: mediaArea
                objectName: "postMedia"
                active: card.media.length > 0
                visible: active
                width: body.width
                // Whole pixels, so the picture reaches the last row.
                height: active ? Math.round(width / card.ratio) : 0
                sourceComponent: card.video ? videoComponent : photosComponent
            }

            // Like, Comment, Share.
            Row {
                width: body.width
                FeedAction {
                    objectName: "likeAction"
                    width: parent.width / 3
                    icon: card.liked ? "heartFilled" : "heart"
                    color: card.liked ? "#ec4899" : "#667781"
                    label: card.likeLabel
                    textScale: card.textScale
                    onTapped: card.feed.like(card.postId)
                }
                FeedAction {
                    objectName: "commentAction"
                    width: parent.width / 3
                    icon: "comment"
                    label: card.commentLabel
                    textScale: card.textScale
                    onTapped: card.commentsWanted()
                }
                FeedAction {
                    objectName: "shareAction"
                    width: parent.width / 3
                    icon: "share"
                    label: card.shareLabel
                    tappable: !card.sharing
                    textScale: card.textScale
                    onTapped: card.shareWanted()
                }
            }
        }
    }

    Component {
        id: photosComponent
        FeedPhotos {
            store: card.store
            media: card.media
            page: card.page
            onTurned: (page) => card.feed.turnPage(card.postId, page)
        }
    }
    Component {
        id: videoComponent
        FeedVideoTile {
            store: card.store
            navigator: card.navigator
            media: card.media[0]
            on: card.videoOn
            onToggled: (on) => card.feed.setVideo(card.postId, on)
        }
    }
}
