// tarnwick-cli report on the records of real runs against simulated devices:
// a certificate per record with what the record holds and "not given" for
// what it does not, the fleet page, a device's history, the CSV, texts from
// records and lab files escaped, and a report that leaves the records as
// they were.
#include "Certificate.h"
#include "Options.h"
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "RangeTable.h"
#include "ReportRecords.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, as the search goes on behind the last match: "aa" is found
// twice in "aaaa". `what` must not be empty, or the position would not advance and the loop would
// not end.
std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

// The certificate of `number` in `html`: from its section's start to its end.
std::string certificateIn(const std::string& html, const std::string& number) {
    // The quote after the number is part of the search, so a number that merely begins with this
    // one does not match.
    const std::size_t start = html.find("<section class=\"certificate\" id=\"" + number + "\"");
    if (start == std::string::npos) {
        // An empty text stands for a certificate that is not there; callers check for it.
        return {};
    }
    // The cut ends before the first closing tag after the start, so it relies on a certificate
    // having no section nested in it.
    return html.substr(start, html.find("</section>", start) - start);
}

// Standard output on Windows ends its lines with CRLF.
std::string withoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

// A folder of the test's own for what a report writes, emptied first and
// removed when the test program ends.
fs::path freshOutput(const std::string& name) {
    // A function's static is built on the first call and destroyed at normal program exit, which
    // is what removes the folder. The process id in the name keeps test programs running side by
    // side out of each other's files.
    static const struct Root {
        fs::path path = fs::temp_directory_path() /
                        ("tarnwick-report-out-" + std::to_string(currentProcessId()));
        ~Root() {
            std::error_code ignored;
            // The overload with an error code is used because a destructor must not throw; a
            // folder that cannot be removed is left behind.
            fs::remove_all(path, ignored);
        }
    } root;
    const fs::path folder = root.path / name;
    // Clears what an earlier process with the same id may have left. Tests pass different names,
    // so they do not empty each other's folders.
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

TEST(ReportCommand, ACertificatePerRecordWithWhatItHoldsAndNotGivenForTheRest) {
    const ReportRecordsFolder& made = reportRecords();
    ASSERT_EQ(made.records.size(), 3u);
    const ProgramRun run = runCli({"report", "--lab", utf8(made.lab), utf8(made.folder)});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string html = withoutCr(run.out);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>"));
    std::map<std::string, std::string> byDevice;
    for (const fs::path& record : made.records) {
        const std::string number = certificateNumberOf(record);
        const std::string certificate = certificateIn(html, number);
        ASSERT_FALSE(certificate.empty()) << number << " of " << record;
        EXPECT_EQ(countOf(certificate, "End of certificate " + number), 1u);
        // The first seven characters of the record's file name are the device, such as "bench-1",
        // and serve as the key below.
        byDevice[record.filename().string().substr(0, 7)] = certificate;
    }
    // The lab's name and the operator are markup, shown as text.
    EXPECT_EQ(html.find("<script"), std::string::npos);
    // No absolute address may stand anywhere in the page.
    EXPECT_EQ(html.find("://"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;Bench &amp; &quot;Co&quot;&lt;/script&gt;"),
              std::string::npos);
    // Indexing a map with a missing key gives an empty string, so a device without a certificate
    // fails the search here.
    EXPECT_NE(byDevice["bench-2"].find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);

    const std::string& calibrated = byDevice["bench-1"];
    // The two address lines of the lab file must come out joined by a line break tag, and the
    // field nobody filled in must say so by its label.
    for (const char* held :
         {"CAL-1", "Multifunction calibrator", "C-2026-0457", "2099-12-31", "23.1 &deg;C", "41 %",
          "12m", "guard-band", "conditional pass", "5.009", "ACC-0001", "Line 3",
          "TP-7, comparison with a calibrator", "1 Long Road<br>Tarnwick Town", "T. Bench",
          "The results relate only to the item calibrated.",
          "to be signed by hand on the lines below",
          "Authorised by: <span class=\"none\">not given</span>"}) {
        EXPECT_NE(calibrated.find(held), std::string::npos) << held;
    }
    // As left, range 1 failed: its table says so, and so does the fleet page.
    const std::size_t asLeft = calibrated.find("<h3>As left</h3>");
    ASSERT_NE(asLeft, std::string::npos);
    // The inner search finds the heading of range 1 as left, and "fail" is looked for from there
    // on, so a failure shown earlier does not count. If the heading is missing, the outer search
    // starts at npos and finds nothing either.
    EXPECT_NE(calibrated.find(
                  "fail", calibrated.find("Range 1 (" + std::string(RangeNames[1]) + "), as left")),
              std::string::npos);
    // A failed reading as left does not make the write incomplete, so the notice must be absent.
    EXPECT_EQ(calibrated.find("Not written in full"), std::string::npos);

    // The plain write holds no references, conditions or readings.
    const std::string& plain = byDevice["bench-2"];
    // Each text includes the label or heading before "not given", so that the words under some
    // other heading cannot satisfy the check.
    for (const char* absent : {"Temperature</dt><dd><span class=\"none\">not given",
                               "Relative humidity</dt><dd><span class=\"none\">not given",
                               "Reference standards</h3>\n<p><span class=\"none\">not given",
                               "As found</h3>\n<p><span class=\"none\">not given",
                               "As left</h3>\n<p><span class=\"none\">not given"}) {
        EXPECT_NE(plain.find(absent), std::string::npos) << absent;
    }
    // A plain write still lists its ranges, one table row for each index.
    for (int range = 0; range < RangeCount; ++range) {
        EXPECT_NE(plain.find("<tr><td>" + std::to_string(range) + " ("), std::string::npos);
    }
    EXPECT_NE(plain.find("3ff0000000000000"), std::string::npos);

    // The device not reached says so first, before the title.
    const std::string& notReached = byDevice["bench-3"];
    const std::size_t notice = notReached.find("Not written in full");
    ASSERT_NE(notice, std::string::npos);
    EXPECT_LT(notice, notReached.find("<h1>"));
    EXPECT_NE(notReached.find("not reached"), std::string::npos);
}

TEST(ReportCommand, TheFleetPageCountsOutcomesAndNamesTheDevicesThatNeedAttention) {
    const ReportRecordsFolder& made = reportRecords();
    const ProgramRun run = runCli({"report", utf8(made.folder)});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string html = withoutCr(run.out);
    const std::size_t fleet = html.find("<section class=\"fleet\">");
    ASSERT_NE(fleet, std::string::npos);
    EXPECT_LT(fleet, html.find("<section class=\"certificate\""));
    // Cut down to the fleet section, since the certificates after it hold similar words.
    const std::string page = html.substr(fleet, html.find("</section>", fleet) - fleet);
    EXPECT_NE(page.find("<td>written</td><td>2</td>"), std::string::npos) << page;
    EXPECT_NE(page.find("<td>not reached</td><td>1</td>"), std::string::npos);
    // An outcome that did not occur keeps its row, with a count of 0. The rows checked add up to
    // the three records: 2 written, 1 not reached, 0 refused.
    EXPECT_NE(page.find("<td>refused</td><td>0</td>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>bench-3</td><td>its latest record is not reached"),
              std::string::npos);
    // bench-1 was written, yet its failed range as left is listed for attention.
    EXPECT_NE(page.find("range 1 as left: fail"), std::string::npos);
    EXPECT_EQ(page.find("<tr><td>bench-2</td><td>its"), std::string::npos);
    // bench-1 has an interval: a due list, with its date a year on.
    EXPECT_NE(page.find("<h2>Due</h2>"), std::string::npos);
    EXPECT_NE(page.find("in date"), std::string::npos);

    // One device alone has no fleet page.
    const ProgramRun one = runCli({"report", utf8(made.records.front())});
    ASSERT_EQ(one.exitStatus, 0) << one.err;
    // The output is searched without removing carriage returns first, which does no harm because
    // the texts looked for hold no line end.
    EXPECT_EQ(one.out.find("<section class=\"fleet\">"), std::string::npos);
    EXPECT_EQ(countOf(one.out, "<section class=\"certificate\""), 1u);
}

TEST(ReportCommand, AHistoryInTimeOrderWithWhatChangedChartsAndCsv) {
    const ReportRecordsFolder& made = reportRecords();
    const fs::path out = freshOutput("history");
    const ProgramRun run = runCli({"report", "--output", utf8(out / "history.html"), "--csv",
                                   utf8(out / "history.csv"), utf8(made.history)});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // With both an output and a CSV file named, nothing goes to standard output.
    EXPECT_EQ(run.out, "");
    const std::string html = contentOf(out / "history.html");
    const std::size_t history = html.find("<h1>History of bench-2</h1>");
    ASSERT_NE(history, std::string::npos);
    // Cut from the history heading on, so that tables and charts before it are not counted.
    const std::string section = html.substr(history);
    // Three changes of range 0's scale, each between neighbours in time.
    EXPECT_EQ(countOf(section, "<td>0 (" + std::string(RangeNames[0]) + ")</td>"), 3u);
    // A change is shown with the times of the two records it lies between, earlier first, then the
    // range.
    EXPECT_NE(section.find("<td>2026-03-02T09:30:00Z</td><td>2026-06-01T09:30:00Z</td><td>0 ("),
              std::string::npos);
    // Scale and offset stand together as a pair, before and after: the scale goes from 1.0002 to
    // 1.0005 while the offset stays 0.
    EXPECT_NE(section.find("1.0002 / 0</td><td>1.0005 / 0"), std::string::npos);
    // Per range a chart of scale and one of offset, labelled.
    EXPECT_EQ(countOf(section, "<svg "), 2u * RangeCount);
    EXPECT_NE(section.find(">scale (V/V)</text>"), std::string::npos);
    EXPECT_NE(section.find(">offset (V)</text>"), std::string::npos);
    EXPECT_NE(section.find(">2026-03-02</text>"), std::string::npos);

    std::istringstream csv(contentOf(out / "history.csv"));
    std::string line;
    std::getline(csv, line);
    // rfind from position 0 can match only at the start, so this is a test for a prefix.
    EXPECT_EQ(line.rfind("device,record,certificate,startTime,", 0), 0u) << line;
    std::vector<std::string> rows;
    while (std::getline(csv, line)) {
        rows.push_back(line);
    }
    // One row per record and range, the header having been read off above.
    ASSERT_EQ(rows.size(), made.historyRecords.size() * RangeCount);
    EXPECT_NE(rows.front().find(",2026-03-02T09:30:00Z,written,0,"), std::string::npos);
    EXPECT_NE(rows.front().find(",1.0002,3ff000d1b71758e2,"), std::string::npos) << rows.front();
    // The first row belongs to the earliest record and range 0, and the last row to range 7, so
    // the ranges run in order within a record.
    EXPECT_NE(rows.back().find(",7,"), std::string::npos);
}

// Whatever a report is asked, the records folder keeps its files, bytes and
// times, and nothing is added to it.
TEST(ReportCommand, ItOnlyReadsAndNeverWritesOverAFile) {
    const ReportRecordsFolder& made = reportRecords();
    // Maps file name to bytes and time of last write. Comparing two such maps shows a file added,
    // removed, changed or merely written again with the same bytes.
    const auto snapshot = [&] {
        std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(made.folder)) {
            files[entry.path().filename().string()] = {contentOf(entry.path()),
                                                       fs::last_write_time(entry.path())};
        }
        return files;
    };
    const auto before = snapshot();
    const fs::path out = freshOutput("only-reads");
    const std::string there = utf8(out / "there.html");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the program runs.
    std::ofstream(out / "there.html") << "kept";

    const ProgramRun inside =
        runCli({"report", "--output", utf8(made.folder / "report.html"), utf8(made.folder)});
    EXPECT_EQ(inside.exitStatus, 64) << inside.err;
    EXPECT_NE(inside.err.find("must not be in a records folder"), std::string::npos);
    const ProgramRun csvInside = runCli({"report", "--csv", utf8(made.folder / "report.csv"),
                                         "--output", utf8(out / "a.html"), utf8(made.folder)});
    EXPECT_EQ(csvInside.exitStatus, 64) << csvInside.err;
    // Here the HTML path was acceptable and the CSV path was not. That the HTML is missing shows
    // the paths are checked before the first file is written.
    EXPECT_FALSE(fs::exists(out / "a.html"));

    const ProgramRun existing = runCli({"report", "--output", there, utf8(made.folder)});
    // A file that exists gives a different status from a path inside the records folder, and its
    // content stays as it was.
    EXPECT_EQ(existing.exitStatus, 74);
    EXPECT_NE(existing.err.find("is there already"), std::string::npos);
    EXPECT_EQ(contentOf(out / "there.html"), "kept");

    EXPECT_EQ(runCli({"report", utf8(made.folder), utf8(made.history)}).exitStatus, 0);
    // Compared after the refused runs and the successful one over two folders alike.
    EXPECT_EQ(snapshot(), before);
}

TEST(ReportCommand, WhatItCannotReadIsNamed) {
    const ReportRecordsFolder& made = reportRecords();
    const fs::path folder = freshOutput("unreadable");
    // One good record goes beside the unreadable one, so that there is something left to report.
    fs::copy_file(made.records.front(), folder / made.records.front().filename());
    // Well-formed JSON that is not a device record.
    std::ofstream(folder / "notes.json") << "{\"not\": \"ours\"}";
    // The blank line counts, so the line without a colon is number 3 in the message expected
    // below.
    std::ofstream(folder / "bad-lab.txt") << "name: Bench\n\nbuilding 4\n";
    std::ofstream(folder / "twice-lab.txt") << "name: A\nname: B\n";
    std::ofstream(folder / "unknown-lab.txt") << "# ok\nwebsite: x\n";

    const ProgramRun passedOver = runCli({"report", utf8(folder)});
    // Within a folder an unreadable file is passed over: it is named on standard error, the other
    // record is still reported, and the status is 7 instead of 0. Named directly, as in the cases
    // below, the same file ends the run with status 1.
    EXPECT_EQ(passedOver.exitStatus, 7) << passedOver.err;
    EXPECT_NE(passedOver.err.find("notes.json"), std::string::npos);
    EXPECT_NE(passedOver.out.find("End of certificate"), std::string::npos);

    const struct {
        std::vector<std::string> args;
        int status;
        std::string said;
    } cases[] = {
        {{"report", "--lab", utf8(folder / "bad-lab.txt"), utf8(made.folder)},
         1,
         "bad-lab.txt:3: not \"key: value\""},
        {{"report", "--lab", utf8(folder / "twice-lab.txt"), utf8(made.folder)},
         1,
         "twice-lab.txt:2: name given twice"},
        {{"report", "--lab", utf8(folder / "unknown-lab.txt"), utf8(made.folder)},
         1,
         "unknown-lab.txt:2: unknown key \"website\""},
        {{"report", "--lab", utf8(folder / "none.txt"), utf8(made.folder)}, 1, "none.txt"},
        {{"report", utf8(folder / "notes.json")}, 1, "notes.json"},
        {{"report", utf8(folder / "missing.json")}, 1, "missing.json"},
        {{"report"}, 64, "report takes at least one RECORD-OR-FOLDER..."},
    };
    for (const auto& [args, status, said] : cases) {
        const ProgramRun run = runCli(args);
        EXPECT_EQ(run.exitStatus, status) << args.back() << run.err;
        EXPECT_NE(run.err.find(said), std::string::npos) << run.err;
        // Nothing may have been printed before the fault was found, even where the records
        // themselves could be read.
        EXPECT_EQ(run.out, "");
    }
}

// A signature beside a record is shown as there, by its file's name; its
// check is not the report's.
TEST(ReportCommand, ASignatureFileBesideARecordMarksItSigned) {
    const ReportRecordsFolder& made = reportRecords();
    const fs::path folder = freshOutput("signed");
    const fs::path record = folder / made.records.front().filename();
    // Works on a copy, as the signature file written below must not land in the folder of records
    // that other tests use.
    fs::copy_file(made.records.front(), record);
    const ProgramRun unsigned_ = runCli({"report", utf8(record)});
    ASSERT_EQ(unsigned_.exitStatus, 0) << unsigned_.err;
    EXPECT_NE(unsigned_.out.find("Signature: <span class=\"none\">not given"), std::string::npos);
    // Any text will do as the signature, because the report looks for the file by its name, the
    // record's full name with ".sig" added.
    std::ofstream(folder / (record.filename().string() + ".sig")) << "signature";
    // This time the folder is given instead of the record. Status 0 shows that the signature file
    // is not counted as an unreadable record.
    const ProgramRun signed_ = runCli({"report", utf8(folder)});
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    EXPECT_NE(signed_.out.find("Signed: the signature is " + record.filename().string() + ".sig"),
              std::string::npos);
    EXPECT_EQ(signed_.out.find("Signature: <span"), std::string::npos);
}

TEST(Certificate, EscapesEveryCharacterThatMarksUpHtml) {
    // The ampersand is escaped even where the text already looks escaped, so "&amp;" is shown to
    // the reader as exactly those characters. The ampersands that escaping itself adds must not be
    // escaped again, or "<" would end as "&amp;lt;". Characters beyond ASCII pass unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"<script>", "&lt;script&gt;"},
        {"a & b", "a &amp; b"},
        {"\"quoted\" 'too'", "&quot;quoted&quot; &#39;too&#39;"},
        {"&amp;", "&amp;amp;"},
        {"±10 V, 23 °C", "±10 V, 23 °C"},
        {"", ""},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(htmlEscaped(text), escaped);
    }
}

TEST(Certificate, CsvFieldsAreQuotedAndFormulasDefused) {
    // A comma, a quote or a line break puts the field in quotes, with inner quotes doubled. A
    // leading "=", "@" or "-" gets an apostrophe so that a spreadsheet reads text and not a
    // formula. A number is exempt: "-0.002" stays as it is, while "-x" becomes "'-x".
    const std::pair<std::string, std::string> cases[] = {
        {"bench-1", "bench-1"},
        {"-0.002", "-0.002"},
        {"1e-3", "1e-3"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=HYPERLINK(1)", "'=HYPERLINK(1)"},
        {"@cmd", "'@cmd"},
        {"-x", "'-x"},
        {"two\nlines", "\"two\nlines\""},
    };
    for (const auto& [text, field] : cases) {
        EXPECT_EQ(csvField(text), field) << text;
    }
}

TEST(Certificate, TheLabFileReadsKeysAndValues) {
    // Mixes CRLF and LF line ends after a byte order mark, with a comment and a blank line to be
    // skipped.
    const LabProfile lab =
        parseLabFile("\xEF\xBB\xBF# profile\r\nname:  Bench: Lab  \r\n\r\n"
                     "address: 1 Road\naddress: Town\nauthorised-by: Q. Manager\n",
                     "lab.txt");
    // The line is split at its first colon, so a value may hold further ones, and the blanks
    // around the value are dropped.
    EXPECT_EQ(lab.name, "Bench: Lab");
    // Address may be repeated, and its lines keep their order; a second name is an error, as
    // tested above.
    EXPECT_EQ(lab.address, (std::vector<std::string>{"1 Road", "Town"}));
    EXPECT_EQ(lab.authorisedBy, "Q. Manager");
    EXPECT_FALSE(lab.customer);
    // A key with nothing after it is an error and is not treated like a key left out, which the
    // line before shows as an empty customer.
    EXPECT_THROW(parseLabFile("customer:\n", "lab.txt"), LabFileError);
}

} // namespace
} // namespace tarnwick
