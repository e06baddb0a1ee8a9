import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The window's header: the persona, what she is doing or the service and the
// progress, the language chip and the close button.
Rectangle {
    id: header
    objectName: "ilsenaHeader"

    required property IlsenaWindow form
    property real textScale: 1

    implicitHeight: 60
    radius: 18
    color: "#f0f2f5"
    // Square lower corners: the body follows straight on.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: parent.radius
        color: parent.color
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: "#d1d7db"
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 8
        spacing: 10

        Rectangle {
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            radius: 20
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#7c3aed" }
                GradientStop { position: 1.0; color: "#ec4899" }
            }
            Text {
                anchors.centerIn: parent
                text: "I"
                font.family: "Poppins"
                font.pixelSize: 18
                font.weight: Font.DemiBold
                color: "#ffffff"
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            Text {
                objectName: "ilsenaTitle"
                text: "Ilsena"
                font.family: "Poppins"
                font.pixelSize: Math.round(16 * header.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
            Text {
                objectName: "ilsenaSubtitle"
                Layout.fillWidth: true
                text: header.form.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Inter"
                font.pixelSize: Math.round(12.5 * header.textScale)
                color: header.form.typing ? "#008069" : "#667781"
            }
        }

        Rectangle {
            objectName: "ilsenaLanguage"
            visible: header.form.languageChip !== ""
            Layout.preferredHeight: 30
            Layout.preferredWidth: langText.implicitWidth + 24
            radius: 15
            color: langMouse.containsMouse ? "#e7f8ef" : "#ffffff"
            border.color: "#d1d7db"
            Text {
                id: langText
                anchors.centerIn: parent
                text: header.form.languageChip
                textFormat: Text.PlainText
                font.family: "Inter"
                font.pixelSize: Math.round(13 * header.textScale)
                font.weight: Font.Medium
                color: "#111b21"
            }
            MouseArea {
                id: langMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: header.form.tapLanguage()
            }
        }

        RoundButton {
            objectName: "ilsenaClose"
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
            flat: true
            focusPolicy: Qt.NoFocus
            onClicked: header.form.close()
            contentItem: Item {
                Icon {
                    anchors.centerIn: parent
                    name: "close"
                    size: 20
                    color: "#54656f"
                }
            }
            HoverTip {
                text: header.form.closeText
            }
        }
    }
}
