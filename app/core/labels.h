#pragma once
// The fixed labels of end-to-end sealing. Every sealed item binds one of the first
// four as associated data; every key derivation uses one of the last three as HKDF
// info. All clients of the service must use exactly these bytes, so they are frozen:
// a change makes every stored message, key copy and backup unreadable. A new format
// gets a new version mark instead.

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

} // namespace quel::labels
