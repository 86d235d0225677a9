// The report as a browser shows and prints it: headless Chromium renders the
// HTML of real records and a history, prints it to PDF on Letter and on A4,
// and the PDF is read back with poppler's tools: every certificate on pages
// of its own with its number on each and its end marked, the pages numbered,
// no word past the right margin. tidy validates the HTML. The HTML is the
// same bytes on every system, so this runs on Linux only.
#include "ProcessRun.h"
#include "ProgramRun.h"
#include "ReportRecords.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds ToolTimeout{90};
// The print stylesheet's right margin, 14 mm, in PDF points.
constexpr double RightMargin = 14 / 25.4 * 72;

struct Rendered {
    fs::path folder;
    std::string html;
    std::vector<std::string> numbers; // every certificate's
};

int tool(const std::string& program, const std::vector<std::string>& args, const fs::path& out) {
    return runProcess(program, args, {out, fs::path(out).replace_extension(".err")}, ToolTimeout);
}

// Chromium with a profile of its own, so that nothing of a user's is read.
int chromium(const fs::path& folder, std::vector<std::string> args) {
    args.insert(args.begin(),
                {"--headless", "--no-sandbox", "--disable-gpu", "--no-pdf-header-footer",
                 "--user-data-dir=" + utf8(folder / "profile")});
    return tool("/usr/bin/chromium", args, folder / "chromium.out");
}

// Removes the renderings when the test program ends.
struct Removed {
    fs::path folder;
    ~Removed() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

const Rendered& rendered() {
    static Removed removed;
    static const Rendered made = [] {
        const ReportRecordsFolder& records = reportRecords();
        Rendered r;
        r.folder = fs::temp_directory_path() /
                   ("tarnwick-report-browser-" + std::to_string(currentProcessId()));
        fs::remove_all(r.folder);
        fs::create_directories(r.folder);
        const ProgramRun run =
            runCli({"report", "--lab", utf8(records.lab), "--output",
                    utf8(r.folder / "report.html"), utf8(records.folder), utf8(records.history)});
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        removed.folder = r.folder;
        r.html = contentOf(r.folder / "report.html");
        std::set<std::string> numbers;
        for (const auto* list : {&records.records, &records.historyRecords}) {
            for (const fs::path& file : *list) {
                numbers.insert(certificateNumberOf(file));
            }
        }
        r.numbers.assign(numbers.begin(), numbers.end());
        return r;
    }();
    return made;
}

std::string pageText(const fs::path& pdf, int page, const fs::path& folder) {
    const fs::path out = folder / ("page-" + std::to_string(page) + ".txt");
    EXPECT_EQ(
        tool("/usr/bin/pdftotext",
             {"-layout", "-f", std::to_string(page), "-l", std::to_string(page), utf8(pdf), "-"},
             out),
        0);
    return contentOf(out);
}

int pageCount(const fs::path& pdf, const fs::path& folder) {
    EXPECT_EQ(tool("/usr/bin/pdfinfo", {utf8(pdf)}, folder / "pdfinfo.txt"), 0);
    std::smatch match;
    const std::string info = contentOf(folder / "pdfinfo.txt");
    return std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1])
                                                                           : 0;
}

// Every certificate begins a page that its number heads, every page it fills
// is headed by it, its end is on one page, and every page says its number.
void checkPrinted(const fs::path& pdf, const Rendered& r, const std::string& paper) {
    const int pages = pageCount(pdf, r.folder);
    // The fleet page, six certificates of at least two pages, a history.
    ASSERT_GE(pages, 1 + 2 * static_cast<int>(r.numbers.size()) + 1) << paper;
    std::map<std::string, int> starts, ends, headed;
    for (int page = 1; page <= pages; ++page) {
        const std::string text = pageText(pdf, page, r.folder);
        EXPECT_NE(text.find("page " + std::to_string(page) + " of " + std::to_string(pages)),
                  std::string::npos)
            << paper << " page " << page;
        for (const std::string& number : r.numbers) {
            const bool heads = text.find("Certificate " + number) != std::string::npos &&
                               text.find("Certificate " + number) < text.find('\n');
            headed[number] += heads ? 1 : 0;
            if (text.find("Certificate number " + number) != std::string::npos) {
                ++starts[number];
                EXPECT_TRUE(heads) << number << " starts on page " << page << " not headed by it";
                EXPECT_NE(text.find("Calibration certificate"), std::string::npos);
            }
            if (text.find("End of certificate " + number) != std::string::npos) {
                ++ends[number];
                EXPECT_TRUE(heads) << number << " ends on page " << page;
            }
        }
    }
    for (const std::string& number : r.numbers) {
        EXPECT_EQ(starts[number], 1) << paper << " " << number;
        EXPECT_EQ(ends[number], 1) << paper << " " << number;
        EXPECT_GE(headed[number], 2) << paper << " " << number;
    }
    std::cout << paper << ": " << pages << " pages for " << r.numbers.size()
              << " certificates, a fleet page and a history\n";

    // No word runs into the right margin.
    const fs::path boxes = r.folder / (paper + "-boxes.html");
    ASSERT_EQ(tool("/usr/bin/pdftotext", {"-bbox", utf8(pdf), utf8(boxes)}, r.folder / "bbox.out"),
              0);
    const std::string text = contentOf(boxes);
    const std::regex page(R"re(<page width="([0-9.]+)")re");
    const std::regex word(
        R"re(<word xMin="[0-9.]+" yMin="[0-9.]+" xMax="([0-9.]+)"[^>]*>([^<]*))re");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, page));
    // A point of slack for a glyph's side bearing, a third of a millimetre.
    const double limit = std::stod(match[1]) - RightMargin + 1;
    std::size_t words = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), word);
         it != std::sregex_iterator(); ++it, ++words) {
        EXPECT_LE(std::stod((*it)[1]), limit) << paper << ": \"" << (*it)[2] << "\"";
    }
    EXPECT_GT(words, 1000u);
}

TEST(ReportBrowser, TheHtmlIsValidAndHoldsNoScriptAndNoAddress) {
    const Rendered& r = rendered();
    ASSERT_FALSE(r.html.empty());
    EXPECT_TRUE(r.html.starts_with("<!DOCTYPE html>\n"));
    EXPECT_EQ(r.html.find("<script"), std::string::npos);
    EXPECT_EQ(r.html.find("://"), std::string::npos);
    EXPECT_EQ(r.html.find(" src="), std::string::npos);
    EXPECT_EQ(r.html.find(" href="), std::string::npos);
    EXPECT_EQ(r.html.find("url("), std::string::npos);
    EXPECT_EQ(r.numbers.size(), 6u);
    const int status = tool("/usr/bin/tidy", {"-errors", "-quiet", utf8(r.folder / "report.html")},
                            r.folder / "tidy.out");
    EXPECT_EQ(status, 0) << contentOf(r.folder / "tidy.err");
}

TEST(ReportBrowser, PrintedOnLetterAndA4EachCertificateHasItsOwnNumberedPages) {
    const Rendered& r = rendered();
    const fs::path letter = r.folder / "letter.pdf";
    ASSERT_EQ(
        chromium(r.folder, {"--print-to-pdf=" + utf8(letter), utf8(r.folder / "report.html")}), 0)
        << contentOf(r.folder / "chromium.err");
    checkPrinted(letter, r, "letter");

    // The same page on A4: the stylesheet leaves the paper to the printer.
    std::string a4 = r.html;
    const std::string any = "size: auto;";
    ASSERT_NE(a4.find(any), std::string::npos);
    a4.replace(a4.find(any), any.size(), "size: A4;");
    std::ofstream(r.folder / "a4.html", std::ios::binary) << a4;
    const fs::path a4Pdf = r.folder / "a4.pdf";
    ASSERT_EQ(chromium(r.folder, {"--print-to-pdf=" + utf8(a4Pdf), utf8(r.folder / "a4.html")}), 0)
        << contentOf(r.folder / "chromium.err");
    checkPrinted(a4Pdf, r, "a4");
}

TEST(ReportBrowser, TheFirstScreenIsDrawn) {
    const Rendered& r = rendered();
    const fs::path png = r.folder / "first.png";
    ASSERT_EQ(chromium(r.folder, {"--window-size=900,1200", "--screenshot=" + utf8(png),
                                  utf8(r.folder / "report.html")}),
              0)
        << contentOf(r.folder / "chromium.err");
    const std::string image = contentOf(png);
    ASSERT_GT(image.size(), 10000u);
    EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n");
}

} // namespace
} // namespace tarnwick
