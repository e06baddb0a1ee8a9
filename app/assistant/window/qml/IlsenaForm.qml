import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The form assistant's window: a modal box over the whole window (a tap outside
// does nothing; Escape and the close button close it) with the header, then the
// chat, the review or the last page, and in the chat the footer. Pickers and
// notices show above it.
Item {
    id: root
    objectName: "ilsenaForm"

    required property IlsenaWindow form
    required property DialogAnswer answer
    property real textScale: 1

    anchors.fill: parent
    z: 50000
    visible: false

    function open() {
        visible = true
        box.forceActiveFocus()
    }
    function close() { visible = false }

    Connections {
        target: root.form
        function onClosing() { root.answer.give(true) }
    }

    // The page behind is dimmed and takes no taps or wheels.
    Rectangle {
        anchors.fill: parent
        color: "#66000000"
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: (w) => w.accepted = true
        }
    }

    FocusScope {
        id: box
        objectName: "ilsenaBox"
        // 560 wide (less on a narrow window: 12 from each edge); the window's
        // height less 40, kept within 320 to 800.
        width: Math.min(560, root.width - 24)
        height: Math.max(320, Math.min(800, root.height - 40))
        anchors.centerIn: parent
        focus: true
        Keys.onEscapePressed: root.form.close()

        Rectangle {
            anchors.fill: parent
            radius: 18
            color: "#efeae2"
        }
        MouseArea { anchors.fill: parent } // taps on the box go no further

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            IlsenaHeader {
                Layout.fillWidth: true
                form: root.form
                textScale: root.textScale
            }

            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                IlsenaChat {
                    anchors.fill: parent
                    visible: root.form.mode === "chat"
                    form: root.form
                    textScale: root.textScale
                }
                Loader {
                    anchors.fill: parent
                    active: root.form.mode === "review"
                    sourceComponent: IlsenaReview { form: root.form; textScale: root.textScale }
                }
                Loader {
                    anchors.fill: parent
                    active: root.form.mode === "after"
                    sourceComponent: IlsenaAfter { form: root.form; textScale: root.textScale }
                }
            }

            IlsenaFooter {
                Layout.fillWidth: true
                visible: root.form.mode === "chat" && root.form.conversing
                form: root.form
                textScale: root.textScale
                focus: true
            }
        }
    }
}
