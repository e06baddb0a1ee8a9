import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// One call from placing or answering to its end. It cannot be left while the
// call runs and closes itself shortly after the end.
Page {
    id: page
    objectName: "callScreen"

    property alias call: state.call
    property alias store: state.store
    property real textScale: 1
    readonly property bool canGoBack: state.canGoBack

    focus: true
    // Back (the Back key or Escape) goes through the navigator, which asks canGoBack.
    Keys.onBackPressed: state.goBack()
    Keys.onEscapePressed: state.goBack()

    background: Rectangle { color: "#0b141a" }

    CallScreenState {
        id: state
        page: page
    }

    // 1. The background.
    Rectangle {
        objectName: "callGradient"
        anchors.fill: parent
        visible: state.background === "gradient"
        gradient: Gradient {
            GradientStop { position: 0; color: "#1c2a33" }
            GradientStop { position: 1; color: "#05090c" }
        }
    }
    CallVideo {
        objectName: "callRemoteVideo"
        anchors.fill: parent
        visible: state.background === "remote"
        renderer: visible ? state.remoteView : null
    }
    CallVideo {
        objectName: "callLocalBackground"
        anchors.fill: parent
        visible: state.background === "local"
        opacity: 0.85
        mirrored: state.mirrored
        renderer: visible ? state.localView : null
    }
    Rectangle {
        objectName: "callShade"
        anchors.fill: parent
        visible: state.video
        gradient: Gradient {
            GradientStop { position: 0; color: "#99000000" }
            GradientStop { position: 0.25; color: "#00000000" }
            GradientStop { position: 0.7; color: "#00000000" }
            GradientStop { position: 1; color: "#b3000000" }
        }
    }

    // 3. The column.
    Column {
        id: column
        anchors.top: parent.top
        anchors.bottom: controls.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        spacing: 10

        Image {
            objectName: "callLogo"
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/call/ring_logo.png"
            width: 36
            height: 36
            smooth: true
        }
        Row {
            objectName: "callEncrypted"
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6
            Text { text: "🔒"; font.pixelSize: Math.round(12 * page.textScale); anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: "End-to-end encrypted"
                color: "#ccffffff"
                font.family: "Inter"
                font.pixelSize: Math.round(12 * page.textScale)
            }
        }
        Rectangle {
            objectName: "callCameraFailed"
            visible: state.cameraFailedChip
            anchors.horizontalCenter: parent.horizontalCenter
            width: failedText.implicitWidth + 24
            height: failedText.implicitHeight + 10
            radius: height / 2
            color: "#40ffffff"
            Text {
                id: failedText
                anchors.centerIn: parent
                text: "Your camera could not start -- voice only"
                color: "white"
                font.family: "Inter"
                font.pixelSize: Math.round(12 * page.textScale)
            }
        }
        Rectangle {
            objectName: "callWeakNetwork"
            visible: state.weakChip
            anchors.horizontalCenter: parent.horizontalCenter
            width: weakText.implicitWidth + 24
            height: weakText.implicitHeight + 10
            radius: height / 2
            color: "#e6f59e0b"
            Text {
                id: weakText
                anchors.centerIn: parent
                text: "Weak network"
                color: "#1f1300"
                font.family: "Inter"
                font.pixelSize: Math.round(12 * page.textScale)
                font.weight: Font.DemiBold
            }
        }
        Item { width: 1; height: state.remoteShows ? 4 : page.height * 0.08 }
        PersonAvatar {
            objectName: "callAvatar"
            visible: !state.remoteShows
            anchors.horizontalCenter: parent.horizontalCenter
            name: state.name
            personId: state.peerId
            photo: state.photo
            store: state.store
            size: 116
        }
        Text {
            objectName: "callName"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: "white"
            font.family: "Poppins"
            font.pixelSize: Math.round(26 * page.textScale)
            font.weight: Font.Bold
        }
        Text {
            objectName: "callStatus"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.statusLine
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: state.ended ? "#ff8a80" : "#e6ffffff"
            font.family: "Inter"
            font.pixelSize: Math.round(15 * page.textScale)
        }
        Text {
            objectName: "callKind"
            visible: state.kindLine !== ""
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: state.kindLine
            color: "#80ffffff"
            font.family: "Inter"
            font.pixelSize: Math.round(12 * page.textScale)
        }
    }

    // The buttons.
    Column {
        id: controls
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 22
        visible: !state.ended

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 56
            CallRoundButton {
                objectName: "callCamera"
                visible: state.cameraButton
                icon: "📷"
                struck: state.cameraOff
                highlighted: state.cameraOff
                label: "Camera"
                textScale: page.textScale
                onClicked: state.toggleCamera()
            }
            CallRoundButton {
                objectName: "callMute"
                icon: "🎤"
                struck: state.muted
                highlighted: state.muted
                label: "Mute"
                textScale: page.textScale
                onClicked: state.toggleMute()
            }
        }
        CallRoundButton {
            objectName: "callEnd"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "📞"
            iconRotation: 135
            color: "#e53935"
            size: 70
            label: "End"
            textScale: page.textScale
            onClicked: state.hangUp()
        }
    }

    // 2. The picture-in-picture: the own camera over the other side's video.
    CallVideo {
        id: pip
        objectName: "callPip"
        visible: state.pipShows
        width: 108
        height: 156
        radius: 16
        x: page.width - state.pipRight - width
        y: state.pipTop
        mirrored: state.mirrored
        renderer: visible ? state.localView : null

        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            border.color: "#59ffffff"
            border.width: 1
            visible: !pip.hasFrame
        }
        MouseArea {
            anchors.fill: parent
            property point last
            property real moved: 0
            onPressed: function(mouse) { last = mapToItem(page, mouse.x, mouse.y); moved = 0 }
            onPositionChanged: function(mouse) {
                const p = mapToItem(page, mouse.x, mouse.y)
                moved += Math.abs(p.x - last.x) + Math.abs(p.y - last.y)
                state.dragPip(p.x - last.x, p.y - last.y, page.width, page.height)
                last = p
            }
            onClicked: if (moved < 6) state.switchCamera()
        }
    }
}
