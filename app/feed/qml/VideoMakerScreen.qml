import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The "Make video" segment of the POST page: the script, the size, the photos,
// Ilsena's voice and the make button, then the account's video jobs. The POST
// page's segment bar lies over the top of the list. Pulled down, it loads again.
Item {
    id: root
    objectName: "videoMakerScreen"

    property QtObject store: null
    property bool shown: true
    property real textScale: 1
    property real topRoom: 64
    readonly property alias maker: st
    signal posted()

    VideoMakerScreenState {
        id: st
        store: root.store
        page: root
        onPosted: root.posted()
    }

    GlowBackground { anchors.fill: parent }

    Flickable {
        id: list
        objectName: "makerList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + root.topRoom + 98
        boundsBehavior: Flickable.DragAndOvershootBounds
        onDragEnded: if (verticalOvershoot < -70) st.start()

        Column {
            id: column
            y: root.topRoom
            x: (list.width - width) / 2
            width: Math.min(list.width - 16, 560)
            spacing: 12

            // The script.
            MakerCard {
                width: parent.width
                textScale: root.textScale
                Row {
                    spacing: 12
                    width: parent.width
                    Rectangle {
                        width: 44
                        height: 44
                        radius: 22
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: "#8b5cf6" }
                            GradientStop { position: 1; color: "#ec4899" }
                        }
                        Icon { anchors.centerIn: parent; name: "sparkle"; size: 22; color: "#ffffff" }
                    }
                    Column {
                        width: parent.width - 56
                        spacing: 2
                        Text {
                            objectName: "makerTitle"
                            width: parent.width
                            text: "Make a video with Ilsena"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Poppins"
                            font.weight: Font.Bold
                            font.pixelSize: Math.round(20 * root.textScale)
                            color: "#111b21"
                        }
                        Text {
                            width: parent.width
                            text: "Apni script likhein — Ilsena wahi bolkar video banayegi"
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: "Inter"
                            font.pixelSize: Math.round(13 * root.textScale)
                            color: "#667781"
                        }
                    }
                }
                Rectangle {
                    width: parent.width
                    height: scriptBox.height + 4
                    radius: 16
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: "#00a884" }
                        GradientStop { position: 0.5; color: "#8b5cf6" }
                        GradientStop { position: 1; color: "#ec4899" }
                    }
                    Rectangle {
                        id: scriptBox
                        x: 2
                        y: 2
                        width: parent.width - 4
                        radius: 14
                        color: "#ffffff"
                        readonly property real lineHeight: script.font.pixelSize * 1.35
                        height: Math.max(2 * lineHeight, Math.min(6 * lineHeight, script.contentHeight)) + 24 + 18
                        ScrollView {
                            id: scriptScroll
                            x: 12
                            y: 10
                            width: parent.width - 24
                            height: parent.height - 10 - 26
                            TextArea {
                                id: script
                                objectName: "makerScript"
                                enabled: !st.locked
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                placeholderText: "Jaise: Dhelan Mobile, Jaipur. Naye phone, repair aur EMI sab ek jagah. Aaj hi aaiye!"
                                font.family: "Inter"
                                font.pixelSize: Math.round(15 * root.textScale)
                                color: "#111b21"
                                background: null
                                padding: 0
                                // Beyond 450 characters typing is refused: the state keeps the first 450.
                                onTextChanged: {
                                    st.script = text
                                    if (text !== st.script) {
                                        const at = Math.min(cursorPosition, st.script.length)
                                        text = st.script
                                        cursorPosition = at
                                    }
                                }
                                Connections {
                                    target: st
                                    function onShownChanged() { if (script.text !== st.script) script.text = st.script }
                                }
                            }
                        }
                        Text {
                            objectName: "makerCounter"
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.margins: 8
                            text: st.counter
                            textFormat: Text.PlainText
                            font.family: "Inter"
                            font.pixelSize: Math.round(12 * root.textScale)
                            color: "#8696a0"
                        }
                    }
                }
            }

            // The size.
            MakerCard {
                width: parent.width
                title: "Size"
                icon: "image"
                tint: "#00a884"
                textScale: root.textScale
                Row {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: st.formats
                        delegate: MakerChip {
                            required property var modelData
                            objectName: "formatChip"
                            property string key: modelData.key
                            width: (parent.width - 16) / 3
                            line: modelData.label
                            under: modelData.ratio
                            chosen: st.format === modelData.key
                            enabled: !st.locked
                            textScale: root.textScale
                            onClicked: st.setFormat(modelData.key)
                        }
                    }
                }
            }

            // The photos.
            MakerCard {
                width: parent.width
                title: "Photos"
                icon: "image"
                tint: "#ec4899"
                side: st.photoCount + "/5"
                textScale: root.textScale
                Row {
                    height: 56
                    spacing: 8
                    Repeater {
                        model: st.photoCount
                        delegate: Item {
                            required property int index
                            objectName: "makerThumb"
                            width: 54
                            height: 54
                            anchors.verticalCenter: parent.verticalCenter
                            Rectangle {
                                anchors.fill: parent
                                radius: 12
                                color: "#e9edef"
                                clip: true
                                MakerThumb {
                                    objectName: "makerThumbPicture"
                                    anchors.fill: parent
                                    maker: st
                                    index: parent.parent.index
                                }
                            }
                            AbstractButton {
                                objectName: "thumbRemove"
                                x: parent.width - width + 4
                                y: -4
                                width: 20
                                height: 20
                                background: Rectangle { radius: 10; color: "#cc111b21" }
                                contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 12; color: "#ffffff" } }
                                onClicked: st.removePhoto(parent.index)
                            }
                        }
                    }
                    AbstractButton {
                        objectName: "makerAddPhoto"
                        visible: st.photoCount < 5
                        enabled: !st.locked
                        width: 54
                        height: 54
                        anchors.verticalCenter: parent.verticalCenter
                        opacity: enabled ? 1 : 0.45
                        background: Rectangle { radius: 12; color: "#fff5f9"; border.width: 1.5; border.color: "#ec4899" }
                        contentItem: Item { Icon { anchors.centerIn: parent; name: "add"; size: 22; color: "#ec4899" } }
                        onClicked: st.addPhotos()
                    }
                }
            }

            // The voice.
            MakerCard {
                objectName: "voiceCard"
                visible: st.voices.length > 0
                width: parent.width
                title: "🎙 Ilsena ki awaaz (Realistic HD)"
                side: "▶ सुनें और चुनें"
                textScale: root.textScale
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: st.voices
                        delegate: Rectangle {
                            id: voiceChip
                            required property var modelData
                            objectName: "voiceChip"
                            property string voiceId: modelData.id
                            property bool chosen: modelData.chosen
                            opacity: modelData.usable ? 1 : 0.45
                            height: 40
                            width: voiceRow.implicitWidth + 20
                            radius: 20
                            border.width: chosen ? 0 : 1
                            border.color: "#d1d7db"
                            color: "#ffffff"
                            Rectangle {
                                anchors.fill: parent
                                radius: parent.radius
                                visible: voiceChip.chosen
                                gradient: Gradient {
                                    orientation: Gradient.Horizontal
                                    GradientStop { position: 0; color: "#00a884" }
                                    GradientStop { position: 0.5; color: "#8b5cf6" }
                                    GradientStop { position: 1; color: "#ec4899" }
                                }
                            }
                            MouseArea {
                                anchors.fill: parent
                                enabled: voiceChip.modelData.usable && !st.locked
                                onClicked: st.chooseVoice(voiceChip.voiceId)
                            }
                            Row {
                                id: voiceRow
                                anchors.centerIn: parent
                                spacing: 8
                                Text {
                                    objectName: "voiceName"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: voiceChip.modelData.label
                                    textFormat: Text.PlainText
                                    font.family: "Inter"
                                    font.weight: Font.DemiBold
                                    font.pixelSize: Math.round(13.5 * root.textScale)
                                    color: voiceChip.chosen ? "#ffffff" : "#111b21"
                                }
                                AbstractButton {
                                    objectName: "voicePlay"
                                    property bool playing: voiceChip.modelData.playing
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 26
                                    height: 26
                                    enabled: voiceChip.modelData.usable
                                    background: Rectangle { radius: 13; color: voiceChip.chosen ? "#33ffffff" : "#1a8b5cf6" }
                                    contentItem: Item {
                                        FeedIcon {
                                            visible: !parent.parent.playing
                                            anchors.centerIn: parent
                                            name: "playFilled"
                                            size: 14
                                            color: voiceChip.chosen ? "#ffffff" : "#8b5cf6"
                                        }
                                        Row {
                                            visible: parent.parent.playing
                                            anchors.centerIn: parent
                                            spacing: 3
                                            Rectangle { width: 3; height: 11; color: voiceChip.chosen ? "#ffffff" : "#8b5cf6" }
                                            Rectangle { width: 3; height: 11; color: voiceChip.chosen ? "#ffffff" : "#8b5cf6" }
                                        }
                                    }
                                    onClicked: st.hear(voiceChip.voiceId)
                                }
                            }
                        }
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: 96
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Tone / Pitch"
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(13 * root.textScale)
                        color: "#3b4a54"
                    }
                    Slider {
                        objectName: "pitchSlider"
                        width: parent.width - 104
                        from: 0.88
                        to: 1.16
                        stepSize: (1.16 - 0.88) / 14
                        snapMode: Slider.SnapAlways
                        value: st.pitchShown
                        enabled: !st.slidersOff
                        onMoved: st.setPitch(value)
                        onPressedChanged: if (!pressed) st.keepVoice()
                    }
                }
                Row {
                    width: parent.width
                    spacing: 8
                    Text {
                        width: 96
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Speed"
                        textFormat: Text.PlainText
                        font.family: "Inter"
                        font.pixelSize: Math.round(13 * root.textScale)
                        color: "#3b4a54"
                    }
                    Slider {
                        objectName: "speedSlider"
                        width: parent.width - 104
                        from: 0.84
                        to: 1.12
                        stepSize: (1.12 - 0.84) / 14
                        snapMode: Slider.SnapAlways
                        value: st.speedShown
                        enabled: !st.slidersOff
                        onMoved: st.setSpeed(value)
                        onPressedChanged: if (!pressed) st.keepVoice()
                    }
                }
            }

            // Make.
            MakerCard {
                width: parent.width
                textScale: root.textScale
                AbstractButton {
                    id: makeButton
                    objectName: "makeButton"
                    width: parent.width
                    height: 50
                    enabled: st.canMake
                    background: Rectangle {
                        radius: 25
                        color: "#d1d7db"
                        Rectangle {
                            objectName: "makeFill"
                            anchors.fill: parent
                            radius: 25
                            visible: makeButton.enabled
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: "#00a884" }
                                GradientStop { position: 0.5; color: "#8b5cf6" }
                                GradientStop { position: 1; color: "#ec4899" }
                            }
                        }
                    }
                    contentItem: Text {
                        objectName: "makeLabel"
                        text: st.making ? "🎬 Ilsena is working…" : "🎬 Make video"
                        textFormat: Text.PlainText
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.family: "Inter"
                        font.weight: Font.Bold
                        font.pixelSize: Math.round(16 * root.textScale)
                        color: "#ffffff"
                    }
                    onClicked: st.make()
                }
                Text {
                    objectName: "makerNote"
                    visible: st.note !== ""
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: st.note
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * root.textScale)
                    color: st.noteBad ? "#ea0038" : "#00a884"
                }
                Text {
                    objectName: "makerSettingUp"
                    visible: st.settingUp
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "The video maker is being set up on the server. Please try a little later."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.family: "Inter"
                    font.pixelSize: Math.round(13.5 * root.textScale)
                    color: "#ea0038"
                }
            }

            Item {
                visible: !st.loaded
                width: parent.width
                height: visible ? 56 : 0
                Spinner {
                    objectName: "makerSpinner"
                    anchors.centerIn: parent
                    visible: !st.loaded
                    color: "#8b5cf6"
                }
            }

            Repeater {
                model: st.jobs
                delegate: MakerJobCard {
                    required jobId
                    required kind
                    required line
                    required percent
                    required made
                    required ratio
                    required fileUrl
                    required posting
                    required postEnabled
                    width: column.width
                    maker: st
                    textScale: root.textScale
                }
            }
        }
    }

    Spinner {
        objectName: "makerRefreshSpinner"
        visible: st.refreshing && st.loaded
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.topRoom + 4
    }
}
