// What report reads: every device record and as-left record under the paths
// given, each with its SHA-256, and the lab's profile. Records are only read:
// nothing here opens a file for writing.
#pragma once

#include "Compare.h"
#include "RecordReader.h"
#include "Signing.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarnwick {

// The lab file: "key: value" lines (LabFileKeys in ReportData.cpp), '#'
// comment lines and blank lines; "address" may be given more than once.
struct LabProfile {
    std::optional<std::string> name;
    std::vector<std::string> address;
    std::optional<std::string> accreditation;
    std::optional<std::string> method;
    std::optional<std::string> customer;
    std::optional<std::string> authorisedBy;
};

// A lab file's fault: "<file>:<line>: <reason>".
class LabFileError : public MessageError {
public:
    using MessageError::MessageError;
};

LabProfile readLabFile(const std::string& path);
LabProfile parseLabFile(std::string_view text, const std::string& file);

struct CertificatePoint {
    std::string reference;
    std::string reading;
    std::optional<double> error; // reading - reference, volts
    std::optional<double> limit; // the tolerance at this point, volts
    std::optional<std::string> decision;
};

// One range's readings under its tolerance: as-found from the write's
// record, as-left from the record that names it.
struct CertificateReadings {
    std::int32_t range = 0;
    std::optional<std::string> tolerance; // "0.1 % of reading + ..."
    std::optional<std::string> rule;      // "simple", "guard-band"
    std::optional<std::string> decision;
    std::vector<CertificatePoint> points;
};

struct CertificateReference {
    std::string id;
    std::string description;
    std::string certificate;
    std::string due;
};

struct CertificateRecord {
    DeviceRecord device; // what compare and due read of it
    std::string sha256;
    std::optional<std::string> version;
    std::optional<std::string> operatorName;
    std::optional<std::string> machine;
    std::optional<std::string> endTime;
    std::optional<std::string> calibrationFile;
    std::optional<std::string> fileSha256;
    std::optional<std::string> deviceOutcome;
    std::optional<std::string> libraryPath;
    std::optional<std::string> librarySha256;
    std::optional<bool> libraryStandIn;
    std::vector<CertificateReference> references;
    std::optional<std::string> temperature;
    std::optional<std::string> humidity;
    std::optional<std::string> interval;
    std::vector<CertificateReadings> asFound;
    // From the as-left record that names this one, the latest when several do.
    std::vector<CertificateReadings> asLeft;
    std::optional<std::string> asLeftFile;
    std::optional<std::string> asLeftTime;
    // A signature file NAME.json.sig beside the record, by its name, and the
    // signer the record names.
    std::optional<std::string> signatureFile;
    std::optional<std::string> signer;
    // With --allowed-signers: what ssh-keygen found of the signature.
    std::optional<records::SignatureCheck> signatureCheck;
};

struct ReportRecords {
    // Every device record, by device name, then in time order.
    std::vector<CertificateRecord> records;
    // Files in the folders given that are not records.
    std::vector<UnreadableFile> unreadable;
};

// Reads every path: a device record, or a folder whose device and as-left
// records are read (summaries and comparisons are passed over). Throws
// RecordError for a path that cannot be read, and for paths that hold no
// device record at all.
ReportRecords readReportRecords(const std::vector<std::string>& paths);

// A record's number on its certificate, from its SHA-256: "TW-" and its first
// sixteen hex digits in four groups.
std::string certificateNumber(const std::string& sha256);

// The double whose 64 bits `bits` is in hex; none when it is not 16 digits.
std::optional<double> doubleOfBits(const std::string& bits);

} // namespace tarnwick
