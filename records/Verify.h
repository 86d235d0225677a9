// A records folder checked whole: every chain walked from its first record to
// its head, every file that is not a record named, and, given the allowed
// signers, every record's signature checked.
#pragma once

#include "Chain.h"
#include "Signing.h"

#include <optional>
#include <string>
#include <vector>

namespace tarnwick::records {

enum class Fault {
    Edited,     // its bytes are not those the next record names
    Removed,    // a place in its chain holds no record (the file named is the next one)
    Reordered,  // it holds the record written under another file's name
    Inserted,   // it is not the record its place was written with
    Unchained,  // a record without a chain field
    NotARecord, // a file that is not one of our records, or a signature without one
    Unsigned,
    WronglySigned,
    UnknownSigner,
};

// "edited", "removed", ...: the word verify prints and its JSON holds.
std::string_view faultName(Fault fault);

struct Finding {
    std::string file;
    Fault fault;
    std::string text; // what was found, in full
};

struct ChainHead {
    ChainName chain;
    std::size_t records = 0; // records in the chain as found
    std::string file;
    std::string sha256;
};

struct SignedRecord {
    std::string file;
    std::string operatorName; // as the record gives it
    SignatureCheck check;
};

struct Verification {
    std::vector<Finding> findings;        // in file name order
    std::vector<ChainHead> heads;         // in chain order
    std::vector<SignedRecord> signatures; // when signatures were checked
    bool good() const { return findings.empty(); }
};

// Checks the folder. Throws std::runtime_error when it cannot be listed, or
// ssh-keygen cannot be run to check the signatures against `allowedSigners`.
Verification verifyFolder(const std::string& folder,
                          const std::optional<std::string>& allowedSigners);

} // namespace tarnwick::records
