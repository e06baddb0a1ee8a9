import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Window
import Quelmo

// The "Videos" segment of the POST page: everybody's video posts, one full page
// each in a vertical pager on black. Only the page in view may play, and only
// while the POST tab is shown. Pulled down at the first page, it loads again.
Item {
    id: root
    objectName: "videoFeedScreen"

    property QtObject store: null
    property QtObject navigator: null
    property bool active: false
    property real textScale: 1
    property real topRoom: 64
    readonly property alias feedState: st
    signal postVideo()

    VideoFeedScreenState {
        id: st
        store: root.store
        navigator: root.navigator
        active: root.active
    }

    Rectangle { anchors.fill: parent; color: "#000000"; visible: st.shows !== "empty" }

    Spinner {
        objectName: "videoFeedSpinner"
        anchors.centerIn: parent
        visible: st.shows === "loading"
        color: "#ffffff"
    }

    // No videos: the invitation.
    Item {
        anchors.fill: parent
        visible: st.shows === "empty"
        GlowBackground { anchors.fill: parent }
        Column {
            anchors.centerIn: parent
            spacing: 10
            Rectangle {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 84
                height: 84
                radius: 42
                color: "transparent"
                border.width: 4
                border.color: "#8b5cf6"
                FeedIcon { anchors.centerIn: parent; name: "playFilled"; size: 36; color: "#8b5cf6" }
            }
            Text {
                objectName: "videoFeedEmpty"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "No videos right now"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.weight: Font.Bold
                font.pixelSize: Math.round(20 * root.textScale)
                color: "#111b21"
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Videos stay here for 24 hours."
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(14 * root.textScale)
                color: "#667781"
            }
            FilledButton {
                objectName: "postVideoButton"
                anchors.horizontalCenter: parent.horizontalCenter
                text: "+  Post a video"
                textScale: root.textScale
                onClicked: root.postVideo()
            }
        }
    }

    ListView {
        id: pager
        objectName: "videoPager"
        anchors.fill: parent
        visible: st.shows === "pages"
        model: st.model
        orientation: ListView.Vertical
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.DragAndOvershootBounds
        cacheBuffer: 0
        clip: true
        onCurrentIndexChanged: st.turnTo(currentIndex)
        onDragEnded: if (currentIndex === 0 && verticalOvershoot < -70) st.refresh()

        delegate: VideoPage {
            required property int index
            required postId
            required authorId
            required authorName
            required authorPhoto
            required mine
            required postText
            required posterUrl
            required videoUrl
            required stayLine
            required likeLabel
            required liked
            required commentLabel
            required shareLabel
            required sharing
            width: pager.width
            height: pager.height
            store: root.store
            navigator: root.navigator
            feed: st
            topRoom: root.topRoom
            textScale: root.textScale
            on: root.active && index === st.index
        }
    }

    Spinner {
        objectName: "videoFeedRefreshSpinner"
        visible: st.refreshing && st.shows === "pages"
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.topRoom + 8
        color: "#ffffff"
    }
}
