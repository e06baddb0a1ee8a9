import QtQuick
import QtQuick.Dialogs
import Quelmo

// The desktop's open dialog for one picture; answers its address, or nothing.
FileDialog {
    id: dialog
    required property DialogAnswer answer
    required property url folder
    property real textScale: 1

    title: "Choose a photo"
    fileMode: FileDialog.OpenFile
    currentFolder: folder
    nameFilters: ["Pictures (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"]
    onAccepted: answer.give(selectedFile)
    onRejected: answer.give(null)
}
