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
    required property string postId
    required property string authorId
    required property string authorName
    required property string authorPhoto
    required property string ageLine
    required property string postText
    required property bool video
    required property var media
    required property real ratio
    required property string likeLabel
    required property bool liked
    required property string commentLabel
    required property string shareLabel
    required property bool mine
    required property int page
    required property bool expanded
    required property bool sharing
    required property bool videoOn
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
        // Laid out by hand on whole pixels: a fractional place would have the
        // software renderer filter every picture below it on every frame.
        Item {
            id: body
            width: box.width - 2 * box.margin
            height: actions.y + actions.height

            // Head: author area (tap: the author sheet), then the menu.
            MouseArea {
                id: authorArea
                objectName: "postAuthor"
                x: 12
                width: parent.width - 12 - menuButton.width - 4
                height: 44
                onClicked: card.authorWanted()
                PersonAvatar {
                    id: avatar
                    y: 2
                    store: card.store
                    name: card.authorName
                    personId: card.authorId
                    photo: card.authorPhoto
                    size: 40
                }
                Text {
                    id: authorName
                    objectName: "postAuthorName"
                    x: avatar.width + 10
                    y: Math.round((44 - height - 1 - age.height) / 2)
                    width: parent.width - x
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
                    id: age
                    objectName: "postAge"
                    x: authorName.x
                    y: authorName.y + authorName.height + 1
                    width: authorName.width
                    text: card.ageLine
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.family: "Inter"
                    font.pixelSize: Math.round(12 * card.textScale)
                    color: "#8696a0"
                }
            }
            Item {
                id: menuButton
                objectName: "postMenu"
                readonly property bool hovered: menuArea.containsMouse
                x: parent.width - 4 - width
                y: 2
                width: 40
                height: 40
                Rectangle {
                    anchors.fill: parent
                    radius: 20
                    visible: menuArea.pressed
                    color: "#14000000"
                }
                FeedIcon { x: 9; y: 9; name: "dots"; size: 22; color: "#54656f" }
                MouseArea {
                    id: menuArea
                    anchors.fill: parent
                    hoverEnabled: true
                    onClicked: card.menuWanted(menuButton)
                }
                // Made only once the pointer rests on the button.
                Loader {
                    active: menuButton.hovered
                    sourceComponent: HoverTip { target: menuButton; text: "Menu" }
                }
            }

            // The text: six lines until tapped open.
            Text {
                id: words
                objectName: "postText"
                visible: card.postText.length > 0
                x: 14
                y: 54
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

            // The photos or the video, at the card's inner width: a pager only
            // for several photos.
            Loader {
                id: mediaArea
                objectName: "postMedia"
                active: card.media.length > 0
                visible: active
                y: (words.visible ? Math.round(words.y + words.height) : 44) + 10
                width: body.width
                // Whole pixels, so the picture reaches the last row.
                height: active ? Math.round(width / card.ratio) : 0
                sourceComponent: card.video ? videoComponent
                                            : card.media.length > 1 ? photosComponent : photoComponent
            }

            // Like, Comment, Share.
            Item {
                id: actions
                y: mediaArea.active ? mediaArea.y + mediaArea.height + 10 : mediaArea.y
                width: body.width
                height: 40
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
                    x: Math.round(parent.width / 3)
                    width: parent.width / 3
                    icon: "comment"
                    label: card.commentLabel
                    textScale: card.textScale
                    onTapped: card.commentsWanted()
                }
                FeedAction {
                    objectName: "shareAction"
                    x: Math.round(2 * parent.width / 3)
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
        id: photoComponent
        FeedPhotoPage {
            objectName: "feedPhotos"
            store: card.store
            url: card.media[0] ? card.media[0].url : ""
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
