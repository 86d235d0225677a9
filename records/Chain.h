// The chain of a records folder. Every record names the SHA-256 of the record
// before it in its chain (none for the first) and its place in it, so that a
// record edited, removed, put in another's place or added afterwards shows.
//
// A device's records form one chain per folder, whatever run wrote them, its
// as-left records among them; the runs' summary records form another. A
// record's chain is told by what it holds: a device's or an as-left record by
// its device's name (its host when it has none), a summary by being one. The chain's head is found
// by reading the folder's records of that chain, under the folder's lock: the one with the highest
// place. There is no index to lose or to edit apart from the records. A
// summary also names the SHA-256 of each record its run wrote, which holds a
// chain's last record, which no later one names, to it.
//
// A record's "chain" field:
//   {"id": "<32 hex digits>", "sequence": N,
//    "previous": "<SHA-256 of record N-1>" or null, "name": "FILE.json"}
// The id is drawn at random for the chain's first record and carried by every
// later one, so that a record copied in from another folder's chain shows
// wherever it is put. N counts from 1; "name" is the file name the record was
// written under, so that two records' contents swapped between their files
// show too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::records {

// The lock file every writer holds while it adds a record; a hidden name, so
// that no reader takes it for a record.
inline constexpr std::string_view LockFileName = ".tarnwick-lock";

// Which chain a record belongs to.
struct ChainName {
    bool summary = false;
    std::string device; // for a device record

    // "device NAME" or "summaries", for messages.
    std::string text() const;
    friend bool operator==(const ChainName&, const ChainName&) = default;
    friend auto operator<=>(const ChainName&, const ChainName&) = default;
};

struct ChainLink {
    std::string id;
    std::uint64_t sequence = 1;
    std::optional<std::string> previous; // the SHA-256 of the record before
    std::string name;                    // the record's own file name
};

// The link as the record's "chain" field holds it.
std::string chainJson(const ChainLink& link);

// What a folder's file says of itself, as far as the chain is concerned.
struct ChainedFile {
    std::string name;   // the file name in the folder
    std::string sha256; // of its bytes
    // Whether it is one of our records (a device's or a summary), and then
    // its chain; `link` is none for a record without a chain field.
    bool record = false;
    ChainName chain;
    std::optional<ChainLink> link;
    std::string reason; // why it is not a record
    std::optional<std::string> operatorName;
    // For a run's summary: each device record it names, with its SHA-256.
    std::vector<std::pair<std::string, std::string>> pinned;
};

// Reads one file of a folder.
ChainedFile readChainedFile(const std::string& path, const std::string& name);

// "DIR/" for "DIR", "" for "": what a file name is joined to.
std::string folderPrefix(const std::string& folder);

// The names of the folder's regular files; throws std::runtime_error with the
// system's reason when it cannot be listed.
std::vector<std::string> folderFiles(const std::string& folder);

struct AddedRecord {
    std::string name;
    std::string sha256;
};

// Adds a record of `chain` to `folder`, under the folder's lock: finds the
// chain's head, lets `content` make the record's text from its link (the
// link's JSON), and places it whole under STEM.json, or STEM-2.json and on
// when a name is taken. Never replaces a file. None on failure, and
// `problem` says why.
std::optional<AddedRecord> addRecord(const std::string& folder, const std::string& stem,
                                     const ChainName& chain,
                                     const std::function<std::string(const std::string&)>& content,
                                     std::string& problem);

} // namespace tarnwick::records
