/*
 * Turns record files and a lab file into the plain structs a report is made from. Each file's
 * scalars pass through a callback that sorts them by path into a device record and an as-left
 * record at once, since its kind is known only at the end. Device records are hashed over their
 * raw bytes, and an as-left record is tied to its device record by that hash, so the pairing has
 * to wait until every path has been read. Sorting and removal of duplicates come before that
 * pairing. The lab file has its own line parser, and both readers report faults as message errors.
 */
#include "ReportData.h"

#include "CalibrationFile.h"
#include "PrintableText.h"
#include "Sha256.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <filesystem>
#include <map>
#include <set>

namespace tarnwick {

namespace {

namespace fs = std::filesystem;

// A lab's profile is a few lines; anything longer is not one.
constexpr std::size_t LabFileLimit = 64 * 1024;

// Ties a key of the lab file to the LabProfile member that receives it, so the parser needs no
// branch per key.
struct LabKey {
    std::string_view key;
    std::optional<std::string> LabProfile::*field; // null: address, repeatable
};

// A new single-value key needs just a row here and a member in LabProfile. A null field sends the
// value to the address list, so a second repeatable key would need more than a row.
constexpr std::array LabFileKeys = {
    LabKey{"name", &LabProfile::name},
    LabKey{"address", nullptr},
    LabKey{"accreditation", &LabProfile::accreditation},
    LabKey{"method", &LabProfile::method},
    LabKey{"customer", &LabProfile::customer},
    LabKey{"authorised-by", &LabProfile::authorisedBy},
};

// The result is a view into the same text and lives no longer than it. '\r' is stripped only at
// the end, which is what lets files with CRLF line ends parse like those with LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// One scalar of a record, its value taken by its kind.
struct Scalar {
    // Array positions appear in the path as "*", and their actual numbers are in `indices`,
    // outermost first. The fifth point of the second range has a path starting
    // "calibration.ranges.*.points.*." and indices {1, 4}.
    std::string_view path;
    // A reference, like the views around it, so a Scalar is good only while the RecordScalar it
    // came from exists. Anything to be kept has to be copied, as owned() does.
    const std::vector<std::size_t>& indices;
    std::optional<std::string_view> text; // a string's
    std::optional<double> number;
    std::optional<bool> boolean;

    std::optional<std::string> owned() const {
        return text ? std::optional<std::string>(std::string(*text)) : std::nullopt;
    }
};

// At most one of text, number and boolean is set. A null sets none, so it reads the same as a
// value of the wrong kind.
Scalar scalarOf(const RecordScalar& value) {
    Scalar scalar{value.path, value.indices, std::nullopt, std::nullopt, std::nullopt};
    switch (value.kind) {
    case RecordScalar::Kind::String:
        scalar.text = value.text;
        break;
    case RecordScalar::Kind::Number: {
        double number = 0;
        const auto [end, error] =
            std::from_chars(value.text.data(), value.text.data() + value.text.size(), number);
        // The whole text must convert. A number too large for a double, such as 1e999, reports an
        // error and leaves `number` empty instead of storing an infinity.
        if (error == std::errc() && end == value.text.data() + value.text.size()) {
            scalar.number = number;
        }
        break;
    }
    case RecordScalar::Kind::Boolean:
        scalar.boolean = value.text == "true";
        break;
    case RecordScalar::Kind::Null:
        break;
    }
    return scalar;
}

// Grows the list as needed, filling skipped positions with default elements. The reference
// returned is valid only until the same list grows again, so take it afresh for each scalar.
template <typename T> T& at(std::vector<T>& list, std::size_t index) {
    if (list.size() <= index) {
        list.resize(index + 1);
    }
    return list[index];
}

// A range's tolerance as its record holds it, in parts until the end.
struct TolerancePart {
    std::optional<std::string> ofReading, ofFullScale, absolute, uncertainty;
};

// Takes a range's readings field at `rest` (after "ranges.*.") into `list`;
// `errorField` names the point's error: as found or as left.
void takeReadings(std::vector<CertificateReadings>& list, std::vector<TolerancePart>& tolerances,
                  std::string_view rest, const Scalar& value, std::string_view errorField) {
    // Both lists are grown before the field name is looked at, so they stay the same length and
    // position i in each means the same range, even if the field turns out to be of no interest.
    CertificateReadings& readings = at(list, value.indices[0]);
    TolerancePart& tolerance = at(tolerances, value.indices[0]);
    if (rest == "range" && value.number) {
        readings.range = static_cast<std::int32_t>(*value.number);
    } else if (rest == "decision") {
        readings.decision = value.owned();
    } else if (rest == "tolerance.ofReading") {
        tolerance.ofReading = value.owned();
    } else if (rest == "tolerance.ofFullScale") {
        tolerance.ofFullScale = value.owned();
    } else if (rest == "tolerance.absolute") {
        tolerance.absolute = value.owned();
    } else if (rest == "tolerance.uncertainty") {
        tolerance.uncertainty = value.owned();
    } else if (rest == "tolerance.rule") {
        readings.rule = value.owned();
    } else if (rest.starts_with("points.*.") && value.indices.size() == 2) {
        // The check for two indices above is what makes indices[1] valid here.
        CertificatePoint& point = at(readings.points, value.indices[1]);
        // Nine is the length of "points.*.", so "points.*.limit" leaves "limit".
        const std::string_view field = rest.substr(9);
        if (field == "reference") {
            point.reference = value.text.value_or("");
        } else if (field == "reading") {
            point.reading = value.text.value_or("");
        } else if (field == errorField) {
            point.error = value.number;
        } else if (field == "limit") {
            point.limit = value.number;
        } else if (field == "decision") {
            point.decision = value.owned();
        }
    }
}

// Runs once the whole record is read, because the parts may arrive in any order and the text needs
// them together.
void finishTolerances(std::vector<CertificateReadings>& list,
                      const std::vector<TolerancePart>& tolerances) {
    for (std::size_t i = 0; i < list.size() && i < tolerances.size(); ++i) {
        const TolerancePart& part = tolerances[i];
        // A range with neither an ofReading part nor a rule keeps no tolerance text. Otherwise
        // missing parts show as "?": with only 0.1 and 0.02 known, the text is "0.1 % of reading +
        // 0.02 % of full scale + ? V (U = ? V)".
        if (part.ofReading || list[i].rule) {
            list[i].tolerance = part.ofReading.value_or("?") + " % of reading + " +
                                part.ofFullScale.value_or("?") + " % of full scale + " +
                                part.absolute.value_or("?") +
                                " V (U = " + part.uncertainty.value_or("?") + " V)";
        }
    }
}

// Goes through u8string so that the bytes are taken as UTF-8 on every platform. A path made
// directly from a std::string would use the native narrow encoding, which on Windows is often not
// UTF-8.
fs::path pathOf(const std::string& utf8) {
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The inverse of pathOf. File names must come back through here to compare equal with names held
// as UTF-8 strings.
std::string utf8Of(const fs::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

// What a device record shows beyond what compare reads, scalar by scalar.
void takeDeviceField(CertificateRecord& record, std::vector<TolerancePart>& tolerances,
                     const Scalar& value) {
    using Field = std::optional<std::string> CertificateRecord::*;
    // Keys are whole paths outside any array, so "file" matches only the record's top-level field.
    // Being static, the table is built once, not per scalar.
    static const std::map<std::string_view, Field> texts = {
        {"version", &CertificateRecord::version},
        {"operator", &CertificateRecord::operatorName},
        {"machine", &CertificateRecord::machine},
        {"endTime", &CertificateRecord::endTime},
        {"file", &CertificateRecord::calibrationFile},
        {"fileSha256", &CertificateRecord::fileSha256},
        {"deviceOutcome", &CertificateRecord::deviceOutcome},
        {"temperature", &CertificateRecord::temperature},
        {"humidity", &CertificateRecord::humidity},
        {"interval", &CertificateRecord::interval},
        {"signer", &CertificateRecord::signer},
        {"library.path", &CertificateRecord::libraryPath},
        {"library.sha256", &CertificateRecord::librarySha256},
    };
    const std::string_view path = value.path;
    // Without an index the scalar lies in no array and cannot belong to the lists below. Returning
    // here also guards the indices[0] that follow.
    if (value.indices.empty()) {
        const auto field = texts.find(path);
        if (field != texts.end()) {
            record.*(field->second) = value.owned();
        } else if (path == "library.standIn") {
            record.libraryStandIn = value.boolean;
        }
        return;
    }
    if (path.starts_with("references.*.")) {
        CertificateReference& reference = at(record.references, value.indices[0]);
        const std::string_view field = path.substr(13);
        std::string* slot = field == "id"            ? &reference.id
                            : field == "description" ? &reference.description
                            : field == "certificate" ? &reference.certificate
                            : field == "due"         ? &reference.due
                                                     : nullptr;
        // An unknown field of a reference is ignored, though its entry in the list has been made
        // by then.
        if (slot != nullptr) {
            *slot = value.text.value_or("");
        }
    } else if (path.starts_with("calibration.ranges.*.")) {
        takeReadings(record.asFound, tolerances, path.substr(21), value, "errorBefore");
    }
}

// What is kept of one as-left record until its device record is known. Time and file also decide
// between several that name the same write.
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
        // Zero for line and column marks a fault of the file as a whole. The error changes type
        // here because readReportRecords catches only RecordError when it passes over a bad file
        // in a folder.
        throw RecordError(path, 0, 0, error.reason());
    }
    // The kind is known only once the record is read: its scalars are taken
    // both ways, and the kind's own kept.
    CertificateRecord certificate;
    std::vector<TolerancePart> found;
    AsLeft left{path, "", {}};
    std::optional<std::string> sha;
    std::vector<TolerancePart> leftTolerances;
    Record record = parseRecord(bytes, path, [&](const RecordScalar& scalar) {
        const Scalar value = scalarOf(scalar);
        // Every scalar is offered to the device side and then to the as-left side, with no early
        // exit, and the half that does not fit the kind is dropped at the end.
        takeDeviceField(certificate, found, value);
        if (value.path == "time") {
            left.time = value.text.value_or("");
        } else if (value.path == "write.sha256") {
            sha = value.owned();
        } else if (value.path.starts_with("ranges.*.")) {
            takeReadings(left.ranges, leftTolerances, value.path.substr(9), value, "error");
        }
    });
    if (record.device) {
        finishTolerances(certificate.asFound, found);
        certificate.device = std::move(*record.device);
        // Hashed over the bytes as read, not the parsed content. Re-saving a record with other
        // spacing gives another hash, and an as-left record that names the old one no longer
        // matches.
        certificate.sha256 = sha256Hex(bytes);
        records.push_back(std::move(certificate));
        return;
    }
    // Summaries, comparisons and as-left records that name no write end here without an error. The
    // caller notices by the record count staying the same.
    if (record.kind != "as-left" || !sha) {
        return;
    }
    finishTolerances(left.ranges, leftTolerances);
    // `left` is copied in, not moved, because the comparison below still needs it when an entry is
    // already there.
    auto [it, added] = asLeft.emplace(*sha, left);
    // The greater time wins, compared as text, and the file name breaks a tie. The outcome
    // therefore does not depend on the order in which files are read.
    if (!added && std::tie(left.time, left.file) > std::tie(it->second.time, it->second.file)) {
        it->second = std::move(left);
    }
}

// The signature files of a folder, NAME.json.sig, by the record's name.
std::set<std::string> signaturesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code error;
    // An error opening or stepping through the folder ends the loop without throwing, so the names
    // found so far are returned, possibly none.
    for (fs::directory_iterator it(pathOf(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = utf8Of(it->path().filename());
        if (name.ends_with(".json.sig")) {
            // Drops the four characters of ".sig" only: "meter.json.sig" becomes "meter.json", the
            // name of the record it sits beside.
            names.insert(name.substr(0, name.size() - 4));
        }
    }
    return names;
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
        // On a last line without a newline `end` is npos, and substr then takes all that is left.
        const std::string_view line = trimmed(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
        const std::string where = file + ":" + std::to_string(lineNumber) + ": ";
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Only the first colon splits the line, so "address: Unit 4: Rear" gives the value "Unit
        // 4: Rear".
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
        // Handled before the check for repeats, so address lines add up in the order given while
        // any other key may appear once.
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
        // Faults found by parseLabFile pass through with their line number. Only a failure to read
        // the file is caught below and turned into a LabFileError without one.
        return parseLabFile(readInputFile(path, LabFileLimit, "lab file"), path);
    } catch (const CalibrationFileError& error) {
        throw LabFileError(path + ": " + error.reason());
    }
}

ReportRecords readReportRecords(const std::vector<std::string>& paths) {
    ReportRecords report;
    // Shared by all the paths, so an as-left record in one folder can belong to a device record in
    // another, whichever is read first.
    std::map<std::string, AsLeft> asLeft;
    for (const std::string& path : paths) {
        // Marks the records added since index `from` whose file name is in `names`. The start
        // index keeps a signature in one folder from being credited to a record of the same name
        // from an earlier path.
        const auto signedBeside = [&](std::size_t from, const std::set<std::string>& names) {
            for (std::size_t i = from; i < report.records.size(); ++i) {
                CertificateRecord& record = report.records[i];
                const std::string name = utf8Of(pathOf(record.device.file).filename());
                if (names.count(name) != 0) {
                    record.signatureFile = name + ".sig";
                }
            }
        };
        const std::size_t before = report.records.size();
        if (!isRecordFolder(path)) {
            readOne(path, report.records, asLeft);
            // A file named directly must yield a device record. An as-left record or a summary
            // given by itself ends the report, whereas in a folder it is taken or passed over.
            if (report.records.size() == before) {
                throw RecordError(path, 0, 0, "not a device's record");
            }
            std::error_code error;
            if (fs::is_regular_file(pathOf(path + ".sig"), error)) {
                signedBeside(before, {utf8Of(pathOf(path).filename())});
            }
            continue;
        }
        for (const std::string& file : recordFilesIn(path)) {
            try {
                readOne(file, report.records, asLeft);
            } catch (const RecordError& error) {
                // In a folder one bad file does not stop the rest: it is noted for the caller to
                // report. The same fault in a file named directly is thrown.
                report.unreadable.push_back({file, error});
            }
        }
        signedBeside(before, signaturesIn(path));
    }
    if (report.records.empty()) {
        // With nothing to report on, the first unreadable file explains more than a bare "no
        // device's record", so its error is the one thrown.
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
                  // The arguments are swapped on purpose: a goes first when b is the later, which
                  // puts each device's oldest record first.
                  return laterRecord(b.device, a.device);
              });
    // std::unique compares neighbours only, so it relies on the sort above having brought copies
    // together. Equal hashes mean equal bytes, wherever the files lie.
    report.records.erase(std::unique(report.records.begin(), report.records.end(),
                                     [](const CertificateRecord& a, const CertificateRecord& b) {
                                         return a.sha256 == b.sha256;
                                     }),
                         report.records.end());
    for (CertificateRecord& record : report.records) {
        // A record without a match keeps an empty asLeft list and no file or time for it.
        const auto left = asLeft.find(record.sha256);
        if (left != asLeft.end()) {
            record.asLeft = left->second.ranges;
            record.asLeftFile = left->second.file;
            record.asLeftTime = left->second.time;
        }
    }
    return report;
}

// A hash starting "9f86d081884c7d65" gives "TW-9F86-D081-884C-7D65". Records that share their
// first sixteen digits would share a number, and a shorter input gives a shorter number, not an
// error.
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

// The highest digit comes first, so "3ff8000000000000" is 1.5. Upper-case digits are refused.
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
        // Sixteen digits of four bits fill the 64 exactly, so the length check above is what keeps
        // this shift from losing any.
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    // Any bit pattern is accepted, so the result can be an infinity ("7ff0000000000000") or a NaN.
    // A value returned means well-formed hex, not a finite number.
    return std::bit_cast<double>(value);
}

} // namespace tarnwick
