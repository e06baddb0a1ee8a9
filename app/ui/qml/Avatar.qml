import QtQuick
import QtQuick.Window
import Quelmo

// A round avatar: the picture when the store has one that decodes, else a
// coloured circle with the initials (or a group sign). With `ring`, a white
// border and a soft shadow.
Item {
    id: avatar
    objectName: "avatar"

    property string name
    property string personId
    property string photo
    property QtObject store: null
    property real size: 40
    property bool group: false
    property bool ring: false

    readonly property bool showsPicture: picture.ready
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown

    width: size
    height: size
    implicitWidth: size
    implicitHeight: size

    // The ring's soft shadow is one small image every avatar shares, drawn under
    // it: a layer and an effect of its own per avatar cost a list more under GL
    // than all its other drawing. The disc fills three quarters of the image.
    Image {
        objectName: "avatarShadow"
        visible: avatar.ring && avatar.effects
        source: visible ? "avatar_shadow.png" : ""
        width: avatar.size * 4 / 3
        height: width
        x: (avatar.size - width) / 2
        y: x + 1
        smooth: true
    }

    Rectangle {
        id: disc
        objectName: "avatarDisc"
        anchors.fill: parent
        radius: width / 2
        visible: !picture.ready
        color: avatar.group ? "#dfe5e7" : Ui.colorOf(avatar.personId)

        Text {
            objectName: "avatarInitials"
            anchors.centerIn: parent
            visible: !avatar.group
            text: Ui.initialsOf(avatar.name)
            textFormat: Text.PlainText
            color: "#ffffff"
            font.family: "Poppins"
            font.weight: Font.DemiBold
            font.pixelSize: Math.max(1, 0.36 * avatar.size)
            lineHeightMode: Text.ProportionalHeight
            lineHeight: 1.0
        }

        // The group sign: two heads and shoulders in white; made for groups only
        // (a canvas per avatar would cost every long list of people).
        Loader {
            anchors.centerIn: parent
            active: avatar.group
            sourceComponent: Canvas {
                objectName: "avatarGroup"
                width: Math.max(1, 0.52 * avatar.size)
                height: width
                onWidthChanged: requestPaint()
                onPaint: {
                    const ctx = getContext("2d")
                    const s = width
                    ctx.reset()
                    ctx.fillStyle = "#ffffff"
                    ctx.beginPath(); ctx.arc(s * 0.36, s * 0.32, s * 0.16, 0, 2 * Math.PI); ctx.fill()
                    ctx.beginPath(); ctx.arc(s * 0.68, s * 0.36, s * 0.13, 0, 2 * Math.PI); ctx.fill()
                    ctx.beginPath(); ctx.arc(s * 0.36, s * 0.92, s * 0.3, Math.PI, 2 * Math.PI); ctx.fill()
                    ctx.beginPath(); ctx.arc(s * 0.72, s * 0.9, s * 0.24, Math.PI, 2 * Math.PI); ctx.fill()
                }
            }
        }
    }

    AvatarPicture {
        id: picture
        objectName: "avatarPicture"
        anchors.fill: parent
        visible: ready
        store: avatar.store
        photo: avatar.photo
        decodeSize: Math.round(avatar.size * Screen.devicePixelRatio)
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        visible: avatar.ring
        color: "transparent"
        border.width: 2
        border.color: "#ffffff"
    }
}
