import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts

// A labelled one-line text field with an optional fixed prefix and a helper line.
ColumnLayout {
    id: root
    property alias field: input
    property alias text: input.text
    property string label
    property string helper
    property string prefix
    property real textScale: 1
    signal accepted()
    signal edited(string text)

    spacing: 4

    Text {
        text: root.label
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: Math.round(13 * root.textScale)
        font.weight: Font.Medium
        color: input.activeFocus ? "#008069" : "#54656f"
    }
    TextField {
        id: input
        Layout.fillWidth: true
        font.family: "Inter"
        font.pixelSize: Math.round(15 * root.textScale)
        color: "#111b21"
        selectByMouse: true
        leftPadding: prefixText.visible ? prefixText.implicitWidth + 14 : 12
        onAccepted: root.accepted()
        onTextEdited: root.edited(text)
        background: Rectangle {
            implicitHeight: 46
            radius: 10
            color: "#f0f2f5"
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? "#008069" : "#d1d7db"
        }
        Text {
            id: prefixText
            objectName: "fieldPrefix"
            visible: root.prefix.length > 0
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            text: root.prefix
            textFormat: Text.PlainText
            font: input.font
            color: "#54656f"
        }
    }
    Text {
        visible: root.helper.length > 0
        Layout.fillWidth: true
        text: root.helper
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.family: "Inter"
        font.pixelSize: Math.round(12 * root.textScale)
        color: "#667781"
    }
}
