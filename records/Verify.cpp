/*
 * Checks a records folder in three passes. Each file is read and classed, with its signature if
 * signers are given; the records that have a chain field are then grouped by chain and walked
 * place by place; last, the hashes that run summaries hold are compared with those of the records
 * found. All passes add to one list of findings, sorted by file name at the end. The groups and
 * the walk hold bare pointers into the vector of files read, so it must not grow once the first
 * pass is over.
 */
#include "Verify.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

namespace tarnwick::records {

namespace {

// What a run that was stopped while writing leaves: a hidden staging file,
// never a record (Files.h).
bool stagingFile(const std::string& name) {
    return name.starts_with(".tarnwick-") && name.ends_with(".partial");
}

std::string place(std::uint64_t sequence, const ChainName& chain) {
    return "place " + std::to_string(sequence) + " of " + chain.text();
}

// Walks the records of one chain in order of their sequence numbers, picks the one that holds each
// place and reports the others. Several files may claim one place, so each place keeps a list.
class ChainWalk {
public:
    ChainWalk(const ChainName& chain, std::vector<const ChainedFile*> files,
              std::vector<Finding>& findings)
        : chain_(chain)
        , findings_(findings) {
        for (const ChainedFile* file : files) {
            // The link is read without a test: only files that have one may be passed in.
            places_[file->link->sequence].push_back(file);
        }
    }

    // The head returned is the last record that could be chosen, and its count leaves out the
    // files named as inserted. With records at places 1, 2 and 5, the step to 5 reports places 3
    // to 4 as removed, and the head is the record at 5 with a count of 3.
    ChainHead walk() {
        ChainHead head;
        head.chain = chain_;
        const ChainedFile* before = nullptr;
        bool known = true; // whether `before` is the record the next must follow
        std::uint64_t expected = 1;
        for (const auto& [sequence, claims] : places_) {
            if (sequence > expected) {
                const std::string gap = sequence == expected + 1
                                            ? place(expected, chain_)
                                            : "places " + std::to_string(expected) + " to " +
                                                  std::to_string(sequence - 1) + " of " +
                                                  chain_.text();
                // A missing record has no file to name, so the finding goes to the first file
                // after the gap.
                add(*claims.front(), Fault::Removed,
                    "removed: " + gap + ", before this record, holds no record");
                // The hash the next record should name went with the missing one, so its previous
                // field is not compared.
                known = false;
                before = nullptr;
            }
            const ChainedFile* chosen = choose(sequence, claims, before, known);
            // When no record could be chosen, the next place is taken without comparison as well,
            // so that one fault is not reported again further on.
            known = chosen != nullptr;
            before = chosen;
            if (chosen != nullptr) {
                ++head.records;
                head.file = chosen->name;
                head.sha256 = chosen->sha256;
            }
            expected = sequence + 1;
        }
        return head;
    }

private:
    bool follows(const ChainedFile& file, const ChainedFile* before, bool known) const {
        if (!known) {
            return true;
        }
        // With known set, a null before occurs only at the start of the walk, where a record must
        // name no previous one. Later on, a record that names none fails the comparison too, as an
        // empty optional equals no string.
        return before == nullptr ? !file.link->previous : file.link->previous == before->sha256;
    }

    // Whether a record of the next place names `file` as its previous one.
    bool followed(std::uint64_t sequence, const ChainedFile& file) const {
        // Looks at all the files that claim the next place, since none of them has been chosen
        // yet.
        const auto next = places_.find(sequence + 1);
        return next != places_.end() &&
               std::any_of(next->second.begin(), next->second.end(), [&](const ChainedFile* later) {
                   return later->link->previous == file.sha256;
               });
    }

    // The record that holds `sequence`'s place, the others named as inserted;
    // none when it cannot be told.
    const ChainedFile* choose(std::uint64_t sequence, const std::vector<const ChainedFile*>& claims,
                              const ChainedFile* before, bool known) {
        // The claims are narrowed first by the hash they name as previous, then, if several are
        // left, by which of them the next place names. If A and B both claim place 4 and name the
        // record at 3, and a record at 5 names A's hash, A is chosen and B is inserted.
        std::vector<const ChainedFile*> matching;
        for (const ChainedFile* claim : claims) {
            if (follows(*claim, before, known)) {
                matching.push_back(claim);
            }
        }
        if (matching.size() > 1) {
            std::vector<const ChainedFile*> continued;
            for (const ChainedFile* claim : matching) {
                if (followed(sequence, *claim)) {
                    continued.push_back(claim);
                }
            }
            // If none or several are continued, the look ahead decides nothing, and the claims
            // stay undecided below.
            if (continued.size() == 1) {
                matching = continued;
            }
        }
        // A lone claim that does not match puts the blame on the record before it, whose bytes no
        // longer give the hash that was noted. The claim is still returned, so the walk goes on
        // from it and one edit gives one finding.
        if (matching.empty() && claims.size() == 1 && before != nullptr) {
            // The record that follows is as written; the one before it is not.
            add(*before, Fault::Edited,
                "edited: its SHA-256 is not the one " + claims.front()->name +
                    ", the next record of " + chain_.text() + ", names");
            return claims.front();
        }
        if (matching.size() == 1) {
            for (const ChainedFile* claim : claims) {
                if (claim != matching.front()) {
                    add(*claim, Fault::Inserted,
                        "inserted: " + place(sequence, chain_) + " is held by " +
                            matching.front()->name);
                }
            }
            return matching.front();
        }
        // Reached when several claims fit equally well, when none of several fits, or when a lone
        // claim at the start of the walk names a previous record. Each claim is reported, as there
        // is no ground to prefer one.
        for (const ChainedFile* claim : claims) {
            add(*claim, Fault::Inserted,
                "inserted: " + std::to_string(claims.size()) + " records claim " +
                    place(sequence, chain_) + " and none can be told to be the one written");
        }
        return nullptr;
    }

    void add(const ChainedFile& file, Fault fault, std::string text) {
        findings_.push_back({file.name, fault, std::move(text)});
    }

    ChainName chain_;
    // Ordered by sequence, which lets walk() see gaps as it goes up and followed() look up the
    // next place.
    std::map<std::uint64_t, std::vector<const ChainedFile*>> places_;
    // The caller's own list, which must outlive the walk.
    std::vector<Finding>& findings_;
};

} // namespace

std::string_view faultName(Fault fault) {
    switch (fault) {
    case Fault::Edited:
        return "edited";
    case Fault::Removed:
        return "removed";
    case Fault::Reordered:
        return "reordered";
    case Fault::Inserted:
        return "inserted";
    case Fault::Unchained:
        return "unchained";
    case Fault::NotARecord:
        return "not-a-record";
    case Fault::Unsigned:
        return "unsigned";
    case Fault::WronglySigned:
        return "wrongly-signed";
    case Fault::UnknownSigner:
        return "unknown-signer";
    }
    // The switch has no default, so a compiler can warn when a new Fault has no word; only a value
    // outside the enumeration gets here.
    return "";
}

Verification verifyFolder(const std::string& folder,
                          const std::optional<std::string>& allowedSigners) {
    Verification verification;
    const std::string prefix = folderPrefix(folder);
    std::vector<std::string> names = folderFiles(folder);
    std::sort(names.begin(), names.end());
    // Every name in the folder, for finding a signature's record and a record's signature whatever
    // the order they are read in.
    const std::set<std::string> present(names.begin(), names.end());
    std::vector<ChainedFile> files;
    files.reserve(names.size());
    for (const std::string& name : names) {
        if (name == LockFileName || stagingFile(name)) {
            continue;
        }
        // For a.json.sig the record is a.json. A signature whose record is present is passed over
        // here and checked together with that record.
        if (name.ends_with(".json" + std::string(SignatureSuffix))) {
            const std::string record = name.substr(0, name.size() - SignatureSuffix.size());
            if (!present.contains(record)) {
                verification.findings.push_back(
                    {name, Fault::NotARecord, "not a record: a signature without its record"});
            }
            continue;
        }
        ChainedFile file = readChainedFile(prefix + name, name);
        // A file that reads as a record but lacks the .json ending is refused too; its reason is
        // then empty, and the text says so instead.
        if (!file.record || !name.ends_with(".json")) {
            verification.findings.push_back(
                {name, Fault::NotARecord,
                 "not a record: " + (file.reason.empty() ? "not a .json file" : file.reason)});
            continue;
        }
        // Neither finding drops the file. One without a link stays out of the chains, but its hash
        // still counts for the summaries; a renamed one is walked at the place its link gives, so
        // the new name alone leaves no gap.
        if (!file.link) {
            verification.findings.push_back(
                {name, Fault::Unchained, "unchained: a record without its chain field"});
        } else if (file.link->name != name) {
            verification.findings.push_back({name, Fault::Reordered,
                                             "reordered: holds the record written as " +
                                                 file.link->name + ", " +
                                                 place(file.link->sequence, file.chain)});
        }
        if (allowedSigners) {
            const std::string signature = name + std::string(SignatureSuffix);
            // The check starts as Unsigned, so a record without a signature file is reported as
            // such without running ssh-keygen.
            SignedRecord checked{name, file.operatorName.value_or(""), {}};
            if (present.contains(signature)) {
                checked.check = checkSignature(*allowedSigners, prefix + name, prefix + signature);
            }
            switch (checked.check.signature) {
            case Signature::Good:
                break;
            case Signature::Unsigned:
                verification.findings.push_back({name, Fault::Unsigned, "unsigned"});
                break;
            case Signature::Wrong:
                verification.findings.push_back(
                    {name, Fault::WronglySigned, "wrongly signed: " + checked.check.reason});
                break;
            case Signature::UnknownSigner:
                verification.findings.push_back(
                    {name, Fault::UnknownSigner,
                     "signed by a key no allowed signer holds: " + checked.check.reason});
                break;
            }
            // Good or not, the result is listed for each record checked.
            verification.signatures.push_back(std::move(checked));
        }
        files.push_back(std::move(file));
    }
    std::map<ChainName, std::vector<const ChainedFile*>> chains;
    for (const ChainedFile& file : files) {
        if (file.link) {
            chains[file.chain].push_back(&file);
        }
    }
    for (auto& [chain, members] : chains) {
        // The chain's id is its first record's, else the one most of it holds;
        // a record of another chain was copied in.
        std::map<std::string, std::size_t> ids;
        std::string id;
        for (const ChainedFile* member : members) {
            ++ids[member->link->id];
            if (member->link->sequence == 1) {
                id = member->link->id;
            }
        }
        // The first record's id stands only if more than half of the members hold it: 3 of 5 keeps
        // it (6 > 5), 2 of 5 does not (4 <= 5). It is empty when no member is at place 1.
        if (id.empty() || ids[id] * 2 <= members.size()) {
            // A group has at least one member, so ids is not empty here. On a tie the id that
            // sorts first wins.
            id = std::max_element(ids.begin(), ids.end(), [](const auto& a, const auto& b) {
                     return a.second < b.second;
                 })->first;
        }
        const std::string chainText = chain.text();
        // Records with another id are taken out before the walk, where they would compete for
        // places. Each is reported as it is removed.
        std::erase_if(members, [&](const ChainedFile* member) {
            if (member->link->id == id) {
                return false;
            }
            verification.findings.push_back({member->name, Fault::Inserted,
                                             "inserted: a record of another chain of " + chainText +
                                                 " (id " + member->link->id + ", not " + id + ")"});
            return true;
        });
        verification.heads.push_back(ChainWalk(chain, members, verification.findings).walk());
    }
    // A summary holds the SHA-256 of each record its run wrote: the last
    // record of a chain, which no later record names, is held to it too.
    std::map<std::string, const ChainedFile*> byName;
    std::set<std::string> hashes;
    for (const ChainedFile& file : files) {
        byName[file.name] = &file;
        hashes.insert(file.sha256);
    }
    // What the earlier passes reported, by file and fault, so that a record the walk found edited
    // is not reported so again for each summary that names it. A different fault of the same file
    // is still added.
    std::set<std::pair<std::string, Fault>> named;
    for (const Finding& finding : verification.findings) {
        named.emplace(finding.file, finding.fault);
    }
    const auto add = [&](const std::string& file, Fault fault, std::string text) {
        if (named.emplace(file, fault).second) {
            verification.findings.push_back({file, fault, std::move(text)});
        }
    };
    for (const ChainedFile& summary : files) {
        for (const auto& [name, sha256] : summary.pinned) {
            // Found under another name: a record moved, named as reordered.
            if (hashes.contains(sha256)) {
                continue;
            }
            const auto found = byName.find(name);
            if (found == byName.end()) {
                // A file there that is not a record is named as such already.
                if (present.contains(name)) {
                    continue;
                }
                add(name, Fault::Removed,
                    "removed: the run's summary " + summary.name + " names it");
            } else {
                // A record has the pinned name, but no record in the folder has the pinned hash.
                add(name, Fault::Edited,
                    "edited: its SHA-256 is not the one the run's summary " + summary.name +
                        " names");
            }
        }
    }
    // Stable, so that the findings of one file stay in the order of the passes that made them.
    std::stable_sort(verification.findings.begin(), verification.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.file < b.file; });
    return verification;
}

} // namespace tarnwick::records
