#include "Chain.h"

#include "ClientSockets.h"
#include "Files.h"
#include "FolderLock.h"
#include "Sha256.h"
#include "SystemError.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

namespace tarnwick::records {

namespace {

namespace fs = std::filesystem;

// More than any record of ours; a larger file is not one.
constexpr std::size_t RecordLimit = 16 * 1024 * 1024;

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool isHex(const std::string& text, std::size_t digits) {
    return text.size() == digits && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A new chain's id: 128 bits from the system's random source, else (a system
// without one) from the first record's name and the folder.
std::string newChainId(const std::string& folder, const std::string& stem) {
    std::string id;
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::uint32_t> random = platform::randomNumber();
        if (!random) {
            return sha256Hex(folder + "/" + stem).substr(0, 32);
        }
        static constexpr char Digits[] = "0123456789abcdef";
        for (int shift = 28; shift >= 0; shift -= 4) {
            id += Digits[(*random >> shift) & 0xF];
        }
    }
    return id;
}

std::optional<ChainLink> linkOf(const nlohmann::json& chain) {
    if (!chain.is_object() || chain.size() != 4) {
        return std::nullopt;
    }
    const auto id = chain.find("id");
    const auto sequence = chain.find("sequence");
    const auto previous = chain.find("previous");
    const auto name = chain.find("name");
    if (id == chain.end() || !id->is_string() || !isHex(id->get<std::string>(), 32) ||
        sequence == chain.end() || !sequence->is_number_unsigned() || previous == chain.end() ||
        name == chain.end() || !name->is_string()) {
        return std::nullopt;
    }
    ChainLink link;
    link.id = id->get<std::string>();
    link.sequence = sequence->get<std::uint64_t>();
    link.name = name->get<std::string>();
    if (previous->is_string() && isHex(previous->get<std::string>(), 64)) {
        link.previous = previous->get<std::string>();
    } else if (!previous->is_null()) {
        return std::nullopt;
    }
    // The first names none, every other one its predecessor.
    if (link.sequence == 0 || (link.sequence == 1) != !link.previous) {
        return std::nullopt;
    }
    return link;
}

} // namespace

std::string ChainName::text() const {
    return summary ? std::string("summaries") : "device " + device;
}

std::string chainJson(const ChainLink& link) {
    return "{\"id\": " + nlohmann::json(link.id).dump() +
           ", \"sequence\": " + std::to_string(link.sequence) + ", \"previous\": " +
           (link.previous ? nlohmann::json(*link.previous).dump() : std::string("null")) +
           ", \"name\": " + nlohmann::json(link.name).dump() + "}";
}

ChainedFile readChainedFile(const std::string& path, const std::string& name) {
    ChainedFile file;
    file.name = name;
    const platform::FileBytes bytes = platform::readRegularFile(path, RecordLimit);
    switch (bytes.fault) {
    case platform::FileBytes::Fault::None:
        break;
    case platform::FileBytes::Fault::CannotOpen:
    case platform::FileBytes::Fault::CannotRead:
        file.reason = "cannot be read: " + platform::systemErrorText(bytes.error);
        return file;
    case platform::FileBytes::Fault::NotRegular:
        file.reason = bytes.what;
        return file;
    case platform::FileBytes::Fault::TooLarge:
        file.reason = "larger than any record";
        return file;
    }
    file.sha256 = sha256Hex(bytes.content);
    const nlohmann::json json = nlohmann::json::parse(bytes.content, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        file.reason = "not JSON";
        return file;
    }
    const auto kind = json.find("record");
    if (kind == json.end() || !kind->is_string() ||
        (*kind != "device" && *kind != "summary" && *kind != "as-left")) {
        file.reason = "JSON, but not a device's record, an as-left record or a run's summary";
        return file;
    }
    file.record = true;
    file.chain.summary = *kind == "summary";
    if (!file.chain.summary) {
        for (const char* field : {"device", "host"}) {
            const auto value = json.find(field);
            if (value != json.end() && value->is_string()) {
                file.chain.device = value->get<std::string>();
                break;
            }
        }
    }
    if (const auto devices = json.find("devices");
        file.chain.summary && devices != json.end() && devices->is_array()) {
        for (const nlohmann::json& device : *devices) {
            const auto record = device.find("record");
            const auto sha256 = device.find("sha256");
            if (device.is_object() && record != device.end() && record->is_string() &&
                sha256 != device.end() && sha256->is_string() &&
                isHex(sha256->get<std::string>(), 64)) {
                file.pinned.emplace_back(record->get<std::string>(), sha256->get<std::string>());
            }
        }
    }
    if (const auto who = json.find("operator"); who != json.end() && who->is_string()) {
        file.operatorName = who->get<std::string>();
    }
    if (const auto chain = json.find("chain"); chain != json.end()) {
        file.link = linkOf(*chain);
    }
    return file;
}

std::string folderPrefix(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    const bool separated = platform::folderSeparators().find(folder.back()) != std::string::npos;
    return separated ? folder : folder + "/";
}

std::vector<std::string> folderFiles(const std::string& folder) {
    std::vector<std::string> names;
    try {
        for (const fs::directory_entry& entry :
             fs::directory_iterator(pathOf(folder.empty() ? "." : folder))) {
            std::error_code error;
            if (!entry.is_directory(error)) {
                names.push_back(utf8Of(entry.path().filename()));
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw std::runtime_error(failure.code().message());
    }
    return names;
}

std::optional<AddedRecord> addRecord(const std::string& folder, const std::string& stem,
                                     const ChainName& chain,
                                     const std::function<std::string(const std::string&)>& content,
                                     std::string& problem) {
    const std::string prefix = folderPrefix(folder);
    const auto cannot = [&](const std::string& name, const std::string& reason) {
        problem = "cannot write the record " + prefix + name + ": " + reason;
        return std::nullopt;
    };
    // Held from reading the head to placing the new record: two runs adding
    // to one chain at once would otherwise both follow the same head.
    const platform::FolderLock lock(prefix + std::string(LockFileName));
    if (!lock.held()) {
        return cannot(stem + ".json", platform::systemErrorText(lock.error()));
    }
    std::vector<std::string> files;
    try {
        files = folderFiles(folder);
    } catch (const std::runtime_error& failure) {
        return cannot(stem + ".json", failure.what());
    }
    std::optional<ChainedFile> head;
    for (const std::string& name : files) {
        if (!name.ends_with(".json") || name.starts_with('.')) {
            continue;
        }
        ChainedFile file = readChainedFile(prefix + name, name);
        if (!file.record || !file.link || file.chain != chain) {
            continue;
        }
        if (!head || file.link->sequence > head->link->sequence ||
            (file.link->sequence == head->link->sequence && name < head->name)) {
            head = std::move(file);
        }
    }
    ChainLink link;
    if (head) {
        link.id = head->link->id;
        link.sequence = head->link->sequence + 1;
        link.previous = head->sha256;
    } else {
        link.id = newChainId(folder, stem);
    }
    const std::set<std::string> taken(files.begin(), files.end());
    // Two runs in the same second, or the same name twice: a suffix, never
    // the earlier record lost. A name is free only with no signature left
    // under it either.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::string name =
            stem + (attempt == 1 ? std::string() : "-" + std::to_string(attempt)) + ".json";
        if (taken.contains(name) || taken.contains(name + ".sig")) {
            continue;
        }
        link.name = name;
        const std::string text = content(chainJson(link));
        // Written whole before it has its name: never an empty or part record.
        platform::StagedFile staged(prefix, text);
        if (!staged.written()) {
            return cannot(name, platform::systemErrorText(staged.error()));
        }
        std::uint32_t error = 0;
        switch (staged.place(prefix + name, error)) {
        case platform::NewFile::Created:
            return AddedRecord{name, sha256Hex(text)};
        case platform::NewFile::Exists:
            continue;
        case platform::NewFile::Failed:
            return cannot(name, platform::systemErrorText(error));
        }
    }
    return cannot(stem + ".json", "every name is taken");
}

} // namespace tarnwick::records
