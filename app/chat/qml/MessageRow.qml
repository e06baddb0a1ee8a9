import QtQuick
import Quelmo

// One row of the message list: a day chip when the day changes, then either a
// system or call line (a centred chip) or a bubble with its reactions and, for a
// failed message, the line to send it again or remove it. Rows are reused: they
// hold no data of their own beyond the model's roles.
Item {
    id: row
    objectName: "msgRow_" + msgId

    required property int index
    required property string msgId
    required property string kind
    required property bool line
    required property bool mine
    required property string text
    required property bool waiting
    required property string day
    required property string sender
    required property color senderColor
    required property int gap
    required property bool fwd
    // The quote of a reply, as plain values ("" for none).
    required property string quoteText
    required property string quoteName
    required property color quoteColor
    required property string quoteId
    required property string time
    required property bool starred
    required property string mark
    required property bool failed
    required property string errorText
    // The reactions as typed values: a Repeater over a list of maps left objects
    // behind on every reused row for the collector to walk.
    required property int reactCount
    required property var reacts
    required property var reactLabels
    required property string reactMine
    required property bool lit
    required property int callBack
    required property string media
    required property string fileName
    required property string fileSize
    required property real ratio
    required property int voiceSecs
    required property bool replyable
    required property bool callMenu

    property QtObject state: null
    // The page's media side: tiles, photos, voice rows, replies.
    property QtObject mediaSide: null
    signal replied()
    property real pageWidth: width
    property real textScale: 1
    signal jumpTo(string id)
    // A long press (or a right click) asks for the message's menu.
    signal menuAsked(string id)

    readonly property real maxBubble: Math.max(120, pageWidth * 0.65)
    readonly property real mediaWidth: Math.min(pageWidth * 0.62, 280)
    readonly property bool hasQuote: quoteText !== ""
    readonly property color bubbleColor: mine ? "#d9fdd3" : "#ffffff"

    width: ListView.view ? ListView.view.width : pageWidth
    // Heights are worked out by bindings, not by a positioner: the list reads a
    // row's height as soon as it is made, before any layout pass.
    height: dayBox.height + lineBox.height + bubbleRow.height + reactBox.height + failBox.height

    Item {
        id: column
        width: parent.width
        height: row.height

        // Day chip.
        Item {
            id: dayBox
            width: parent.width
            height: row.day !== "" ? 40 : 0
            visible: row.day !== ""
            Chip {
                objectName: "dayChip"
                anchors.centerIn: parent
                text: row.day
                textScale: row.textScale
            }
        }

        // A system or call line; an empty one takes no room.
        Item {
            id: lineBox
            y: dayBox.height
            width: parent.width
            height: row.line && row.text !== "" ? lineChip.height + 8 : 0
            visible: row.line && row.text !== ""
            Chip {
                id: lineChip
                objectName: "sysLine"
                anchors.centerIn: parent
                // A bubble's row lays out no text here: an invisible Text still would.
                text: row.line ? row.text : ""
                maxWidth: row.pageWidth * 0.8
                textScale: row.textScale
                // One handler: a tap calls back; a call line's own menu comes with a
                // long press or a right click.
                TapHandler {
                    enabled: row.line && (row.callBack > 0 || row.callMenu)
                    acceptedButtons: row.callMenu ? Qt.LeftButton | Qt.RightButton : Qt.LeftButton
                    onTapped: function(point, button) {
                        if (button === Qt.RightButton) row.state.callLineMenu(row.index)
                        else if (row.callBack > 0) row.state.callBack(row.index)
                    }
                    onLongPressed: if (row.callMenu) row.state.callLineMenu(row.index)
                }
            }
        }

        // The bubble with the highlight tint behind it.
        Item {
            id: bubbleRow
            y: lineBox.y + lineBox.height
            width: parent.width
            visible: !row.line
            height: !row.line ? row.gap + bubble.height : 0

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: row.gap - 2
                color: row.lit ? "#2e00a884" : "#0000a884"
                // Clear on almost every row: nothing to draw then.
                visible: color.a > 0
                Behavior on color { ColorAnimation { duration: 300 } }
            }

            SwipeToReply {
                id: swipe
                anchors.fill: parent
                anchors.topMargin: row.gap
                on: row.replyable && !row.line
                onReply: {
                    if (row.mediaSide) row.mediaSide.reply(row.msgId)
                    row.replied()
                }
            }

            Rectangle {
                id: bubble
                objectName: "bubble"
                x: (row.mine ? parent.width - width - 14 : 14) + swipe.offset
                y: row.gap
                width: Math.min(row.maxBubble, inner.width + 18)
                height: inner.height + 12
                radius: Math.min(20, height / 2)
                color: row.bubbleColor
                border.width: 0

                // The nearly square corner on the sender's side.
                Rectangle {
                    width: 20
                    height: Math.min(20, bubble.height / 2)
                    radius: 6
                    color: row.bubbleColor
                    anchors.bottom: parent.bottom
                    x: row.mine ? parent.width - width : 0
                }

                Item {
                    id: inner
                    x: 9
                    y: 6
                    height: textAndFooter.y + textAndFooter.height
                    readonly property real room: row.maxBubble - 18
                    // Sizes follow what the row holds, never `visible`: that also turns
                    // false while the page is covered, and the rows would fold up.
                    width: Math.min(room, Math.max(row.sender !== "" ? nameText.implicitWidth : 0,
                                                    row.fwd ? fwdLine.implicitWidth : 0,
                                                    row.hasQuote ? Math.min(quoteBox.implicitWidth, room) : 0,
                                                    mediaBox.active ? mediaBox.width : 0,
                                                    body.inlineFooter ? body.implicitWidth + 8 + footer.implicitWidth
                                                                      : Math.max(body.text !== "" ? body.implicitWidth : 0, footer.implicitWidth)))

                    Text {
                        id: nameText
                        objectName: "senderName"
                        visible: row.sender !== ""
                        width: Math.min(implicitWidth, inner.room)
                        text: row.sender
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: row.senderColor
                        font.pixelSize: Math.round(13 * row.textScale)
                        font.weight: Font.DemiBold
                    }

                    Row {
                        id: fwdLine
                        y: row.sender !== "" ? nameText.height + 3 : 0
                        height: Math.round(17 * row.textScale)
                        objectName: "forwarded"
                        visible: row.fwd
                        spacing: 4
                        Text { text: "↪"; color: "#667781"; font.pixelSize: Math.round(13 * row.textScale) }
                        Text {
                            text: "Forwarded"
                            color: "#667781"
                            font.italic: true
                            font.pixelSize: Math.round(12.5 * row.textScale)
                        }
                    }

                    // Drawn in place, not by a Loader: a Loader in a reused row left
                    // objects behind for the collector at every reuse.
                    Rectangle {
                        id: quoteBox
                        objectName: "quoteBox"
                        y: fwdLine.y + (row.fwd ? fwdLine.height + 3 : 0)
                        width: inner.width
                        visible: row.hasQuote
                        implicitWidth: Math.max(quoteNameText.implicitWidth, quoteBodyText.implicitWidth) + 18
                        height: row.hasQuote ? quoteNameText.height * (quoteNameText.shown ? 1 : 0) + quoteBodyText.height + 10 : 0
                        radius: 8
                        color: row.mine ? "#14000000" : "#0d000000"
                        clip: true
                        Rectangle { width: 4; height: parent.height; color: row.quoteColor }
                        Item {
                            id: quoteCol
                            x: 12
                            y: 5
                            width: parent.width - 18
                            height: quoteBox.height - 10
                            Text {
                                id: quoteNameText
                                objectName: "quoteName"
                                readonly property bool shown: row.quoteName !== ""
                                visible: shown
                                width: parent.width
                                text: row.quoteName
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: row.quoteColor
                                font.pixelSize: Math.round(12.5 * row.textScale)
                                font.weight: Font.DemiBold
                            }
                            Text {
                                id: quoteBodyText
                                y: quoteNameText.shown ? quoteNameText.height : 0
                                objectName: "quoteText"
                                width: parent.width
                                text: row.quoteText
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 2
                                wrapMode: Text.Wrap
                                color: "#667781"
                                font.pixelSize: Math.round(13 * row.textScale)
                            }
                        }
                        TapHandler {
                            onTapped: if (row.quoteId !== "") row.jumpTo(row.quoteId)
                        }
                    }

                    // The message's photo, file, video or voice clip.
                    Loader {
                        id: mediaBox
                        y: quoteBox.y + (row.hasQuote ? quoteBox.height + 3 : 0)
                        active: row.media !== ""
                        visible: active
                        width: active ? row.media === "photo" || row.media === "video" ? row.mediaWidth
                             : row.media === "file" ? Math.min(inner.room, 260) : 230 : 0
                        height: active ? row.media === "photo" ? row.mediaWidth / Math.max(0.5, row.ratio)
                              : row.media === "video" ? row.mediaWidth * 0.6
                              : row.media === "file" ? 68 : row.media === "voice" ? 44 : 0 : 0
                        sourceComponent: row.media === "photo" ? photoPart : row.media === "file" ? filePart
                                       : row.media === "video" ? videoPart : voicePart
                    }
                    Component {
                        id: photoPart
                        Item {
                            objectName: "media_photo"
                            PhotoBox {
                                id: photoBox
                                objectName: "bubblePhoto"
                                anchors.fill: parent
                                store: row.mediaSide ? row.mediaSide.store : null
                                message: row.mediaSide ? row.mediaSide.messageOf(row.msgId) : null
                                cover: true
                                inBubble: true
                                radius: 12
                            }
                            Spinner {
                                anchors.centerIn: parent
                                visible: photoBox.status === "loading"
                            }
                            ChatGlyph {
                                anchors.centerIn: parent
                                visible: photoBox.status === "gone" || photoBox.status === "broken"
                                name: photoBox.status === "broken" ? "brokenphoto" : "nophoto"
                                color: "#b3ffffff"
                                size: 40
                            }
                            TapHandler { onTapped: row.mediaSide.openPhoto(photoBox, row.msgId) }
                        }
                    }
                    Component {
                        id: filePart
                        FileTile {
                            objectName: "fileTile"
                            media: row.mediaSide
                            msgId: row.msgId
                            sending: row.mark === "sending"
                            textScale: row.textScale
                        }
                    }
                    Component {
                        id: videoPart
                        VideoTile {
                            media: row.mediaSide
                            msgId: row.msgId
                            tileWidth: row.mediaWidth
                            sending: row.mark === "sending" || !/^[0-9]+$/.test(row.msgId)
                            textScale: row.textScale
                        }
                    }
                    Component {
                        id: voicePart
                        Item {
                            VoiceRow {
                                anchors.verticalCenter: parent.verticalCenter
                                media: row.mediaSide
                                msgId: row.msgId
                                secs: row.voiceSecs
                                textScale: row.textScale
                            }
                        }
                    }

                    Item {
                        id: textAndFooter
                        y: mediaBox.y + (mediaBox.active ? mediaBox.height + 3 : 0)
                        width: inner.width
                        height: body.inlineFooter ? Math.max(body.height, footer.height)
                                                  : (body.text !== "" ? body.height + 2 : 0) + footer.height
                        Text {
                            id: body
                            objectName: "bubbleText"
                            visible: text !== ""
                            readonly property bool inlineFooter: text !== "" && lineCount <= 1
                                && implicitWidth + 8 + footer.implicitWidth <= inner.room
                            width: Math.min(implicitWidth, inner.room)
                            // A line's row lays out no text here (see the line chip).
                            text: row.line ? "" : row.text
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: row.waiting ? "#667781" : "#111b21"
                            font.italic: row.waiting
                            font.pixelSize: Math.round(14.5 * row.textScale)
                        }
                        Row {
                            id: footer
                            objectName: "footer"
                            height: 16
                            anchors.right: parent.right
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: -2
                            spacing: 3
                            Text {
                                objectName: "starMark"
                                visible: row.starred
                                text: "★"
                                color: "#8696a0"
                                font.pixelSize: 11
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Text {
                                objectName: "timeText"
                                text: row.time
                                color: "#667781"
                                font.pixelSize: Math.round(11 * row.textScale)
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Item {
                                objectName: "mark_" + row.mark
                                visible: row.mark !== ""
                                width: row.mark === "single" ? 12 : 17
                                height: 15
                                anchors.verticalCenter: parent.verticalCenter
                                Text {
                                    anchors.centerIn: parent
                                    visible: row.mark === "single" || row.mark === "delivered" || row.mark === "seen"
                                    text: row.mark === "single" ? "✓" : "✓✓"
                                    font.letterSpacing: -5
                                    color: row.mark === "seen" ? "#53bdeb" : "#667781"
                                    font.pixelSize: 13
                                }
                                Text {
                                    anchors.centerIn: parent
                                    visible: row.mark === "sending"
                                    text: "◷"
                                    color: "#667781"
                                    font.pixelSize: 13
                                }
                                Rectangle {
                                    anchors.centerIn: parent
                                    visible: row.mark === "failed"
                                    width: 14; height: 14; radius: 7
                                    color: "#ea0038"
                                    Text { anchors.centerIn: parent; text: "!"; color: "white"; font.pixelSize: 10; font.bold: true }
                                }
                            }
                        }
                    }
                }

                // One handler: a tap sends a failed message again; a long press
                // or a right click asks for the menu.
                TapHandler {
                    enabled: !row.line
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onTapped: function(point, button) {
                        if (button === Qt.RightButton) row.menuAsked(row.msgId)
                        else if (row.failed) row.state.retry(row.index)
                    }
                    onLongPressed: row.menuAsked(row.msgId)
                }
            }
        }

        // Reactions under the bubble, on its side (in place, no Loader: see the quote).
        Item {
            id: reactBox
            y: bubbleRow.y + bubbleRow.height
            width: parent.width
            visible: !row.line && row.reactCount > 0
            height: !row.line && row.reactCount > 0 ? Math.max(26, chips.height + 2) : 0
            Flow {
                id: chips
                objectName: "reactions"
                // As wide as the chips side by side, up to the bubble's room: from
                // the chips' own widths, not the flow's extent (which follows its
                // width and left one chip per line).
                x: row.mine ? reactBox.width - width - 18 : 18
                width: Math.min(chipsWidth, row.maxBubble)
                readonly property real chipsWidth: {
                    let w = 0
                    for (let i = 0; i < children.length; ++i)
                        if (children[i] !== chipRepeater && children[i].shown) w += children[i].width + spacing
                    return Math.max(1, w - spacing + 1)
                }
                spacing: 4
                layoutDirection: row.mine ? Qt.RightToLeft : Qt.LeftToRight
                // A set of chips shown as needed, which only ever grows: chips made
                // and dropped as a reused row's count changed were left behind for
                // the collector. Three cover most messages; every chip is items
                // that move with each scrolled frame.
                property int slots: 3
                function fit() { if (row.reactCount > slots) slots = row.reactCount }
                Component.onCompleted: fit()
                Connections {
                    target: row
                    function onReactCountChanged() { chips.fit() }
                }
                Repeater {
                    id: chipRepeater
                    model: chips.slots
                    delegate: Rectangle {
                        required property int index
                        readonly property bool shown: index < row.reactCount
                        visible: shown
                        readonly property string emoji: row.reacts[index] ?? ""
                        objectName: "reaction_" + emoji
                        property bool mineChip: emoji !== "" && emoji === row.reactMine
                        width: chipText.width + 14
                        height: 24
                        radius: 12
                        color: mineChip ? "#d9fdd3" : "#ffffff"
                        border.color: "#e3e7ea"
                        border.width: 1
                        Text {
                            id: chipText
                            objectName: "reactionText"
                            anchors.centerIn: parent
                            // Never wider than a bubble, whatever a chip holds.
                            width: Math.min(implicitWidth, Math.max(0, row.maxBubble - 14))
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            text: row.reactLabels[index] ?? ""
                            textFormat: Text.PlainText
                            // The emoji font first: the text font has a plain black
                            // heart of its own, which would win over the coloured one.
                            font.family: "Noto Color Emoji"
                            font.pixelSize: 13
                            color: "#3b4a54"
                        }
                        TapHandler { onTapped: row.state.react(row.index, emoji) }
                    }
                }
            }
        }

        // A failed message: why, and a way to drop it.
        Item {
            id: failBox
            y: reactBox.y + reactBox.height
            width: parent.width
            visible: row.failed
            height: row.failed ? 24 : 0
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                Text {
                    objectName: "failedText"
                    text: row.failed ? row.errorText : ""
                    textFormat: Text.PlainText
                    color: "#ea0038"
                    font.pixelSize: Math.round(12 * row.textScale)
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "removeFailed"
                    text: "Remove"
                    color: "#008069"
                    font.pixelSize: Math.round(12.5 * row.textScale)
                    font.weight: Font.DemiBold
                    anchors.verticalCenter: parent.verticalCenter
                    TapHandler { onTapped: row.state.removeFailed(row.index) }
                }
            }
        }
    }
}
