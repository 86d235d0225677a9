#include "ReportData.h"

#include "CalibrationFile.h"
#include "PrintableText.h"
#include "Sha256.h"

#include <algorithm>
#include <array>
#include <bit>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A lab's profile is a few lines; anything longer is not one.
constexpr std::size_t LabFileLimit = 64 * 1024;

struct LabKey {
    std::string_view key;
    std::optional<std::string> LabProfile::*field; // null: address, repeatable
};

constexpr std::array LabFileKeys = {
    LabKey{"name", &LabProfile::name},
    LabKey{"address", nullptr},
    LabKey{"accreditation", &LabProfile::accreditation},
    LabKey{"method", &LabProfile::method},
    LabKey{"customer", &LabProfile::customer},
    LabKey{"authorised-by", &LabProfile::authorisedBy},
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<std::string> text(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string()) {
        return std::nullopt;
    }
    return it->get<std::string>();
}

std::optional<double> number(const Json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number()) {
        return std::nullopt;
    }
    return it->get<double>();
}

std::optional<std::string> toleranceText(const Json& range) {
    const auto it = range.find("tolerance");
    if (it == range.end() || !it->is_object()) {
        return std::nullopt;
    }
    const Json& tolerance = *it;
    return text(tolerance, "ofReading").value_or("?") + " % of reading + " +
           text(tolerance, "ofFullScale").value_or("?") + " % of full scale + " +
           text(tolerance, "absolute").value_or("?") +
           " V (U = " + text(tolerance, "uncertainty").value_or("?") + " V)";
}

std::optional<std::string> ruleOf(const Json& range) {
    const auto it = range.find("tolerance");
    return it == range.end() || !it->is_object() ? std::nullopt : text(*it, "rule");
}

// The ranges of a calibration object or an as-left record; `errorField` is
// the point's error as found or as left.
std::vector<CertificateReadings> readingsOf(const Json& ranges, const char* errorField) {
    std::vector<CertificateReadings> list;
    if (!ranges.is_array()) {
        return list;
    }
    for (const Json& range : ranges) {
        if (!range.is_object()) {
            continue;
        }
        CertificateReadings readings;
        readings.range = range.value("range", 0);
        readings.tolerance = toleranceText(range);
        readings.rule = ruleOf(range);
        readings.decision = text(range, "decision");
        const auto points = range.find("points");
        if (points != range.end() && points->is_array()) {
            for (const Json& point : *points) {
                if (point.is_object()) {
                    readings.points.push_back({text(point, "reference").value_or(""),
                                               text(point, "reading").value_or(""),
                                               number(point, errorField), number(point, "limit"),
                                               text(point, "decision")});
                }
            }
        }
        list.push_back(std::move(readings));
    }
    return list;
}

fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string utf8Of(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

CertificateRecord certificateOf(DeviceRecord device, const std::string& bytes, const Json& json) {
    CertificateRecord record;
    record.device = std::move(device);
    record.sha256 = sha256Hex(bytes);
    record.version = text(json, "version");
    record.operatorName = text(json, "operator");
    record.machine = text(json, "machine");
    record.endTime = text(json, "endTime");
    record.calibrationFile = text(json, "file");
    record.fileSha256 = text(json, "fileSha256");
    record.deviceOutcome = text(json, "deviceOutcome");
    record.temperature = text(json, "temperature");
    record.humidity = text(json, "humidity");
    record.interval = text(json, "interval");
    record.signer = text(json, "signer");
    const auto library = json.find("library");
    if (library != json.end() && library->is_object()) {
        record.libraryPath = text(*library, "path");
        record.librarySha256 = text(*library, "sha256");
        const auto standIn = library->find("standIn");
        if (standIn != library->end() && standIn->is_boolean()) {
            record.libraryStandIn = standIn->get<bool>();
        }
    }
    const auto references = json.find("references");
    if (references != json.end() && references->is_array()) {
        for (const Json& reference : *references) {
            if (reference.is_object()) {
                record.references.push_back({text(reference, "id").value_or(""),
                                             text(reference, "description").value_or(""),
                                             text(reference, "certificate").value_or(""),
                                             text(reference, "due").value_or("")});
            }
        }
    }
    const auto calibration = json.find("calibration");
    if (calibration != json.end() && calibration->is_object() && calibration->contains("ranges")) {
        record.asFound = readingsOf((*calibration)["ranges"], "errorBefore");
    }
    const fs::path signature = pathOf(record.device.file + ".sig");
    std::error_code error;
    if (fs::is_regular_file(signature, error)) {
        record.signatureFile = utf8Of(signature.filename());
    }
    return record;
}

struct AsLeft {
    std::string file;
    std::string time;
    std::vector<CertificateReadings> ranges;
};

// One file read as a report reads it: a device record into `records`, an
// as-left record into `asLeft` by the SHA-256 it names; other kinds are
// passed over. Throws RecordError as readRecordFile does.
void readOne(const std::string& path, std::vector<CertificateRecord>& records,
             std::map<std::string, AsLeft>& asLeft) {
    std::string bytes;
    try {
        bytes = readInputFile(path, RecordFileLimit, "record");
    } catch (const CalibrationFileError& error) {
        throw RecordError(path, 0, 0, error.reason());
    }
    Record record = parseRecord(bytes, path);
    if (record.kind != "device" && record.kind != "as-left") {
        return;
    }
    // parseRecord has read it strictly; this is the same text again.
    const Json json = Json::parse(bytes);
    if (record.device) {
        records.push_back(certificateOf(std::move(*record.device), bytes, json));
        return;
    }
    const auto write = json.find("write");
    if (write == json.end() || !write->is_object()) {
        return;
    }
    const std::optional<std::string> sha = text(*write, "sha256");
    AsLeft left{path, text(json, "time").value_or(""), readingsOf(json["ranges"], "error")};
    if (sha) {
        auto [it, added] = asLeft.emplace(*sha, left);
        if (!added && std::tie(left.time, left.file) > std::tie(it->second.time, it->second.file)) {
            it->second = std::move(left);
        }
    }
}

} // namespace

LabProfile parseLabFile(std::string_view content, const std::string& file) {
    LabProfile profile;
    std::vector<std::string_view> seen;
    if (content.starts_with("\xEF\xBB\xBF")) {
        content.remove_prefix(3);
    }
    int lineNumber = 0;
    while (!content.empty()) {
        ++lineNumber;
        const std::size_t end = content.find('\n');
        const std::string_view line = trimmed(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        const std::string where = file + ":" + std::to_string(lineNumber) + ": ";
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            throw LabFileError(where + "not \"key: value\"");
        }
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        const auto row = std::find_if(LabFileKeys.begin(), LabFileKeys.end(),
                                      [&](const LabKey& known) { return known.key == key; });
        if (row == LabFileKeys.end()) {
            throw LabFileError(where + "unknown key \"" + printableText(std::string(key)) + "\"");
        }
        if (value.empty()) {
            throw LabFileError(where + "no value for " + std::string(key));
        }
        if (value.find('\0') != std::string_view::npos) {
            throw LabFileError(where + "a NUL in the value of " + std::string(key));
        }
        if (row->field == nullptr) {
            profile.address.emplace_back(value);
            continue;
        }
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            throw LabFileError(where + std::string(key) + " given twice");
        }
        seen.push_back(row->key);
        profile.*(row->field) = std::string(value);
    }
    return profile;
}

LabProfile readLabFile(const std::string& path) {
    try {
        return parseLabFile(readInputFile(path, LabFileLimit, "lab file"), path);
    } catch (const CalibrationFileError& error) {
        throw LabFileError(path + ": " + error.reason());
    }
}

ReportRecords readReportRecords(const std::vector<std::string>& paths) {
    ReportRecords report;
    std::map<std::string, AsLeft> asLeft;
    for (const std::string& path : paths) {
        if (!isRecordFolder(path)) {
            const std::size_t before = report.records.size();
            readOne(path, report.records, asLeft);
            if (report.records.size() == before) {
                throw RecordError(path, 0, 0, "not a device's record");
            }
            continue;
        }
        for (const std::string& file : recordFilesIn(path)) {
            try {
                readOne(file, report.records, asLeft);
            } catch (const RecordError& error) {
                report.unreadable.push_back({file, error});
            }
        }
    }
    if (report.records.empty()) {
        if (!report.unreadable.empty()) {
            throw report.unreadable.front().error;
        }
        throw RecordError(paths.empty() ? std::string() : paths.front(), 0, 0,
                          "no device's record");
    }
    // A record given twice (a file and its folder) is one certificate.
    std::sort(report.records.begin(), report.records.end(),
              [](const CertificateRecord& a, const CertificateRecord& b) {
                  const std::string nameA = a.device.name();
                  const std::string nameB = b.device.name();
                  if (nameA != nameB) {
                      return nameA < nameB;
                  }
                  return laterRecord(b.device, a.device);
              });
    report.records.erase(std::unique(report.records.begin(), report.records.end(),
                                     [](const CertificateRecord& a, const CertificateRecord& b) {
                                         return a.sha256 == b.sha256;
                                     }),
                         report.records.end());
    for (CertificateRecord& record : report.records) {
        const auto left = asLeft.find(record.sha256);
        if (left != asLeft.end()) {
            record.asLeft = left->second.ranges;
            record.asLeftFile = left->second.file;
            record.asLeftTime = left->second.time;
        }
    }
    return report;
}

std::string certificateNumber(const std::string& sha256) {
    std::string number = "TW";
    for (std::size_t i = 0; i < 16 && i < sha256.size(); ++i) {
        if (i % 4 == 0) {
            number += '-';
        }
        const char c = sha256[i];
        number += c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return number;
}

std::optional<double> doubleOfBits(const std::string& bits) {
    if (bits.size() != 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : bits) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return std::bit_cast<double>(value);
}

} // namespace tarnwick
