import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// Asks for the user's Indian mobile number: the first one of a new account, or a
// new one from the profile.
Page {
    id: screen
    objectName: "addPhoneScreen"

    required property QtObject store
    property bool first: false
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: Rectangle { color: "#ffffff" }

    AddPhoneScreenState {
        id: phoneState
        store: screen.store
        page: screen
        first: screen.first
        onCloseRequested: screen.close()
    }

    function close() {
        if (screen.StackView.view) screen.StackView.view.pop()
    }

    header: Rectangle {
        implicitHeight: 56
        color: "#ffffff"
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 8
            anchors.rightMargin: 16
            spacing: 8
            TextAction {
                objectName: "backArrow"
                visible: !screen.first
                text: "\u2190"
                font.pixelSize: 22
                tint: "#111b21"
                onClicked: screen.close()
            }
            Text {
                objectName: "phoneTitle"
                Layout.fillWidth: true
                Layout.leftMargin: screen.first ? 8 : 0
                text: phoneState.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.family: "Poppins"
                font.pixelSize: Math.round(20 * screen.textScale)
                font.weight: Font.DemiBold
                color: "#111b21"
            }
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        ColumnLayout {
            id: column
            width: Math.min(420, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: 32
            spacing: 16

            // A mobile phone in the brand's light green.
            Canvas {
                objectName: "phoneIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 56
                Layout.preferredHeight: 56
                onPaint: {
                    const ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = "#00a884"
                    ctx.beginPath()
                    ctx.roundedRect(15, 3, 26, 50, 5, 5)
                    ctx.fill()
                    ctx.fillStyle = "#ffffff"
                    ctx.fillRect(18, 9, 20, 34)
                    ctx.beginPath()
                    ctx.arc(28, 48, 2.2, 0, 2 * Math.PI)
                    ctx.fill()
                }
            }
            Text {
                objectName: "phoneExplanation"
                Layout.fillWidth: true
                text: screen.first
                      ? "A mobile number is needed to use Quelmo. People who have your number can find you; without a username, your number is shown in Quelmo."
                      : "People who have your number can find you in Quelmo. Without a username, your number is shown in Quelmo."
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.round(14 * screen.textScale)
                color: "#54656f"
            }
            LabeledField {
                id: numberField
                objectName: "phoneField"
                Layout.fillWidth: true
                textScale: screen.textScale
                label: "Mobile number"
                prefix: "+91 "
                text: phoneState.phone
                field.maximumLength: 10
                field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                field.inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: (t) => phoneState.phone = t
                onAccepted: phoneState.save()
                Component.onCompleted: numberField.field.forceActiveFocus()
            }
            Text {
                objectName: "phoneError"
                visible: phoneState.hasError
                Layout.fillWidth: true
                text: phoneState.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                color: "#ba1a1a"
            }
            FilledButton {
                objectName: "saveButton"
                Layout.fillWidth: true
                textScale: screen.textScale
                text: "Save"
                enabled: !phoneState.busy
                busy: phoneState.busy
                onClicked: phoneState.save()
            }
            TextAction {
                objectName: screen.first ? "signOutButton" : "cancelButton"
                Layout.alignment: Qt.AlignHCenter
                textScale: screen.textScale
                text: screen.first ? "Sign out" : "Cancel"
                enabled: !phoneState.busy
                onClicked: screen.first ? phoneState.signOut() : screen.close()
            }
        }
    }
}
