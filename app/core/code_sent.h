#pragma once
// What starting a sign-in gives back: where the code went, or why none was sent.
// Exactly one of the two is set.
#include <QString>
#include <optional>

namespace quel {

struct CodeSent {
    std::optional<QString> to;
    std::optional<QString> error;
};

// The arguments of QuelStore::sendCode. With `id` it signs in to an existing
// account (an e-mail address or a mobile number); without it, it asks for a new
// account with `username`, `email` and `phone`.
struct CodeRequest {
    std::optional<QString> email;
    std::optional<QString> id;
    std::optional<QString> phone;
    std::optional<QString> username;
};

} // namespace quel
