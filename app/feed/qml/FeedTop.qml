import QtQuick
import Quelmo

// The feed's head: the title, its line, and the frosted "Share something…" panel
// that opens the new-post choice.
Column {
    id: top
    objectName: "feedTop"

    property QtObject store: null
    property string userId
    property string userName
    property string userPhoto
    property real textScale: 1
    signal tapped()

    spacing: 4
    bottomPadding: 8

    Text {
        objectName: "feedTitle"
        x: 8
        text: "Community"
        textFormat: Text.PlainText
        font.family: "Poppins"
        font.weight: Font.Bold
        font.pixelSize: Math.round(26 * top.textScale)
        color: "#111b21"
    }
    Text {
        x: 8
        text: "What everybody on Quelmo shares"
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(13.5 * top.textScale)
        color: "#667781"
    }
    Item { width: 1; height: 8 }
    GlassBox {
        id: panel
        objectName: "feedShare"
        width: top.width
        height: 64
        radius: 26
        margin: 0
        Row {
            x: 12
            width: panel.width - 24
            height: 64
            spacing: 10
            PersonAvatar {
                anchors.verticalCenter: parent.verticalCenter
                store: top.store
                name: top.userName
                personId: top.userId
                photo: top.userPhoto
                size: 40
            }
            Text {
                objectName: "feedShareHint"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 40 - 2 * 26 - 3 * parent.spacing
                text: "Share something…"
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(15 * top.textScale)
                color: "#8696a0"
            }
            FeedIcon { anchors.verticalCenter: parent.verticalCenter; name: "image"; size: 24; color: "#00a884" }
            FeedIcon { anchors.verticalCenter: parent.verticalCenter; name: "sparkle"; size: 24; color: "#8b5cf6" }
        }
        MouseArea {
            anchors.fill: parent
            onClicked: top.tapped()
        }
    }
}
