import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Quelmo

// The login page: sign in with an e-mail address or a mobile number, or create an
// account; then type the six-digit code that was mailed.
Page {
    id: page
    objectName: "loginScreen"

    required property QtObject store
    property real textScale: 1

    font.family: "Inter"
    font.pixelSize: Math.round(14 * textScale)
    background: Rectangle { color: "#ffffff" }

    LoginScreenState {
        id: login
        store: page.store
        onStateChanged: if (step === "code" && !busy) codeField.field.forceActiveFocus()
    }

    readonly property bool details: login.step === "details"

    function nextField(item) {
        const next = item.nextItemInFocusChain(true)
        if (next) next.forceActiveFocus()
    }

    // A new error is scrolled into view, so a press never seems to do nothing on a
    // short window. It stays in view while the page lays out, until the user scrolls.
    property bool revealError: false
    function showError() {
        if (!revealError || !errorText.visible) return
        const top = errorText.mapToItem(scroller.contentItem, 0, 0).y
        const bottom = top + errorText.height
        const most = Math.max(0, scroller.contentHeight - scroller.height)
        if (bottom + 12 > scroller.contentY + scroller.height)
            scroller.contentY = Math.min(most, bottom + 12 - scroller.height)
        else if (top - 12 < scroller.contentY)
            scroller.contentY = Math.max(0, Math.min(most, top - 12))
    }
    Connections {
        target: login
        function onStateChanged() {
            if (!login.hasError) {
                page.revealError = false
            } else if (login.error !== page.shownError) {
                page.revealError = true
                Qt.callLater(page.showError)
            }
            page.shownError = login.hasError ? login.error : ""
        }
    }
    property string shownError: ""
    Component.onCompleted: {
        if (login.hasError) {
            shownError = login.error
            revealError = true
            Qt.callLater(page.showError)
        }
    }

    Flickable {
        id: scroller
        objectName: "loginScroller"
        anchors.fill: parent
        onMovementStarted: page.revealError = false
        onContentHeightChanged: page.showError()
        onHeightChanged: page.showError()
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: Math.min(420, scroller.width - 48)
            x: (scroller.width - width) / 2
            y: Math.max(32, (scroller.height - implicitHeight) / 2)
            spacing: 14

            Image {
                objectName: "loginIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 72
                Layout.preferredHeight: 72
                sourceSize: Qt.size(144, 144)
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
                source: "qrc:/assets/call/app_icon.png"
            }
            Text {
                objectName: "loginTitle"
                Layout.fillWidth: true
                text: "Quelmo"
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.family: "Poppins"
                font.pixelSize: Math.round(28 * page.textScale)
                font.weight: Font.Bold
                color: "#111b21"
            }
            Text {
                objectName: "loginSubtitle"
                Layout.fillWidth: true
                text: login.create ? "Create your account" : "Sign in with your email or mobile number"
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.round(15 * page.textScale)
                color: "#54656f"
            }
            Text {
                objectName: "keepNotice"
                visible: login.keepNotice !== ""
                Layout.fillWidth: true
                text: login.keepNotice
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.round(13 * page.textScale)
                color: "#8a5300"
            }
            Text {
                objectName: "loginInfo"
                visible: login.hasInfo
                Layout.fillWidth: true
                text: login.info
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.round(14 * page.textScale)
                color: "#008069"
            }

            // ---- details, signing in
            LabeledField {
                id: signInField
                objectName: "signInField"
                visible: page.details && !login.create
                Layout.fillWidth: true
                textScale: page.textScale
                label: "Email or mobile number"
                helper: "A code is sent to your account's email."
                text: login.signInId
                field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                onEdited: (t) => login.signInId = t
                onAccepted: login.send()
            }
            FilledButton {
                objectName: "sendButton"
                visible: page.details && !login.create
                Layout.fillWidth: true
                textScale: page.textScale
                text: "Send code"
                enabled: !login.busy
                busy: login.busy
                onClicked: login.send()
            }
            OutlinedAction {
                objectName: "createAccountButton"
                visible: page.details && !login.create
                Layout.fillWidth: true
                textScale: page.textScale
                text: "Create account"
                enabled: !login.busy
                onClicked: login.switchMode()
            }

            // ---- details, creating an account
            LabeledField {
                id: usernameField
                objectName: "usernameField"
                visible: page.details && login.create
                Layout.fillWidth: true
                textScale: page.textScale
                label: "Username"
                helper: "Your Quelmo username -- people find you by it."
                text: login.username
                field.maximumLength: 30
                field.inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onEdited: (t) => login.username = t
                onAccepted: page.nextField(usernameField.field)
            }
            LabeledField {
                id: mobileField
                objectName: "mobileField"
                visible: page.details && login.create
                Layout.fillWidth: true
                textScale: page.textScale
                label: "Mobile number"
                prefix: "+91 "
                text: login.mobile
                field.maximumLength: 10
                field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                field.inputMethodHints: Qt.ImhDialableCharactersOnly
                onEdited: (t) => login.mobile = t
                onAccepted: page.nextField(mobileField.field)
            }
            LabeledField {
                id: gmailField
                objectName: "gmailField"
                visible: page.details && login.create
                Layout.fillWidth: true
                textScale: page.textScale
                label: "Gmail"
                helper: "A code is sent to this Gmail."
                text: login.gmail
                field.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText
                onEdited: (t) => login.gmail = t
                onAccepted: login.send()
            }
            FilledButton {
                objectName: "createButton"
                visible: page.details && login.create
                Layout.fillWidth: true
                textScale: page.textScale
                text: "Create account"
                enabled: !login.busy
                busy: login.busy
                onClicked: login.send()
            }
            OutlinedAction {
                objectName: "haveAccountButton"
                visible: page.details && login.create
                Layout.fillWidth: true
                textScale: page.textScale
                text: "I already have an account"
                enabled: !login.busy
                onClicked: login.switchMode()
            }

            // ---- the code
            LabeledField {
                id: codeField
                objectName: "codeField"
                visible: !page.details
                Layout.fillWidth: true
                textScale: page.textScale
                label: "Code from the email"
                text: login.code
                field.maximumLength: 6
                field.validator: RegularExpressionValidator { regularExpression: /[0-9]*/ }
                field.inputMethodHints: Qt.ImhDigitsOnly
                onEdited: (t) => login.code = t
                onAccepted: login.verify()
            }
            FilledButton {
                objectName: "verifyButton"
                visible: !page.details
                Layout.fillWidth: true
                textScale: page.textScale
                text: login.create ? "Create account" : "Sign in"
                enabled: !login.busy
                busy: login.busy
                onClicked: login.verify()
            }
            RowLayout {
                visible: !page.details
                Layout.fillWidth: true
                TextAction {
                    objectName: "resendButton"
                    textScale: page.textScale
                    text: "Send the code again"
                    enabled: !login.busy
                    onClicked: login.send()
                }
                Item { Layout.fillWidth: true }
                TextAction {
                    objectName: "backButton"
                    textScale: page.textScale
                    text: "Back"
                    enabled: !login.busy
                    onClicked: login.back()
                }
            }

            Text {
                id: errorText
                objectName: "loginError"
                visible: login.hasError
                onYChanged: page.showError()
                onHeightChanged: page.showError()
                Layout.fillWidth: true
                text: login.error
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Math.round(14 * page.textScale)
                color: "#ba1a1a"
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                Text {
                    text: "\uD83D\uDD12"
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(12 * page.textScale)
                }
                Text {
                    text: "Your messages are end-to-end encrypted"
                    textFormat: Text.PlainText
                    font.pixelSize: Math.round(12 * page.textScale)
                    color: "#667781"
                }
            }
        }
    }
}
