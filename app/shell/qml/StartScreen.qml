import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The start page: the app icon while the store starts; with a start error, the
// error and "Try again".
Page {
    id: page
    objectName: "startScreen"

    required property QtObject store
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)

    background: Rectangle { color: "#ffffff" }

    StartScreenState {
        id: startState
        store: page.store
    }

    Image {
        objectName: "appIcon"
        visible: !startState.hasError
        anchors.centerIn: parent
        width: 96
        height: 96
        sourceSize: Qt.size(192, 192)
        fillMode: Image.PreserveAspectFit
        smooth: true
        mipmap: true
        source: "qrc:/assets/call/app_icon.png"
    }

    ColumnLayout {
        objectName: "startError"
        visible: startState.hasError
        anchors.centerIn: parent
        width: parent.width
        spacing: 16

        Text {
            objectName: "startErrorText"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 24
            text: startState.error
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.family: "Inter"
            font.pixelSize: Math.round(15 * page.textScale)
            color: "#111b21"
        }

        FilledButton {
            objectName: "tryAgain"
            Layout.alignment: Qt.AlignHCenter
            Layout.bottomMargin: 24
            text: "Try again"
            textScale: page.textScale
            onClicked: startState.tryAgain()
        }
    }
}
