import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The Community tab: everybody's photo and text posts as cards under the page
// head, at most 560 wide. Older posts come in near the end of the list; pulled
// down, or shown again, it fetches the newest page.
Item {
    id: root
    objectName: "feedScreen"

    property QtObject store: null
    property QtObject navigator: null
    property bool active: false
    property real textScale: 1
    readonly property alias feedState: st
    readonly property real rowWidth: Math.min(list.width, 560)

    FeedScreenState {
        id: st
        store: root.store
        navigator: root.navigator
        active: root.active
    }

    GlowBackground { anchors.fill: parent }

    ListView {
        id: list
        objectName: "feedList"
        anchors.fill: parent
        model: st.model
        cacheBuffer: 1200
        topMargin: 8
        bottomMargin: 98
        // Short lists can be pulled too.
        boundsBehavior: Flickable.DragAndOvershootBounds
        reuseItems: true
        onDragEnded: if (verticalOvershoot < -70) st.refresh()
        onContentYChanged: st.scrolled(contentY - originY + topMargin,
                                       contentHeight + topMargin + bottomMargin - height)

        header: Item {
            width: list.width
            height: top.height
            FeedTop {
                id: top
                x: (parent.width - width) / 2
                width: root.rowWidth - 12
                store: root.store
                userId: st.userId
                userName: st.userName
                userPhoto: st.userPhoto
                textScale: root.textScale
            }
        }

        delegate: Item {
            id: row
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

            width: list.width
            height: card.implicitHeight
            PostCard {
                id: card
                x: (parent.width - width) / 2
                width: root.rowWidth
                store: root.store
                navigator: root.navigator
                feed: st
                postId: row.postId
                authorId: row.authorId
                authorName: row.authorName
                authorPhoto: row.authorPhoto
                ageLine: row.ageLine
                postText: row.postText
                video: row.video
                media: row.media
                ratio: row.ratio
                likeLabel: row.likeLabel
                liked: row.liked
                commentLabel: row.commentLabel
                shareLabel: row.shareLabel
                mine: row.mine
                page: row.page
                expanded: row.expanded
                sharing: row.sharing
                videoOn: row.videoOn
                textScale: root.textScale
                onMenuWanted: (anchor) => st.menu(row.postId, anchor)
                onCommentsWanted: st.comments(row.postId, card)
                onShareWanted: st.share(row.postId, card)
                onAuthorWanted: st.author(row.postId, card)
            }
        }

        footer: Item {
            width: list.width
            height: st.footer === "empty" ? 120 : st.footer === "spinner" ? 56 : 12
            Spinner {
                objectName: "feedFooterSpinner"
                anchors.centerIn: parent
                visible: st.footer === "spinner"
                color: "#00a884"
            }
            Text {
                objectName: "feedEmpty"
                anchors.centerIn: parent
                visible: st.footer === "empty"
                text: "No posts yet. Be the first!"
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(15 * root.textScale)
                color: "#667781"
            }
        }
    }

    Spinner {
        objectName: "feedRefreshSpinner"
        visible: st.refreshing
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
    }
}
