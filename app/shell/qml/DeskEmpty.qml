import QtQuick

// The desk pane while no chat is open.
Rectangle {
    objectName: "deskEmpty"
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: "#eefaf5" }
        GradientStop { position: 1; color: "#f3efff" }
    }
    Column {
        anchors.centerIn: parent
        spacing: 0
        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 96; height: 96
            sourceSize: Qt.size(192, 192)
            source: "qrc:/assets/call/app_icon.png"
            smooth: true
        }
        Item { width: 1; height: 18 }
        Text {
            objectName: "deskEmptyTitle"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Quelmo for Windows"
            textFormat: Text.PlainText
            font.family: "Poppins"
            font.pixelSize: 26
            font.weight: Font.Bold
            color: "#111b21"
        }
        Item { width: 1; height: 8 }
        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Pick a chat on the left to read and reply.\nCalls, photos and files work here too."
            textFormat: Text.PlainText
            lineHeight: 1.3
            font.family: "Inter"
            font.pixelSize: Math.round(14.5)
            color: "#667781"
        }
    }
}
