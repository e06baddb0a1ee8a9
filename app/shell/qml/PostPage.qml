import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The POST tab: the videos and the video maker under a segment bar.
Item {
    id: post
    objectName: "postPage"
    property QtObject store: null
    property bool active: false
    property int segment: 0
    property Item backdrop: null

    // Switches to "Make video" when not there already.
    function show() { if (segment !== 1) segment = 1 }

    ComingScreen {
        anchors.fill: parent
        visible: post.segment === 0
        title: "Videos"
        topRoom: 56
    }
    // The maker lives only while its segment is chosen: made anew each time.
    Loader {
        objectName: "makerLoader"
        anchors.fill: parent
        active: post.segment === 1
        sourceComponent: VideoMakerScreen {
            store: post.store
            topRoom: 64
            onPosted: post.segment = 0
        }
    }

    GlassBox {
        id: segments
        objectName: "segmentBar"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 12
        scale: Math.min(1, (post.width - 16) / implicitWidth)
        radius: 30
        blur: true
        backdrop: post.backdrop
        padding: 5
        implicitWidth: segRow.implicitWidth + 10
        implicitHeight: segRow.implicitHeight + 10
        Row {
            id: segRow
            spacing: 2
            Repeater {
                model: [
                    { label: "Videos", icon: "play", seg: 0 },
                    { label: "Make video", icon: "sparkle", seg: 1 },
                    { label: "New video", icon: "video", seg: -1 }
                ]
                delegate: AbstractButton {
                    id: segButton
                    required property var modelData
                    objectName: "segment"
                    property bool selected: modelData.seg === post.segment
                    implicitHeight: 40
                    implicitWidth: segInner.implicitWidth + 28
                    background: Rectangle {
                        radius: 20
                        opacity: segButton.selected ? 1 : 0
                        Behavior on opacity { NumberAnimation { duration: 180 } }
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#00a884" }
                            GradientStop { position: 0.5; color: "#8b5cf6" }
                            GradientStop { position: 1; color: "#ec4899" }
                        }
                    }
                    contentItem: Item {
                        Row {
                            id: segInner
                            anchors.centerIn: parent
                            spacing: 6
                            Icon { anchors.verticalCenter: parent.verticalCenter; name: segButton.modelData.icon; size: 18
                                   color: segButton.selected ? "#ffffff" : "#3b4a54" }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: segButton.modelData.label
                                textFormat: Text.PlainText
                                font.family: "Inter"
                                font.pixelSize: Math.round(13.5)
                                font.weight: Font.Bold
                                color: segButton.selected ? "#ffffff" : "#3b4a54"
                            }
                        }
                    }
                    // "New video" would ask how to make the post; making it is the maker.
                    onClicked: modelData.seg >= 0 ? post.segment = modelData.seg : post.show()
                }
            }
        }
    }
}
