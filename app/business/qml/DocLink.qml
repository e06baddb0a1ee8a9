import QtQuick
import QtQuick.Controls.Basic
import Quelmo

// A document link: "📎 " and the name, bold and underlined; a tap opens the
// document window.
AbstractButton {
    id: link
    objectName: "docLink"

    property QtObject store: null
    property string path
    // Empty: the last part of the path.
    property string name
    readonly property string shownName: name !== "" ? name : Business.docNameOf(path)

    topPadding: 2
    bottomPadding: 2
    leftPadding: 2
    rightPadding: 2
    hoverEnabled: true
    background: Rectangle { radius: 6; color: link.hovered ? "#1400a884" : "transparent" }
    contentItem: Text {
        objectName: "docLinkText"
        text: "📎 " + link.shownName
        textFormat: Text.PlainText
        font.family: "Inter"
        font.pixelSize: 13
        font.bold: true
        font.underline: true
        color: "#027eb5"
        elide: Text.ElideRight
    }
    onClicked: Business.showDocument(link, link.store, link.path, link.shownName)
}
