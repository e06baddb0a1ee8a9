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

    NewPostStarter { id: starter }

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
                // "Share something…": the new-post chooser, then the editor.
                onTapped: starter.start(root, root.store, root.navigator, false, false)
            }
        }

        // The card itself is the row (its post's fields are its required
        // properties): one item less per row, and no second copy of each field.
        delegate: PostCard {
            id: card
            x: Math.round((list.width - width) / 2)
            width: root.rowWidth
            store: root.store
            navigator: root.navigator
            feed: st
            textScale: root.textScale
            onMenuWanted: (anchor) => st.menu(card.postId, anchor)
            onCommentsWanted: st.comments(card.postId, card)
            onShareWanted: st.share(card.postId, card)
            onAuthorWanted: st.author(card.postId, card)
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
