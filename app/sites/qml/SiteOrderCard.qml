import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quelmo

// One order: the head (service, enquiry number, the other party and day, the
// amount or the status badge), the four mini steps, the next step with the chat
// button, and on demand the chips and the form's answers. A tap opens or closes it.
Item {
    id: cardItem
    objectName: "orderCard_" + card.id

    property var card: ({})
    property QtObject orders: null
    property real textScale: 1
    readonly property color tone: card.colour || "#D97706"

    implicitHeight: panel.height

    RectangularGlow {
        anchors.fill: panel
        glowRadius: 6
        spread: 0.1
        cornerRadius: panel.radius + glowRadius
        color: Qt.rgba(cardItem.tone.r, cardItem.tone.g, cardItem.tone.b, 0.22)
    }
    Rectangle {
        id: panel
        width: parent.width
        height: content.implicitHeight + 24
        radius: 16
        color: "white"
        border.color: Qt.rgba(cardItem.tone.r, cardItem.tone.g, cardItem.tone.b, 0.28)
        border.width: 1.5

        MouseArea {
            anchors.fill: parent
            onClicked: cardItem.orders.toggle(cardItem.card.key)
        }

        Column {
            id: content
            x: 12
            y: 12
            width: parent.width - 24
            spacing: 10

            // The head.
            RowLayout {
                width: parent.width
                spacing: 10
                Column {
                    Layout.fillWidth: true
                    spacing: 3
                    RowLayout {
                        width: parent.width
                        spacing: 6
                        Rectangle {
                            objectName: "orderDot"
                            visible: cardItem.card.dot === true
                            width: 8
                            height: 8
                            radius: 4
                            color: "#F59E0B"
                        }
                        Text {
                            objectName: "orderService"
                            Layout.fillWidth: true
                            text: cardItem.card.service || ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Math.round(15 * cardItem.textScale)
                            font.weight: Font.Bold
                            color: "#111827"
                        }
                        Text {
                            objectName: "orderEnquiry"
                            visible: (cardItem.card.enquiry || "") !== ""
                            text: "  #" + (cardItem.card.enquiry || "")
                            textFormat: Text.PlainText
                            font.pixelSize: Math.round(11 * cardItem.textScale)
                            color: "#94A3B8"
                        }
                    }
                    Text {
                        objectName: "orderWho"
                        width: parent.width
                        text: cardItem.card.who || ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: Math.round(12.5 * cardItem.textScale)
                        color: "#64748B"
                    }
                }
                Column {
                    visible: (cardItem.card.amount || "") !== ""
                    Text {
                        objectName: "orderAmount"
                        anchors.right: parent.right
                        text: cardItem.card.amount || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(18 * cardItem.textScale)
                        font.weight: Font.Bold
                        color: "#111827"
                    }
                    Text {
                        objectName: "orderAmountLabel"
                        anchors.right: parent.right
                        text: cardItem.card.amountLabel || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(11 * cardItem.textScale)
                        color: "#94A3B8"
                    }
                }
                Rectangle {
                    objectName: "orderBadge"
                    visible: (cardItem.card.amount || "") === ""
                    implicitWidth: badgeText.implicitWidth + 16
                    implicitHeight: badgeText.implicitHeight + 6
                    radius: height / 2
                    color: Qt.rgba(cardItem.tone.r, cardItem.tone.g, cardItem.tone.b, 0.12)
                    Text {
                        id: badgeText
                        anchors.centerIn: parent
                        text: cardItem.card.badge || ""
                        textFormat: Text.PlainText
                        font.pixelSize: Math.round(11 * cardItem.textScale)
                        font.weight: Font.ExtraBold
                        color: cardItem.card.colour || "#D97706"
                    }
                }
            }

            // The mini steps.
            Row {
                objectName: "orderSteps"
                width: parent.width
                Repeater {
                    model: cardItem.card.steps || []
                    Column {
                        id: step
                        required property var modelData
                        required property int index
                        readonly property var steps: cardItem.card.steps || []
                        width: content.width / 4
                        spacing: 4
                        Item {
                            width: parent.width
                            height: 22
                            Rectangle {
                                visible: step.index > 0
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width / 2 - 11
                                height: 2
                                color: step.index > 0 && step.steps[step.index - 1].state === "done" ? "#16A34A" : "#E2E8F0"
                            }
                            Rectangle {
                                visible: step.index < 3
                                anchors.verticalCenter: parent.verticalCenter
                                anchors.right: parent.right
                                width: parent.width / 2 - 11
                                height: 2
                                color: step.modelData.state === "done" ? "#16A34A" : "#E2E8F0"
                            }
                            Rectangle {
                                objectName: "step_" + step.modelData.label + "_" + step.modelData.state
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                radius: 11
                                readonly property string s: step.modelData.state
                                color: s === "done" ? "#16A34A" : s === "now" ? "#D97706" : s === "no" ? "#EA0038" : "white"
                                border.width: s === "skip" || s === "todo" ? 1.5 : 0
                                border.color: "#CBD5E1"
                                Text {
                                    anchors.centerIn: parent
                                    readonly property string s: parent.s
                                    text: s === "done" ? "✓" : s === "no" ? "✕" : s === "skip" ? "–" : String(step.modelData.number)
                                    textFormat: Text.PlainText
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                    color: s === "done" || s === "now" || s === "no" ? "white" : "#94A3B8"
                                }
                            }
                        }
                        Text {
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: step.modelData.label
                            textFormat: Text.PlainText
                            font.pixelSize: Math.round(11 * cardItem.textScale)
                            font.weight: step.modelData.state === "now" ? Font.Bold : Font.Normal
                            color: step.modelData.state === "done" ? "#16A34A" : step.modelData.state === "now" ? "#D97706" : "#94A3B8"
                        }
                    }
                }
            }

            // The next step and the chat.
            Rectangle {
                objectName: "orderNext"
                width: parent.width
                height: Math.max(nextText.implicitHeight, chatButton.visible ? chatButton.implicitHeight : 0) + 16
                radius: 10
                color: cardItem.card.stripFill || "#F8FAFC"
                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 8
                    Text {
                        id: nextText
                        objectName: "orderNextText"
                        Layout.fillWidth: true
                        text: cardItem.card.next || ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Math.round(13 * cardItem.textScale)
                        font.weight: Font.Bold
                        color: cardItem.card.stripInk || "#475569"
                    }
                    AbstractButton {
                        id: chatButton
                        objectName: "orderChat_" + cardItem.card.id
                        visible: cardItem.card.hasChat === true
                        readonly property string look: cardItem.card.chatLook || "plain"
                        implicitWidth: chatText.implicitWidth + 22
                        implicitHeight: Math.round(30 * cardItem.textScale)
                        onClicked: cardItem.orders.chat(cardItem.card.id, cardItem)
                        background: Rectangle {
                            radius: height / 2
                            color: chatButton.look === "urgent" ? "#D97706" : chatButton.look === "unread" ? "#00A884" : "white"
                            border.color: chatButton.look === "plain" ? "#E2E8F0" : "transparent"
                        }
                        contentItem: Text {
                            id: chatText
                            objectName: "orderChatText"
                            text: "💬 " + (cardItem.card.chatLabel || "Chat")
                            textFormat: Text.PlainText
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Math.round(12.5 * cardItem.textScale)
                            font.weight: Font.DemiBold
                            color: chatButton.look === "plain" ? "#008069" : "white"
                        }
                    }
                }
            }

            Text {
                objectName: "orderToggle"
                text: cardItem.card.expanded ? "Hide details ▲" : "Details ▼"
                textFormat: Text.PlainText
                font.pixelSize: Math.round(12.5 * cardItem.textScale)
                font.weight: Font.DemiBold
                color: "#008069"
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -6
                    onClicked: cardItem.orders.toggle(cardItem.card.key)
                }
            }

            // The details.
            Flow {
                objectName: "orderTags"
                visible: cardItem.card.expanded === true
                width: parent.width
                spacing: 6
                Repeater {
                    model: cardItem.card.expanded ? (cardItem.card.tags || []) : []
                    Rectangle {
                        required property var modelData
                        objectName: "orderTag"
                        readonly property string text: modelData.text
                        readonly property string kind: modelData.kind
                        implicitWidth: tagText.implicitWidth + 16
                        implicitHeight: tagText.implicitHeight + 8
                        radius: height / 2
                        color: kind === "ok" ? "#DCFCE7" : kind === "bad" ? "#FEE2E2" : kind === "link" ? "#FEF3C7" : "#F1F5F9"
                        Text {
                            id: tagText
                            anchors.centerIn: parent
                            text: parent.text
                            textFormat: Text.PlainText
                            font.pixelSize: Math.round(12 * cardItem.textScale)
                            color: parent.kind === "ok" ? "#166534" : parent.kind === "bad" ? "#991B1B" : parent.kind === "link" ? "#92400E" : "#334155"
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: modelData.proof === true
                            onClicked: cardItem.orders.proof(cardItem.card.id, cardItem)
                        }
                    }
                }
            }
            Rectangle {
                objectName: "orderAnswers"
                visible: cardItem.card.expanded === true && (cardItem.card.answers || []).length > 0
                width: parent.width
                height: visible ? answerColumn.implicitHeight + 8 : 0
                radius: 10
                color: "#F8FAFC"
                Column {
                    id: answerColumn
                    x: 10
                    y: 4
                    width: parent.width - 20
                    Repeater {
                        model: cardItem.card.expanded ? (cardItem.card.answers || []) : []
                        Column {
                            required property var modelData
                            required property int index
                            width: answerColumn.width
                            Rectangle {
                                visible: index > 0
                                width: parent.width
                                height: 1
                                color: "#E2E8F0"
                            }
                            RowLayout {
                                width: parent.width
                                height: Math.max(labelText.implicitHeight, valueText.implicitHeight) + 12
                                spacing: 10
                                Text {
                                    id: labelText
                                    Layout.preferredWidth: parent.width * 0.4
                                    text: modelData.label
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Math.round(12.5 * cardItem.textScale)
                                    color: "#64748B"
                                }
                                Text {
                                    id: valueText
                                    objectName: modelData.doc !== "" ? "answerDoc" : "answerValue"
                                    Layout.fillWidth: true
                                    horizontalAlignment: Text.AlignRight
                                    text: modelData.doc !== "" ? "📎 " + modelData.docName : modelData.value
                                    textFormat: Text.PlainText
                                    wrapMode: Text.Wrap
                                    font.pixelSize: Math.round(12.5 * cardItem.textScale)
                                    font.underline: modelData.doc !== ""
                                    color: modelData.doc !== "" ? "#008069" : "#111827"
                                    MouseArea {
                                        anchors.fill: parent
                                        enabled: modelData.doc !== ""
                                        onClicked: cardItem.orders.document(modelData.doc, cardItem)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
