import QtQuick
import QtQuick.Window
import Quelmo

// One photo of a post: a faint grey box while it loads, the photo fetched with
// the sign-in cookie, decoded at the shown width and cropped to cover the box,
// or a broken-picture sign on the box when it cannot be had.
Rectangle {
    id: page
    property QtObject store: null
    property string url
    readonly property alias status: picture.status

    color: "#0d000000"

    FeedPicture {
        id: picture
        objectName: "feedPhoto"
        anchors.fill: parent
        store: page.store
        url: page.url
        decodeWidth: Math.round(width * Screen.devicePixelRatio)
        cover: true
    }
    Loader {
        anchors.centerIn: parent
        active: picture.status === "broken"
        sourceComponent: FeedIcon {
            objectName: "feedPhotoBroken"
            name: "broken"
            size: 36
            color: "#8696a0"
        }
    }
}
