import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import QtQuick.Window
import Qt5Compat.GraphicalEffects
import Quelmo

// The document window over the current screen: a blurred, tinted backdrop that
// closes it on a tap, and a card with the header (kind sign, name, Save, Close)
// over the picture, the rendered PDF pages, a spinner or the reason nothing can
// be shown. Its rules live in DocWindowState.
FocusScope {
    id: win
    objectName: "docWindow"

    required property DialogAnswer answer
    required property QtObject store
    required property string path
    required property string name
    property Item backdrop: null
    property bool popupLayer: true
    readonly property alias docState: ds

    property real progress: 0
    readonly property real eased: 1 - Math.pow(1 - progress, 3)
    readonly property bool effects: GraphicsInfo.api !== GraphicsInfo.Software
                                    && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property size cardSize: {
        ds.kind; ds.pictureKnown
        return ds.sizeFor(width, height)
    }

    anchors.fill: parent
    focus: true
    opacity: progress

    DocWindowState {
        id: ds
        store: win.store
        path: win.path
        name: win.name
    }
    Component.onCompleted: {
        ds.begin(win)
        opening.start()
    }
    Component.onDestruction: ds.end()

    NumberAnimation { id: opening; target: win; property: "progress"; from: 0; to: 1; duration: 180 }
    NumberAnimation { id: closing; target: win; property: "progress"; to: 0; duration: 180 }

    function close() { answer.give(null) }
    function leave() {
        popupLayer = false
        enabled = false
        ds.end()
        opening.stop()
        closing.from = progress
        closing.start()
    }
    Keys.onEscapePressed: close()

    // ---- the dialog's own barrier and the backdrop
    Rectangle { anchors.fill: parent; color: "#33000000" }
    ShaderEffectSource {
        id: behind
        anchors.fill: parent
        visible: false
        sourceItem: win.effects ? win.backdrop : null
        live: true
    }
    GaussianBlur {
        anchors.fill: parent
        visible: win.effects && win.backdrop !== null
        source: behind
        radius: 16
        samples: 33
        deviation: 8
    }
    Rectangle {
        objectName: "docBackdrop"
        anchors.fill: parent
        color: "#22000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            onClicked: win.close()
            onWheel: (wheel) => { wheel.accepted = true }
        }
    }

    // ---- the card
    Item {
        id: cardBox
        anchors.centerIn: parent
        width: win.cardSize.width
        height: win.cardSize.height
        scale: 0.96 + 0.04 * win.eased
        Behavior on width { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }
        Behavior on height { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

        RectangularGlow {
            anchors.fill: card
            visible: win.effects
            glowRadius: 18
            spread: 0.05
            cornerRadius: 18 + glowRadius
            color: "#40000000"
            anchors.topMargin: 6
        }
        Rectangle {
            id: card
            objectName: "docCard"
            anchors.fill: parent
            radius: 18
            color: "#f7f8fa"
            clip: true
            layer.enabled: win.effects
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: card.width; height: card.height; radius: 18 }
            }
            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            // Header: 54 high, then a divider of 1.
            Rectangle {
                id: header
                width: parent.width
                height: 54
                color: "#ffffff"
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 6
                    spacing: 0
                    Text {
                        objectName: "docSign"
                        text: ds.kind === "" ? "📎" : ds.sign
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                    }
                    Item { Layout.preferredWidth: 8 }
                    Text {
                        objectName: "docName"
                        Layout.fillWidth: true
                        text: win.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.family: "Inter"
                        font.pixelSize: 15
                        font.bold: true
                        color: "#111b21"
                    }
                    ToolButton {
                        id: saveButton
                        objectName: "docSave"
                        visible: ds.hasBytes
                        implicitWidth: 40
                        implicitHeight: 40
                        background: Rectangle { radius: 20; color: saveButton.hovered ? "#f0f2f5" : "transparent" }
                        contentItem: Item { OrderGlyph { anchors.centerIn: parent; name: "download"; size: 20; color: "#54656f" } }
                        onClicked: ds.save()
                        HoverTip { target: saveButton; text: "Save" }
                    }
                    ToolButton {
                        id: closeButton
                        objectName: "docClose"
                        implicitWidth: 40
                        implicitHeight: 40
                        background: Rectangle { radius: 20; color: closeButton.hovered ? "#f0f2f5" : "transparent" }
                        contentItem: Item { Icon { anchors.centerIn: parent; name: "close"; size: 20; color: "#54656f" } }
                        onClicked: win.close()
                        HoverTip { target: closeButton; text: "Close" }
                    }
                }
            }
            Rectangle { y: 54; width: parent.width; height: 1; color: "#e9edef" }

            Item {
                id: body
                y: 55
                width: parent.width
                height: parent.height - 55
                clip: true

                // 1. Downloading, or a PDF being rendered.
                Spinner {
                    objectName: "docSpinner"
                    anchors.centerIn: parent
                    width: 28
                    height: 28
                    visible: (!ds.hasBytes && ds.error === "") || (ds.kind === "pdf" && !ds.hasPages && ds.error === "")
                }

                // 2. A picture, panned and zoomed up to 5 times.
                Flickable {
                    id: pictureView
                    objectName: "docPictureView"
                    anchors.fill: parent
                    visible: ds.kind === "image" && ds.hasBytes && ds.error === "" && !picture.empty
                    property real zoom: 1
                    contentWidth: width * zoom
                    contentHeight: height * zoom
                    boundsBehavior: Flickable.StopAtBounds
                    DocPicture {
                        id: picture
                        objectName: "docPicture"
                        width: pictureView.contentWidth
                        height: pictureView.contentHeight
                        image: ds.picture
                        cover: ds.pictureKnown
                    }
                    WheelHandler {
                        acceptedModifiers: Qt.ControlModifier
                        onWheel: (event) => {
                            pictureView.zoom = Math.max(1, Math.min(5, pictureView.zoom * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)))
                        }
                    }
                    PinchHandler {
                        target: null
                        onActiveScaleChanged: pictureView.zoom = Math.max(1, Math.min(5, activeScale))
                    }
                }
                Text {
                    objectName: "docPictureUnshown"
                    anchors.centerIn: parent
                    width: parent.width - 48
                    visible: ds.kind === "image" && ds.hasBytes && ds.error === "" && picture.empty
                    text: "This photo cannot be shown here. You can save it."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    color: "#54656f"
                    font.family: "Inter"
                    font.pixelSize: 14
                }

                // 3. The rendered pages, panned and zoomed up to 4 times.
                ListView {
                    id: pages
                    objectName: "docPages"
                    anchors.fill: parent
                    visible: ds.kind === "pdf" && ds.hasPages && ds.error === ""
                    property real zoom: 1
                    contentWidth: width * zoom
                    flickableDirection: Flickable.HorizontalAndVerticalFlick
                    spacing: 10
                    topMargin: 12
                    bottomMargin: 12
                    clip: true
                    model: ds.pageCount + (ds.moreLine !== "" ? 1 : 0)
                    delegate: Item {
                        id: pageItem
                        required property int index
                        readonly property bool isPage: index < ds.pageCount
                        readonly property real pageWidth: (pages.width - 32) * pages.zoom
                        width: pages.width * pages.zoom
                        height: isPage ? pageCard.height + caption.implicitHeight + 6 : more.implicitHeight + 16
                        Rectangle {
                            id: pageCard
                            objectName: "docPage_" + pageItem.index
                            visible: pageItem.isPage
                            x: 16
                            width: pageItem.pageWidth
                            height: pagePicture.imageSize.width > 0
                                    ? pageItem.pageWidth * pagePicture.imageSize.height / pagePicture.imageSize.width
                                    : pageItem.pageWidth * 1.4
                            radius: 6
                            color: "#ffffff"
                            border.color: "#e3e6e8"
                            DocPicture {
                                id: pagePicture
                                anchors.fill: parent
                                anchors.margins: 2
                                // Decoded only when the item is built.
                                image: ds.pageImage(pageItem.isPage ? pageItem.index : -1)
                            }
                        }
                        Text {
                            id: caption
                            objectName: "docPageCaption"
                            visible: pageItem.isPage
                            anchors.top: pageCard.bottom
                            anchors.topMargin: 6
                            x: 16
                            text: "Page " + (pageItem.index + 1)
                            color: "#667781"
                            font.family: "Inter"
                            font.pixelSize: 12
                        }
                        Text {
                            id: more
                            objectName: "docMoreLine"
                            visible: !pageItem.isPage
                            anchors.centerIn: parent
                            width: pages.width - 48
                            text: ds.moreLine
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            horizontalAlignment: Text.AlignHCenter
                            color: "#54656f"
                            font.family: "Inter"
                            font.pixelSize: 13
                        }
                    }
                    WheelHandler {
                        acceptedModifiers: Qt.ControlModifier
                        onWheel: (event) => {
                            pages.zoom = Math.max(1, Math.min(4, pages.zoom * (event.angleDelta.y > 0 ? 1.2 : 1 / 1.2)))
                        }
                    }
                }

                // 5. Nothing to show: the reason, and Save when the bytes are there.
                ColumnLayout {
                    objectName: "docNothing"
                    anchors.centerIn: parent
                    width: parent.width - 48
                    spacing: 12
                    visible: ds.error !== "" || (ds.hasBytes && ds.kind === "other")
                    OrderGlyph { Layout.alignment: Qt.AlignHCenter; name: "doc"; size: 48; color: "#8696a0" }
                    Text {
                        objectName: "docMessage"
                        Layout.fillWidth: true
                        text: ds.error !== "" ? ds.error : "This kind of file cannot be shown here. You can save it."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignHCenter
                        lineHeight: 1.4
                        color: "#3b4a54"
                        font.family: "Inter"
                        font.pixelSize: 14
                    }
                    Button {
                        id: bodySave
                        objectName: "docBodySave"
                        visible: ds.hasBytes
                        Layout.alignment: Qt.AlignHCenter
                        implicitHeight: 40
                        leftPadding: 18
                        rightPadding: 18
                        background: Rectangle { radius: 20; color: bodySave.down ? "#008069" : "#00a884" }
                        contentItem: RowLayout {
                            spacing: 8
                            OrderGlyph { name: "download"; size: 18; color: "#ffffff" }
                            Text { text: "Save"; color: "#ffffff"; font.family: "Inter"; font.pixelSize: 14; font.weight: Font.DemiBold }
                        }
                        onClicked: ds.save()
                    }
                }
            }
        }
    }
}
