// Records signed in OpenSSH's signature format by the system's ssh-keygen,
// under a namespace of their own so that a signature made for anything else
// never passes for a record's. A record's signature is kept beside it as
// NAME.json.sig; an auditor checks it with OpenSSH alone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::records {

inline constexpr std::string_view SignatureNamespace = "tarnwick-record";
inline constexpr std::string_view SignatureSuffix = ".sig";

// Signs the file at `path` with the key at `key` (a private key, or the
// public key of one held in the agent), leaving PATH.sig. None when it was
// made; else why not, in ssh-keygen's words.
std::optional<std::string> signFile(const std::string& key, const std::string& path);

enum class Signature {
    Good,          // made by an allowed signer's key over this very record
    Unsigned,      // no signature file beside the record
    Wrong,         // not a signature of this record by the key it names
    UnknownSigner, // made by a key that no allowed signer holds
};

struct SignatureCheck {
    Signature signature = Signature::Unsigned;
    std::string signer; // for Good: the identity the allowed signers give the key
    std::string reason; // for Wrong and UnknownSigner: ssh-keygen's words
};

// Checks the signature at `signature` of the record at `record` against the
// allowed signers file at `allowedSigners`. Throws std::runtime_error when
// ssh-keygen cannot be run.
SignatureCheck checkSignature(const std::string& allowedSigners, const std::string& record,
                              const std::string& signature);

} // namespace tarnwick::records
