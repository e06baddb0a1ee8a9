#pragma once
// The fixed labels of end-to-end sealing. Every sealed item binds one label as
// associated data; every key derivation uses one info label. All clients of the
// service must use exactly these bytes, so they are frozen: a change makes every
// stored message, key copy and backup unreadable. A new format gets a new version
// mark instead.

namespace quel::labels {

// Associated data: label|chat|kid|sender.
inline constexpr char body[] = "quelmo-body-v1";
// Associated data: label|chat|kid|sender.
inline constexpr char file[] = "quelmo-file-v1";
// Associated data of a chat-key copy: label|chat|kid.
inline constexpr char keyCopy[] = "quelmo-keycopy-v1";
// PIN password (label|user|pin) and associated data of the backup key (label|user|backup id).
inline constexpr char backup[] = "quelmo-backup-v1";
// HKDF info of the wrap key of a chat-key copy.
inline constexpr char keyWrapInfo[] = "quelmo-keywrap-v1";
// HKDF info of the key that locks the backup private key.
inline constexpr char backupLockInfo[] = "quelmo-backup-lock-v1";
// HKDF info of the proof of the PIN sent to the service.
inline constexpr char backupAuthInfo[] = "quelmo-backup-auth-v1";

// Order chats have keys of their own, apart from the chat keys above.
// Associated data of an order-key wrap: label|order|kid.
inline constexpr char orderKeyWrap[] = "quelmo-order-key-v1";
// Associated data of an order-chat text: label|order|kid|sender role.
inline constexpr char orderText[] = "quelmo-order-text-v1";
// Associated data of an order-chat voice clip: label|order|kid|sender role.
inline constexpr char orderVoice[] = "quelmo-order-voice-v1";
// HKDF info of the wrap key of an order-key wrap.
inline constexpr char orderWrapInfo[] = "quelmo-order-wrap-v1";

} // namespace quel::labels
