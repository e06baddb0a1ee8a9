import QtQuick
import Quelmo

// A post's photos (two or more), one page each, swiped sideways, with a row of
// dots. A single photo is shown without a pager (the post card's FeedPhotoPage).
Item {
    id: pager
    objectName: "feedPhotos"

    property QtObject store: null
    property var media: []
    property int page: 0
    signal turned(int page)

    ListView {
        id: pages
        objectName: "feedPhotoPages"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 200
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        interactive: pager.media.length > 1
        model: pager.media.length
        // The page shown follows the card's state, also when the view is made
        // or reused for a post that was turned before.
        function follow() {
            if (count > 0 && currentIndex !== pager.page) {
                currentIndex = pager.page
                positionViewAtIndex(pager.page, ListView.Beginning)
            }
        }
        onCountChanged: follow()
        Component.onCompleted: follow()
        Connections {
            target: pager
            function onPageChanged() { pages.follow() }
        }
        // Only the user's swipe turns the page.
        onMovementEnded: {
            const i = Math.max(0, Math.min(count - 1, Math.round(contentX / Math.max(1, width))))
            if (i !== pager.page) pager.turned(i)
        }
        delegate: FeedPhotoPage {
            required property int index
            width: pages.width
            height: pages.height
            store: pager.store
            url: pager.media[index] ? pager.media[index].url : ""
        }
    }

    Row {
        objectName: "feedDots"
        visible: pager.media.length >= 2
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        spacing: 5
        Repeater {
            model: pager.media.length >= 2 ? pager.media.length : 0
            Rectangle {
                required property int index
                width: index === pager.page ? 16 : 6
                height: 6
                radius: 3
                color: index === pager.page ? "#ffffffff" : "#99ffffff"
                Behavior on width { NumberAnimation { duration: 200 } }
                Behavior on color { ColorAnimation { duration: 200 } }
            }
        }
    }
}
