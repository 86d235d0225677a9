/*
 * Signs records and checks their signatures by running ssh-keygen and reading its exit status and
 * output. Both public functions go through one helper, which throws when the program cannot be
 * started and leaves a non-zero status to its caller. Signing turns that exception into the reason
 * it returns; checking lets it through.
 */
#include "Signing.h"

#include "Programs.h"
#include "SystemError.h"

#include <stdexcept>
#include <vector>

namespace tarnwick::records {

namespace {

// A name that starts with '-' would be read as an option where ssh-keygen
// takes a file operand.
std::string operandPath(const std::string& path) {
    return path.starts_with('-') ? "./" + path : path;
}

// ssh-keygen's last line of output, its reason for refusing.
std::string lastLine(const platform::ProgramRun& run) {
    std::string text = run.output;
    // The newlines at the end go first: the search below would otherwise find the last of them and
    // leave an empty line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    const std::size_t end = text.find_last_of('\n');
    text = end == std::string::npos ? text : text.substr(end + 1);
    if (!text.empty() && text.back() == '\r') {
        text.pop_back();
    }
    // A run without output still gives a reason, its exit status.
    return text.empty() ? "ssh-keygen ended with status " + std::to_string(run.exitStatus) : text;
}

platform::ProgramRun keygen(const std::vector<std::string>& arguments,
                            const std::optional<std::string>& input = std::nullopt) {
    const std::string program = platform::sshKeygenProgram();
    platform::ProgramRun run = platform::runProgram(program, arguments, input);
    if (!run.started) {
        throw std::runtime_error("cannot run " + program + ": " +
                                 platform::systemErrorText(run.error));
    }
    return run;
}

} // namespace

std::optional<std::string> signFile(const std::string& key, const std::string& path) {
    try {
        const platform::ProgramRun run =
            keygen({"-q", "-Y", "sign", "-n", std::string(SignatureNamespace), "-f", key,
                    operandPath(path)});
        if (run.exitStatus == 0) {
            return std::nullopt;
        }
        return lastLine(run);
    } catch (const std::runtime_error& failure) {
        return std::string(failure.what());
    }
}

SignatureCheck checkSignature(const std::string& allowedSigners, const std::string& record,
                              const std::string& signature) {
    SignatureCheck check;
    // Which allowed signer holds the signature's key; none: a key unknown here,
    // or no signature at all.
    const platform::ProgramRun found =
        keygen({"-Y", "find-principals", "-s", signature, "-f", allowedSigners});
    // The search for a signer does not look at the record. When it fails, check-novalidate tests
    // the signature over the record without the signers file: if that holds, only the signer is
    // unknown.
    if (found.exitStatus != 0) {
        const platform::ProgramRun parsed = keygen(
            {"-Y", "check-novalidate", "-n", std::string(SignatureNamespace), "-s", signature},
            record);
        check.signature = parsed.exitStatus == 0 ? Signature::UnknownSigner : Signature::Wrong;
        // Where the second run succeeded it has no refusal to quote, so the reason is the first
        // run's.
        check.reason = lastLine(parsed.exitStatus == 0 ? found : parsed);
        return check;
    }
    // A key may be listed for several identities, printed one to a line: the first is taken, or
    // the whole output when it has no newline.
    std::string principal = found.output.substr(0, found.output.find('\n'));
    if (!principal.empty() && principal.back() == '\r') {
        principal.pop_back();
    }
    // So far only the key was matched; this run ties the signature to the record's bytes, the
    // identity and the namespace.
    const platform::ProgramRun verified =
        keygen({"-Y", "verify", "-f", allowedSigners, "-I", principal, "-n",
                std::string(SignatureNamespace), "-s", signature},
               record);
    if (verified.exitStatus != 0) {
        check.signature = Signature::Wrong;
        check.reason = lastLine(verified);
        return check;
    }
    check.signature = Signature::Good;
    check.signer = principal;
    return check;
}

} // namespace tarnwick::records
