import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// The community rules as a page over the whole window: a back arrow, the intro
// and one frosted card per rule; for the gate, "Not now" and "I agree" at the bottom.
Popup {
    id: page
    objectName: "rulesScreen"

    required property DialogAnswer answer
    property bool withButtons: true
    property real textScale: 1

    readonly property var rules: [
        { emoji: "🤝", title: "Be respectful", text: "No abuse, threats, hate or bullying of anybody." },
        { emoji: "🔞", title: "No adult content", text: "Sexual or indecent words, photos and videos are not allowed." },
        { emoji: "🚫", title: "No spam or fraud", text: "No repeated ads, fake offers, or asking people to pay outside Quelmo." },
        { emoji: "🛡\uFE0F", title: "Report what is wrong", text: "Use the three dots on a post and choose Report. Posts that break the rules are removed, and so are accounts." }
    ]

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: 0
    y: 0
    width: parent ? parent.width : 480
    height: parent ? parent.height : 800
    padding: 0
    onClosed: answer.give(false)

    background: GlowBackground {}

    contentItem: Item {
        Item {
            id: header
            width: parent.width
            height: 60
            Rectangle {
                id: back
                objectName: "rulesBack"
                x: 8
                anchors.verticalCenter: parent.verticalCenter
                width: 44
                height: 44
                radius: 22
                color: backArea.pressed ? "#14000000" : "transparent"
                Icon { anchors.centerIn: parent; name: "back"; size: 22; color: "#111b21" }
                MouseArea {
                    id: backArea
                    anchors.fill: parent
                    onClicked: { page.answer.give(false); page.close() }
                }
            }
            Text {
                objectName: "rulesTitle"
                anchors.left: back.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Community rules"
                textFormat: Text.PlainText
                font.family: "Poppins"
                font.weight: Font.Bold
                font.pixelSize: Math.round(20 * page.textScale)
                color: "#111b21"
            }
        }
        Flickable {
            anchors.top: header.bottom
            anchors.bottom: buttons.visible ? buttons.top : parent.bottom
            width: parent.width
            contentHeight: column.implicitHeight + 24
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: column
                x: (parent.width - width) / 2
                width: Math.min(parent.width - 32, 560)
                spacing: 12
                Text {
                    objectName: "rulesIntro"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Everybody on Quelmo sees what you post here, so these rules keep the Community useful and safe."
                    textFormat: Text.PlainText
                    font.family: "Inter"
                    font.pixelSize: Math.round(14.5 * page.textScale)
                    color: "#3b4a54"
                }
                Repeater {
                    model: page.rules
                    GlassBox {
                        id: card
                        objectName: "ruleCard"
                        required property var modelData
                        property string title: modelData.title
                        width: column.width
                        height: Math.max(72, words.implicitHeight + 28)
                        radius: 18
                        Text {
                            id: emoji
                            x: 16
                            y: 14
                            text: card.modelData.emoji
                            textFormat: Text.PlainText
                            font.family: "Noto Color Emoji"
                            font.pixelSize: 30
                        }
                        Column {
                            id: words
                            x: 64
                            y: 14
                            width: card.width - x - 16
                            spacing: 2
                            Text {
                                width: parent.width
                                text: card.modelData.title
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: "Inter"
                                font.weight: Font.Bold
                                font.pixelSize: Math.round(15 * page.textScale)
                                color: "#111b21"
                            }
                            Text {
                                width: parent.width
                                text: card.modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                font.family: "Inter"
                                font.pixelSize: Math.round(13.5 * page.textScale)
                                color: "#3b4a54"
                            }
                        }
                    }
                }
            }
        }
        Row {
            id: buttons
            objectName: "rulesButtons"
            visible: page.withButtons
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 16
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            readonly property real each: (Math.min(page.width - 32, 560) - spacing) / 2
            Button {
                id: notNow
                objectName: "rulesNotNow"
                width: buttons.each
                height: 48
                contentItem: Text {
                    text: "Not now"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: "Inter"
                    font.pixelSize: Math.round(15 * page.textScale)
                    color: "#008069"
                }
                background: Rectangle { radius: 24; color: notNow.down ? "#e7f5f0" : "#ffffff"; border.color: "#00a884"; border.width: 1.5 }
                onClicked: { page.answer.give(false); page.close() }
            }
            Button {
                id: agree
                objectName: "rulesAgree"
                width: buttons.each
                height: 48
                contentItem: Text {
                    text: "I agree"
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font.family: "Inter"
                    font.weight: Font.Bold
                    font.pixelSize: Math.round(15 * page.textScale)
                    color: "#ffffff"
                }
                background: Rectangle { radius: 24; color: agree.down ? "#008069" : "#00a884" }
                onClicked: { page.answer.give(true); page.close() }
            }
        }
    }
}
