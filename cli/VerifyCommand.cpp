// verify DIR: a records folder's chains and signatures checked, from the
// files alone.
#include "Commands.h"
#include "Files.h"
#include "PrintableText.h"
#include "Report.h"
#include "SystemError.h"
#include "Verify.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tarnwick {

namespace {

using records::Verification;

// Far more than a lab's list of signers.
constexpr std::size_t AllowedSignersLimit = 4 * 1024 * 1024;

// Lists findings, good signatures and chain heads, then the verdict as the last line. Each line
// break is added outside printableText, which gets only the line's content.
std::string verificationText(const Verification& verification) {
    std::string text;
    for (const records::Finding& finding : verification.findings) {
        text += printableText(finding.file + ": " + finding.text) + "\n";
    }
    for (const records::SignedRecord& record : verification.signatures) {
        // Only good signatures get a line here; verificationJson lists the others too, with their
        // state.
        if (record.check.signature == records::Signature::Good) {
            text += printableText(record.file + ": signed by " + record.check.signer +
                                  ", operator " + record.operatorName) +
                    "\n";
        }
    }
    for (const records::ChainHead& head : verification.heads) {
        // A chain of 3 records ends in "3 records, head SHA256 FILE", one of 1 says "1 record",
        // and one of 0 says "0 records, head unknown" without touching the head's file or hash.
        text += printableText(
                    head.chain.text() + ": " + std::to_string(head.records) +
                    (head.records == 1 ? " record" : " records") + ", head " +
                    (head.records == 0 ? std::string("unknown") : head.sha256 + " " + head.file)) +
                "\n";
    }
    // good() also decides the JSON's "good" and the exit status, so the three agree.
    text += verification.good()
                ? "every chain holds\n"
                : std::to_string(verification.findings.size()) +
                      (verification.findings.size() == 1 ? " finding\n" : " findings\n");
    return text;
}

// These words are values in the JSON output, so changing one changes what its readers see. The
// empty string after the switch is for a value outside the enumeration's names.
std::string signatureName(records::Signature signature) {
    switch (signature) {
    case records::Signature::Good:
        return "good";
    case records::Signature::Unsigned:
        return "unsigned";
    case records::Signature::Wrong:
        return "wrongly-signed";
    case records::Signature::UnknownSigner:
        return "unknown-signer";
    }
    return "";
}

// The JSON is put together by hand: text from the records or the command line has to pass through
// jsonString, while numbers and fixed words go in as they are.
std::string verificationJson(const std::string& folder, const Verification& verification) {
    std::string findings = "[";
    for (std::size_t i = 0; i < verification.findings.size(); ++i) {
        const records::Finding& finding = verification.findings[i];
        // The first entry opens with a line break and later ones with a comma before it, so no
        // comma trails; an empty list closes as "[]". The std::string is needed because two string
        // literals cannot be added.
        findings += (i == 0 ? "\n    " : ",\n    ") + std::string("{\"file\": ") +
                    jsonString(finding.file) +
                    ", \"finding\": " + jsonString(records::faultName(finding.fault)) +
                    ", \"text\": " + jsonString(finding.text) + "}";
    }
    findings += verification.findings.empty() ? "]" : "\n  ]";
    std::string heads = "[";
    for (std::size_t i = 0; i < verification.heads.size(); ++i) {
        const records::ChainHead& head = verification.heads[i];
        // A summary chain belongs to no single device, so its device is null. A chain with no
        // records has null for head and hash, not an empty text.
        heads +=
            (i == 0 ? "\n    " : ",\n    ") + std::string("{\"chain\": ") +
            (head.chain.summary ? std::string("\"summary\"") : std::string("\"device\"")) +
            ", \"device\": " +
            (head.chain.summary ? std::string("null") : jsonString(head.chain.device)) +
            ", \"records\": " + std::to_string(head.records) +
            ", \"head\": " + (head.records == 0 ? std::string("null") : jsonString(head.file)) +
            ", \"sha256\": " + (head.records == 0 ? std::string("null") : jsonString(head.sha256)) +
            "}";
    }
    heads += verification.heads.empty() ? "]" : "\n  ]";
    std::string signatures = "[";
    for (std::size_t i = 0; i < verification.signatures.size(); ++i) {
        const records::SignedRecord& record = verification.signatures[i];
        const bool good = record.check.signature == records::Signature::Good;
        // The signer is named only for a good signature, so a reader cannot take an unproven name
        // for one. The operator is given in every state.
        signatures += (i == 0 ? "\n    " : ",\n    ") + std::string("{\"file\": ") +
                      jsonString(record.file) +
                      ", \"signature\": " + jsonString(signatureName(record.check.signature)) +
                      ", \"signer\": " + (good ? jsonString(record.check.signer) : "null") +
                      ", \"operator\": " + jsonString(record.operatorName) + "}";
    }
    signatures += verification.signatures.empty() ? "]" : "\n  ]";
    return "{\n  \"record\": \"verification\",\n  \"program\": \"tarnwick-cli\",\n"
           "  \"version\": " +
           jsonString(TARNWICK_VERSION) + ",\n  \"folder\": " + jsonString(folder) +
           ",\n  \"good\": " + (verification.good() ? "true" : "false") +
           ",\n  \"findings\": " + findings + ",\n  \"chains\": " + heads +
           ",\n  \"signatures\": " + signatures + "\n}\n";
}

// Building the path from a u8string has the bytes read as UTF-8 on every platform. With the
// error_code overload, a path that is missing or cannot be examined gives false instead of an
// exception.
bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(
        std::filesystem::path(std::u8string(path.begin(), path.end())), error);
}

} // namespace

// Needs a parsed command line and at least one operand, since both are used without a test. An
// unreadable signers file, a path that is no folder and a failed verification all end as BadFile,
// before anything goes to standard output.
int runVerify(const Invocation& invocation) {
    const CommandLine& line = *invocation.line;
    const std::string& folder = invocation.operands.front();
    std::optional<std::string> allowedSigners;
    if (line.has("allowed-signers")) {
        allowedSigners = line.value("allowed-signers");
        // Read here first: ssh-keygen would take a file it cannot read for
        // one that names nobody, and every signer for unknown.
        const platform::FileBytes signers =
            platform::readRegularFile(*allowedSigners, AllowedSignersLimit);
        if (signers.fault != platform::FileBytes::Fault::None) {
            say(printableText("cannot read the allowed signers " + *allowedSigners + ": " +
                              (signers.fault == platform::FileBytes::Fault::NotRegular
                                   ? signers.what
                               : signers.fault == platform::FileBytes::Fault::TooLarge
                                   ? std::string("too large")
                                   : platform::systemErrorText(signers.error))));
            return exitCode(Outcome::BadFile);
        }
    }
    if (!isFolder(folder)) {
        say(printableText("cannot verify " + folder + ": not a folder"));
        return exitCode(Outcome::BadFile);
    }
    Verification verification;
    try {
        verification = records::verifyFolder(folder, allowedSigners);
    } catch (const std::runtime_error& failure) {
        say(printableText("cannot verify " + folder + ": " + failure.what()));
        return exitCode(Outcome::BadFile);
    }
    const std::string report =
        line.has("json") ? verificationJson(folder, verification) : verificationText(verification);
    const int status = finish(report);
    // A failure to print comes before the verdict. Once the report is out, findings give
    // VerifyFailedExit and a good folder gives 0.
    return status != 0 ? status : verification.good() ? 0 : VerifyFailedExit;
}

// Only warns: it returns nothing, so the caller carries on whatever the folders hold. Paths that
// are not folders are passed over.
void warnUnverified(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (!isFolder(path)) {
            continue;
        }
        // Inside the loop, so that one folder that cannot be read does not keep the next from
        // being checked.
        try {
            // Files that are not records compare names itself; a folder of
            // records from before chains has none to break.
            const Verification verification = records::verifyFolder(path, std::nullopt);
            // Decides whether unchained records count. One NotARecord and two Unchained findings
            // give 2 in a folder that has a chain, and a warning; without any chain they give 0,
            // and silence.
            const bool chained = !verification.heads.empty();
            const auto broken =
                std::count_if(verification.findings.begin(), verification.findings.end(),
                              [&](const records::Finding& finding) {
                                  return finding.fault != records::Fault::NotARecord &&
                                         (chained || finding.fault != records::Fault::Unchained);
                              });
            if (broken != 0) {
                say(printableText("warning: the records in " + path +
                                  " do not verify: tarnwick-cli verify names " +
                                  std::to_string(broken) + (broken == 1 ? " record" : " records")));
            }
        } catch (const std::runtime_error&) {
            // compare says itself why it cannot read the folder.
        }
    }
}

} // namespace tarnwick
