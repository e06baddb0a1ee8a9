import QtQuick

// The avatar of a person, ringed, as screens outside the chat interface show it.
Avatar {
    ring: true
    group: false
}
