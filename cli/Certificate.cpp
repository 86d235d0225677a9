/*
 * Builds the calibration report as one HTML page with its style inside, and the same records'
 * constants as CSV. reportHtml groups the records by device, names a print page per record, then
 * appends a fleet summary, the certificates and the histories to one string. The groups hold
 * pointers into the caller's records, so those must stay alive and in place until the page is
 * done. Records have to arrive sorted by device and, within a device, by time, as neither order is
 * made here. Text from records is escaped where it enters the markup, and absent values show as a
 * fixed "not given".
 */
#include "Certificate.h"

#include "Due.h"
#include "Outcomes.h"
#include "RangeTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <vector>

namespace tarnwick {

namespace {

// This is markup already, so it goes into the page as it stands; passing it through htmlEscaped
// would show the tags as text.
constexpr std::string_view NotGiven = "<span class=\"none\">not given</span>";

// One look on screen and on paper. Printed, each certificate starts a page of
// its own; its number heads every page it fills (a named page per
// certificate), and the page's number stands at its foot.
constexpr std::string_view Style = R"(
body { font-family: sans-serif; font-size: 10pt; color: #000; background: #fff;
       max-width: 180mm; margin: 1em auto; padding: 0 1em; }
h1 { font-size: 16pt; margin: 0.2em 0; }
h2 { font-size: 12pt; margin: 1em 0 0.3em; border-bottom: 1px solid #888; }
h3 { font-size: 10.5pt; margin: 0.8em 0 0.2em; }
table { border-collapse: collapse; width: 100%; table-layout: fixed; margin: 0.3em 0; }
th, td { border: 1px solid #aaa; padding: 2px 4px; text-align: left; vertical-align: top;
         overflow-wrap: anywhere; }
th { background: #eee; }
dl { display: grid; grid-template-columns: 34% 66%; margin: 0.3em 0; }
dt { font-weight: bold; padding: 1px 0; }
dd { margin: 0; padding: 1px 0; overflow-wrap: anywhere; }
code, .bits { font-family: monospace; overflow-wrap: anywhere; }
.none { color: #666; font-style: italic; }
.notice { border: 2px solid #000; padding: 4px; font-weight: bold; }
.end { text-align: center; border-top: 2px solid #000; margin-top: 1.5em; padding-top: 0.3em;
       font-weight: bold; }
.sign { display: grid; grid-template-columns: 50% 50%; margin-top: 1.2em; }
.sign p { margin: 1.6em 1em 0 0; border-top: 1px solid #000; }
svg { width: 100%; height: auto; display: block; }
svg text { font-family: sans-serif; font-size: 11px; }
section { margin-bottom: 3em; }
@page { size: auto; margin: 18mm 14mm 18mm 14mm;
        @bottom-right { content: "page " counter(page) " of " counter(pages);
                        font-family: sans-serif; font-size: 8pt; } }
@media print {
  body { max-width: none; margin: 0; padding: 0; }
  section { break-before: page; margin-bottom: 0; }
  section:first-of-type { break-before: auto; }
  tr, .sign, svg { break-inside: avoid; }
}
)";

// Month and day are padded by hand, since std::to_string gives no leading zero: 7 March 2024
// becomes 2024-03-07.
std::string dateText(std::chrono::year_month_day date) {
    const int year = static_cast<int>(date.year());
    const unsigned month = static_cast<unsigned>(date.month());
    const unsigned day = static_cast<unsigned>(date.day());
    std::string out = std::to_string(year) + "-";
    out += month < 10 ? "0" : "";
    out += std::to_string(month) + "-";
    out += day < 10 ? "0" : "";
    out += std::to_string(day);
    return out;
}

// Returns finished markup, so callers must not escape it again. A text that is present but empty
// stays empty; "not given" stands just for an absent one.
std::string given(const std::optional<std::string>& text) {
    return text ? htmlEscaped(*text) : std::string(NotGiven);
}

// With precision 0 this gives the shortest text that reads back as the same double; otherwise
// precision counts significant digits, so 0.00123456789 at 6 becomes 0.00123457. std::to_chars
// ignores the locale, which keeps the decimal point a point in SVG coordinates. It writes no
// terminating zero, hence the string is built from the pointer it returns.
std::string numberText(double value, int precision = 0) {
    char buffer[64];
    const auto result = precision == 0 ? std::to_chars(buffer, buffer + sizeof buffer, value)
                                       : std::to_chars(buffer, buffer + sizeof buffer, value,
                                                       std::chars_format::general, precision);
    return std::string(buffer, result.ptr);
}

// An error or a limit worked out in doubles: six digits, never an exponent
// for the millivolts a calibration deals in.
std::string optionalNumber(const std::optional<double>& value) {
    // An absent value must not turn into a 0, which would read as a measured error or limit of
    // zero.
    return value ? numberText(*value, 6) : std::string(NotGiven);
}

// The sign is tested before the cast, because a negative range turned into size_t would become a
// huge index. A number outside RangeNames gets "?", so a record with an unknown range can still be
// printed.
std::string rangeLabel(std::int32_t range) {
    return range >= 0 && static_cast<std::size_t>(range) < RangeNames.size()
               ? std::string(RangeNames[static_cast<std::size_t>(range)])
               : std::string("?");
}

// The people's words of an outcome's token: "connect-failed" is "not reached".
std::string outcomeWords(const std::optional<std::string>& word) {
    // The result is plain text, unlike that of given(), so whoever puts it into the page has to
    // escape it.
    if (!word) {
        return "not given";
    }
    for (const OutcomeRow& row : outcomeTable()) {
        if (row.word == *word) {
            return std::string(row.text);
        }
    }
    // A word that the table doesn't hold is shown as the record has it, so an unfamiliar outcome
    // stays visible.
    return *word;
}

// Both parts must hold: a different command, or a write with another outcome or none, counts as
// not written in full. The certificate's notice and the fleet page's attention list both rest on
// this test.
bool writtenInFull(const CertificateRecord& record) {
    return record.device.command == "write" && record.device.outcome == "written";
}

// "YYYY-MM-DDTHH:MM:SSZ" as seconds since 1970; none when not that form.
std::optional<double> secondsOf(const std::string& time) {
    // The six parts are year, month, day, hour, minute and second, each cut out by a fixed offset
    // and length. That is why the length is checked first: with 20 characters, the offsets and the
    // Z at index 19 are all within the string.
    int parts[6] = {};
    const std::size_t offsets[6] = {0, 5, 8, 11, 14, 17};
    const std::size_t lengths[6] = {4, 2, 2, 2, 2, 2};
    if (time.size() != 20 || time[19] != 'Z') {
        return std::nullopt;
    }
    for (int i = 0; i < 6; ++i) {
        const char* first = time.data() + offsets[i];
        const auto result = std::from_chars(first, first + lengths[i], parts[i]);
        // The number must fill its field to the end. For "1x", from_chars stops after the 1 and
        // the whole time is refused.
        if (result.ptr != first + lengths[i]) {
            return std::nullopt;
        }
    }
    const std::chrono::sys_days day{std::chrono::year(parts[0]) / static_cast<unsigned>(parts[1]) /
                                    static_cast<unsigned>(parts[2])};
    // For 1970-01-02T01:00:00Z the day count is 1, so the sum is 86400 + 3600 = 90000.
    return static_cast<double>(day.time_since_epoch().count()) * 86400.0 + parts[3] * 3600.0 +
           parts[4] * 60.0 + parts[5];
}

// Rounds down rather than towards zero, so a time before 1970 falls on the right day: -1 second
// gives day -1, which is 1969-12-31.
std::string dateOfSeconds(double seconds) {
    const std::chrono::sys_days day{
        std::chrono::days(static_cast<int>(std::floor(seconds / 86400)))};
    return dateText(std::chrono::year_month_day(day));
}

// The phase goes into the heading unescaped, so callers must pass text without markup characters,
// as the fixed "as found" and "as left" are. Reference and reading are shown as the record's own
// text, while error and limit are numbers formatted here.
std::string readingsTable(const CertificateReadings& readings, const std::string& phase) {
    std::string html = "<h3>Range " + std::to_string(readings.range) + " (" +
                       htmlEscaped(rangeLabel(readings.range)) + "), " + phase + "</h3>\n";
    html += "<p>Tolerance: " + given(readings.tolerance) +
            "; decision rule: " + given(readings.rule) +
            "; range's decision: " + given(readings.decision) + "</p>\n";
    html += "<table><tr><th>reference (V)</th><th>reading (V)</th><th>error (V)</th>"
            "<th>limit (V)</th><th>decision</th></tr>\n";
    for (const CertificatePoint& point : readings.points) {
        html += "<tr><td>" + htmlEscaped(point.reference) + "</td><td>" +
                htmlEscaped(point.reading) + "</td><td>" + optionalNumber(point.error) +
                "</td><td>" + optionalNumber(point.limit) + "</td><td>" + given(point.decision) +
                "</td></tr>\n";
    }
    return html + "</table>\n";
}

// Appends the certificate of `record` to `html`.
void certificate(std::string& html, const CertificateRecord& record, const ReportSetting& setting,
                 const std::string& pageName) {
    const LabProfile& lab = setting.lab;
    const DeviceRecord& device = record.device;
    // The number serves as the section's id, in the heading and in the closing line, so that the
    // start and end of a printed certificate can be matched.
    const std::string number = certificateNumber(record.sha256);
    html +=
        "<section class=\"certificate\" id=\"" + number + "\" style=\"page: " + pageName + "\">\n";
    // The notice comes before the title because the results table further down lists constants
    // even when the device didn't take them all.
    if (!writtenInFull(record)) {
        html += "<p class=\"notice\">Not written in full: this record's command was " +
                given(device.command) + " and its outcome " +
                htmlEscaped(outcomeWords(device.outcome)) +
                "; the constants below are not all in the device.</p>\n";
    }
    html += "<h1>Calibration certificate</h1>\n<p>Certificate number <strong>" + number +
            "</strong> (from the record's SHA-256 <code>" + htmlEscaped(record.sha256) +
            "</code>)</p>\n";
    html += "<h2>Laboratory</h2>\n<dl><dt>Name</dt><dd>" + given(lab.name) +
            "</dd><dt>Address</dt><dd>";
    if (lab.address.empty()) {
        html += NotGiven;
    }
    // The break goes before each line but the first, so there is none left over at the end. With
    // no lines the loop adds nothing and the text above stands alone.
    for (std::size_t i = 0; i < lab.address.size(); ++i) {
        html += (i == 0 ? "" : "<br>") + htmlEscaped(lab.address[i]);
    }
    html += "</dd><dt>Accreditation</dt><dd>" + given(lab.accreditation) +
            "</dd><dt>Customer</dt><dd>" + given(lab.customer) + "</dd><dt>Method</dt><dd>" +
            given(lab.method) + "</dd></dl>\n";
    html += "<h2>Item</h2>\n<dl><dt>Device</dt><dd>" + given(device.device) +
            "</dd><dt>Host</dt><dd>" + given(device.host) + "</dd><dt>Calibration file</dt><dd>" +
            given(record.calibrationFile) + "</dd><dt>Its SHA-256</dt><dd><code>" +
            given(record.fileSha256) + "</code></dd></dl>\n";
    // This is a view into the record's own string, not a copy, and the record outlives it. An
    // absent end time and an empty one are treated alike: the "to" part is left out.
    const std::string_view end = record.endTime ? std::string_view(*record.endTime) : "";
    html += "<h2>Calibration</h2>\n<dl><dt>Calibrated</dt><dd>" + htmlEscaped(device.startTime) +
            (end.empty() ? std::string() : " to " + htmlEscaped(end)) +
            " (UTC)</dd><dt>Issued</dt><dd>" + dateText(setting.issued) +
            "</dd><dt>Operator</dt><dd>" + given(record.operatorName) +
            "</dd><dt>Machine</dt><dd>" + given(record.machine) + "</dd><dt>Temperature</dt><dd>" +
            (record.temperature ? htmlEscaped(*record.temperature) + " &deg;C"
                                : std::string(NotGiven)) +
            "</dd><dt>Relative humidity</dt><dd>" +
            (record.humidity ? htmlEscaped(*record.humidity) + " %" : std::string(NotGiven)) +
            "</dd><dt>Interval</dt><dd>" + given(record.interval) + "</dd><dt>Next due</dt><dd>" +
            given(device.nextDue) + "</dd></dl>\n";
    html += "<h3>Reference standards</h3>\n";
    if (record.references.empty()) {
        html += "<p>" + std::string(NotGiven) + "</p>\n";
    } else {
        html += "<table><tr><th>id</th><th>description</th><th>certificate</th>"
                "<th>due</th></tr>\n";
        for (const CertificateReference& reference : record.references) {
            html += "<tr><td>" + htmlEscaped(reference.id) + "</td><td>" +
                    htmlEscaped(reference.description) + "</td><td>" +
                    htmlEscaped(reference.certificate) + "</td><td>" + htmlEscaped(reference.due) +
                    "</td></tr>\n";
        }
        html += "</table>\n";
    }
    html += "<h2>Results</h2>\n<p>The constants written per range: scale (V/V) and offset "
            "(V), each as its text and its 64 bits in hex, and what the device did with "
            "them.</p>\n<table><tr><th style=\"width:16%\">range</th><th>scale</th>"
            "<th>offset (V)</th><th style=\"width:14%\">kind</th></tr>\n";
    // The text is what a person reads, and the bits fix the exact double. A range without a kind
    // is shown as "not sent", not as "not given", since here absence says what happened to the
    // constants.
    for (const RecordRange& range : device.ranges) {
        html += "<tr><td>" + std::to_string(range.range) + " (" +
                htmlEscaped(rangeLabel(range.range)) + ")</td><td>" + htmlEscaped(range.scaleText) +
                "<br><span class=\"bits\">" + htmlEscaped(range.scaleBits) + "</span></td><td>" +
                htmlEscaped(range.offsetText) + "<br><span class=\"bits\">" +
                htmlEscaped(range.offsetBits) + "</span></td><td>" +
                (range.kind ? htmlEscaped(*range.kind) : std::string("not sent")) + "</td></tr>\n";
    }
    html += "</table>\n";
    html += "<h3>As found</h3>\n";
    if (record.asFound.empty()) {
        html += "<p>" + std::string(NotGiven) + "</p>\n";
    }
    for (const CertificateReadings& readings : record.asFound) {
        html += readingsTable(readings, "as found");
    }
    html += "<h3>As left</h3>\n";
    if (record.asLeft.empty()) {
        html += "<p>" + std::string(NotGiven) + "</p>\n";
    } else {
        // Readings as left must come with the name of their file, as it is read here without a
        // test. Their time may be missing and then shows as empty.
        html += "<p>From " + htmlEscaped(*record.asLeftFile) + ", " +
                htmlEscaped(record.asLeftTime.value_or("")) + ".</p>\n";
    }
    for (const CertificateReadings& readings : record.asLeft) {
        html += readingsTable(readings, "as left");
    }
    html += "<p><strong>The results relate only to the item calibrated.</strong></p>\n";
    html += "<h2>Program</h2>\n<dl><dt>Recorded by</dt><dd>tarnwick-cli " + given(record.version) +
            "</dd><dt>Reported by</dt><dd>tarnwick-cli " + htmlEscaped(setting.programVersion) +
            "</dd><dt>Device library</dt><dd>" + given(record.libraryPath) +
            "</dd><dt>Its SHA-256</dt><dd><code>" + given(record.librarySha256) +
            "</code></dd><dt>Stand-in</dt><dd>" +
            (record.libraryStandIn ? std::string(*record.libraryStandIn ? "yes" : "no")
                                   : std::string(NotGiven)) +
            "</dd><dt>Record</dt><dd>" + htmlEscaped(device.file) + "</dd></dl>\n";
    html += "<h2>Authorisation</h2>\n";
    const auto& check = record.signatureCheck;
    // The order of the branches matters. A good check comes first and names the signer that the
    // check found; any other check result becomes a notice. An unchecked signature follows, with
    // the signer that the record states, and last comes no signature at all. Moving the unchecked
    // case up would hide a failed check.
    if (record.signatureFile && check && check->signature == records::Signature::Good) {
        html += "<p>Signed by " + htmlEscaped(check->signer) +
                ", checked against the lab's allowed signers; the signature is " +
                htmlEscaped(*record.signatureFile) + ", beside the record.</p>\n";
    } else if (record.signatureFile && check) {
        html += "<p class=\"notice\">The signature " + htmlEscaped(*record.signatureFile) +
                (check->signature == records::Signature::UnknownSigner
                     ? " was made by a key that no allowed signer holds"
                     : " does not hold for this record") +
                ": " + htmlEscaped(check->reason) + "</p>\n";
    } else if (record.signatureFile) {
        html += "<p>Signed: the signature is " + htmlEscaped(*record.signatureFile) +
                ", beside the record; signer " + given(record.signer) + ".</p>\n";
    } else {
        html += "<p>Signature: " + std::string(NotGiven) +
                "; to be signed by hand on the lines below.</p>\n";
    }
    html += "<div class=\"sign\"><p>Calibrated by: " + given(record.operatorName) +
            "</p><p>Authorised by: " + given(setting.lab.authorisedBy) +
            "</p><p>Signature</p><p>Date</p></div>\n";
    html += "<p class=\"end\">End of certificate " + number + "</p>\n</section>\n";
}

// One dot of a chart: time in seconds since 1970, as secondsOf gives it, and the value in the
// chart's own unit. Scale and offset points carry no band; as-found errors carry their limit when
// the record has one.
struct ChartPoint {
    double time;
    double value;
    std::optional<double> band; // a ± limit around zero
};

// A line chart of `points` against time, with its axes labelled: the value
// and its unit up the left, the dates along the foot.
std::string chart(const std::string& title, const std::string& unit,
                  const std::vector<ChartPoint>& points) {
    // The points must not be empty, since the bounds start from the first one, and must be in time
    // order for the line and the band to run from left to right. The margins leave a plot of 546
    // by 142 units. Width and Height are repeated as 680 and 210 in the viewBox below, so change
    // them together.
    constexpr double Width = 680, Height = 210, Left = 90, Right = 44, Top = 24, Bottom = 44;
    double t0 = points.front().time, t1 = t0, v0 = points.front().value, v1 = v0;
    for (const ChartPoint& point : points) {
        t0 = std::min(t0, point.time);
        t1 = std::max(t1, point.time);
        v0 = std::min(v0, point.value);
        v1 = std::max(v1, point.value);
        // Both edges of the band widen the value axis; otherwise a small error with a wide limit
        // would have its band drawn outside the plot.
        if (point.band) {
            v0 = std::min(v0, -*point.band);
            v1 = std::max(v1, *point.band);
        }
    }
    // With a single time, the division in x would be by zero. A day on either side puts the dot in
    // the middle: 90 + 0.5 * 546 = 363.
    if (t1 == t0) {
        t0 -= 86400;
        t1 += 86400;
    }
    // Equal values would make y divide by zero in the same way. The padding is relative, 2e-9 for
    // a value of 2, but zero needs a fixed amount because a share of it would still be zero.
    if (v1 == v0) {
        const double pad = v0 == 0 ? 1e-9 : std::fabs(v0) * 1e-9;
        v0 -= pad;
        v1 += pad;
    }
    // Eight per cent more above and below keeps dots and band off the frame: bounds of 0 and 1
    // become -0.08 and 1.08. This has to follow the widening above, or equal values would get no
    // margin.
    const double pad = (v1 - v0) * 0.08;
    v0 -= pad;
    v1 += pad;
    const auto x = [&](double t) { return Left + (t - t0) / (t1 - t0) * (Width - Left - Right); };
    // SVG counts y downwards, so the value is taken from the top: v1 lands at 24 and v0 at 166,
    // which is Height less Bottom.
    const auto y = [&](double v) { return Top + (v1 - v) / (v1 - v0) * (Height - Top - Bottom); };
    // Coordinates are rounded to a tenth of a unit to keep the page small, so 12.34 is written as
    // 12.3. Values on the axis use numberText directly, as they need more digits.
    const auto n = [](double v) { return numberText(std::round(v * 10) / 10); };
    std::string svg = "<svg viewBox=\"0 0 680 210\" role=\"img\" aria-label=\"" +
                      htmlEscaped(title) + "\">\n<text x=\"" + n(Left) + "\" y=\"14\">" +
                      htmlEscaped(title) + "</text>\n";
    // The band where the error is within tolerance.
    std::string upper, lower;
    // The upper edge is appended and the lower one is put in front, so the outline goes out along
    // the top and back along the bottom. Points A and B give A+ B+ and then B- A-; with both edges
    // in the same direction the polygon would cross itself. Points without a limit are passed
    // over, and the band runs straight between their neighbours.
    for (const ChartPoint& point : points) {
        if (point.band) {
            upper += n(x(point.time)) + "," + n(y(*point.band)) + " ";
            lower = n(x(point.time)) + "," + n(y(-*point.band)) + " " + lower;
        }
    }
    if (!upper.empty()) {
        svg += "<polygon points=\"" + upper + lower +
               "\" fill=\"#cfe8cf\" stroke=\"#5a5\"><title>tolerance</title></polygon>\n";
    }
    svg += "<line x1=\"" + n(Left) + "\" y1=\"" + n(Top) + "\" x2=\"" + n(Left) + "\" y2=\"" +
           n(Height - Bottom) + "\" stroke=\"#000\"/>\n<line x1=\"" + n(Left) + "\" y1=\"" +
           n(Height - Bottom) + "\" x2=\"" + n(Width - Right) + "\" y2=\"" + n(Height - Bottom) +
           "\" stroke=\"#000\"/>\n";
    // Five labels on each axis, at the quarters of the padded bounds. They mark even steps and
    // need not match a calibration's own value or date.
    for (int i = 0; i <= 4; ++i) {
        const double v = v0 + (v1 - v0) * i / 4;
        svg += "<text x=\"" + n(Left - 4) + "\" y=\"" + n(y(v) + 4) + "\" text-anchor=\"end\">" +
               numberText(v, 6) + "</text>\n";
        const double t = t0 + (t1 - t0) * i / 4;
        svg += "<text x=\"" + n(x(t)) + "\" y=\"" + n(Height - Bottom + 14) +
               "\" text-anchor=\"middle\">" + dateOfSeconds(t) + "</text>\n";
    }
    svg += "<text x=\"12\" y=\"" + n((Top + Height - Bottom) / 2) +
           "\" transform=\"rotate(-90 12 " + n((Top + Height - Bottom) / 2) +
           ")\" text-anchor=\"middle\">" + htmlEscaped(unit) + "</text>\n<text x=\"" +
           n((Left + Width - Right) / 2) + "\" y=\"" + n(Height - 6) +
           "\" text-anchor=\"middle\">calibrated (UTC date)</text>\n";
    // Later SVG elements are painted over earlier ones, so the band lies at the back and the line
    // on top of the dots. A single point gives a line with no length, and then the dot alone shows
    // the value.
    std::string line;
    for (const ChartPoint& point : points) {
        line += n(x(point.time)) + "," + n(y(point.value)) + " ";
        svg += "<circle cx=\"" + n(x(point.time)) + "\" cy=\"" + n(y(point.value)) +
               "\" r=\"2.5\"/>\n";
    }
    svg += "<polyline points=\"" + line + "\" fill=\"none\" stroke=\"#036\"/>\n</svg>\n";
    return svg;
}

// The largest as-found error of a range, with the limit at that point.
std::optional<ChartPoint> worstError(const CertificateRecord& record, std::int32_t range,
                                     double time) {
    // Takes the first as-found entry for the range and ignores later ones, even when that entry
    // has no errors to offer. None is returned then, or when the range has no entry.
    for (const CertificateReadings& readings : record.asFound) {
        if (readings.range != range) {
            continue;
        }
        std::optional<ChartPoint> worst;
        for (const CertificatePoint& point : readings.points) {
            // Size is compared without the sign, but the signed error is kept: of 0.002 and -0.003
            // the second wins and is drawn below zero. On a tie the earlier point stays.
            if (point.error && (!worst || std::fabs(*point.error) > std::fabs(worst->value))) {
                worst = ChartPoint{time, *point.error, point.limit};
            }
        }
        return worst;
    }
    return std::nullopt;
}

// Both parts are escaped here, so the change table adds the result as it is.
std::string valuesText(const RecordRange& range) {
    return htmlEscaped(range.scaleText) + " / " + htmlEscaped(range.offsetText);
}

// Needs at least one record, oldest first; the section's id comes from the last. The headings of
// the ranges build on that id, which keeps them apart from those of other devices on the same
// page.
std::string history(const std::string& name, const std::vector<const CertificateRecord*>& records) {
    const std::string id = "history-" + certificateNumber(records.back()->sha256);
    std::string html = "<section class=\"history\" id=\"" + id + "\">\n<h1>History of " +
                       htmlEscaped(name) + "</h1>\n";
    html += "<table><tr><th>calibrated (UTC)</th><th>certificate</th><th>outcome</th>"
            "<th>record</th></tr>\n";
    for (const CertificateRecord* record : records) {
        html += "<tr><td>" + htmlEscaped(record->device.startTime) + "</td><td>" +
                certificateNumber(record->sha256) + "</td><td>" +
                htmlEscaped(outcomeWords(record->device.outcome)) + "</td><td>" +
                htmlEscaped(record->device.file) + "</td></tr>\n";
    }
    html += "</table>\n<h2>What changed</h2>\n<table><tr><th>from</th><th>to</th>"
            "<th>range</th><th>before (scale / offset)</th><th>after</th></tr>\n";
    std::size_t changes = 0;
    // Each record is compared with the one before it, so three records give two comparisons. Each
    // of the two goes into a set of its own under the same name, so that compareRecords has one
    // device to match on both sides.
    for (std::size_t i = 1; i < records.size(); ++i) {
        RecordSet before, after;
        before.devices.emplace(name, records[i - 1]->device);
        after.devices.emplace(name, records[i]->device);
        const Comparison comparison = compareRecords(before, after);
        for (const DeviceChange& device : comparison.devices) {
            for (const RangeChange& range : device.ranges) {
                ++changes;
                html +=
                    "<tr><td>" + htmlEscaped(records[i - 1]->device.startTime) + "</td><td>" +
                    htmlEscaped(records[i]->device.startTime) + "</td><td>" +
                    std::to_string(range.range) + " (" + htmlEscaped(rangeLabel(range.range)) +
                    ")</td><td>" +
                    (range.before ? valuesText(*range.before) : std::string("not in the file")) +
                    "</td><td>" +
                    (range.after ? valuesText(*range.after) : std::string("not in the file")) +
                    "</td></tr>\n";
            }
        }
    }
    // The count covers the comparisons of all pairs, so this row appears once, when none of them
    // had a changed range.
    if (changes == 0) {
        html += "<tr><td colspan=\"5\">nothing changed</td></tr>\n";
    }
    html += "</table>\n";
    for (std::int32_t range = 0; range < static_cast<std::int32_t>(RangeNames.size()); ++range) {
        std::vector<ChartPoint> scales, offsets, errors;
        for (const CertificateRecord* record : records) {
            const std::optional<double> time = secondsOf(record->device.startTime);
            // A record whose start time can't be read has no place on the time axis and is left
            // out of the charts; it still has its row in the tables above.
            if (!time) {
                continue;
            }
            for (const RecordRange& written : record->device.ranges) {
                // Constants that weren't written to the device would show a step that it never
                // made, so they stay out of the charts. The as-found error further down doesn't
                // depend on this test.
                if (written.range != range || written.kind != "written") {
                    continue;
                }
                // The charts take the value from the bits, not from the text, so they plot the
                // very double that was recorded. Values that aren't finite are dropped, as a
                // single infinity or NaN would spoil the axis bounds and the coordinates.
                const std::optional<double> scale = doubleOfBits(written.scaleBits);
                const std::optional<double> offset = doubleOfBits(written.offsetBits);
                if (scale && offset && std::isfinite(*scale) && std::isfinite(*offset)) {
                    // Scale and offset are added together or not at all, so the two lists have
                    // equal length and the test of scales below covers offsets too.
                    scales.push_back({*time, *scale, std::nullopt});
                    offsets.push_back({*time, *offset, std::nullopt});
                }
            }
            if (const auto error = worstError(*record, range, *time)) {
                errors.push_back(*error);
            }
        }
        // A range with nothing to plot gets no heading, and chart() is not called with an empty
        // list.
        if (scales.empty() && errors.empty()) {
            continue;
        }
        // The label is plain text here; the heading and chart() escape it for themselves.
        const std::string label = "range " + std::to_string(range) + " (" + rangeLabel(range) + ")";
        html += "<h2 id=\"" + id + "-range-" + std::to_string(range) + "\">" + htmlEscaped(label) +
                "</h2>\n";
        if (!scales.empty()) {
            html += chart("Scale written, " + label, "scale (V/V)", scales);
            html += chart("Offset written, " + label, "offset (V)", offsets);
        }
        if (!errors.empty()) {
            html += chart("Largest as-found error, " + label + ", in its tolerance band",
                          "error (V)", errors);
        }
    }
    return html + "</section>\n";
}

// The pointers refer to elements of ReportRecords, so they hold as long as that vector is neither
// changed nor destroyed. A group made by groups() has at least one record, which lets other code
// take the last one without a test.
struct DeviceGroup {
    std::string name;
    std::vector<const CertificateRecord*> records; // in time order
};

std::vector<DeviceGroup> groups(const ReportRecords& report) {
    std::vector<DeviceGroup> list;
    for (const CertificateRecord& record : report.records) {
        const std::string name = record.device.name();
        // Only the last group is looked at, so a device's records have to lie next to one another.
        // Names in the order A, A, B give two groups, while A, B, A would give three.
        if (list.empty() || list.back().name != name) {
            list.push_back({name, {}});
        }
        list.back().records.push_back(&record);
    }
    return list;
}

// Why a device's latest record needs attention; empty when it does not.
std::vector<std::string> attention(const CertificateRecord& latest) {
    // The reasons are plain text, which fleetPage escapes. One record can give several: one for
    // its outcome and one for each range entry decided otherwise than "pass".
    std::vector<std::string> reasons;
    if (!writtenInFull(latest)) {
        reasons.push_back("its latest record is " + outcomeWords(latest.device.outcome));
    }
    for (const auto& [phase, list] :
         {std::pair{"as found", &latest.asFound}, std::pair{"as left", &latest.asLeft}}) {
        for (const CertificateReadings& readings : *list) {
            // An entry without a decision is no reason for attention; just a stated decision other
            // than "pass" is.
            if (readings.decision && *readings.decision != "pass") {
                reasons.push_back("range " + std::to_string(readings.range) + " " + phase + ": " +
                                  *readings.decision);
            }
        }
    }
    return reasons;
}

std::string fleetPage(const ReportRecords& report, const std::vector<DeviceGroup>& devices,
                      const ReportSetting& setting) {
    std::string html =
        "<section class=\"fleet\">\n<h1>Calibration report: " + std::to_string(devices.size()) +
        " devices, " + std::to_string(report.records.size()) + " records</h1>\n<p>Laboratory " +
        given(setting.lab.name) + "; issued " + dateText(setting.issued) +
        ".</p>\n<h2>Latest outcome per device</h2>\n<table><tr><th>outcome</th>"
        "<th>devices</th></tr>\n";
    // Each device counts once, by its latest record, and a missing outcome is counted under the
    // empty word. The rows follow the outcome table rather than this map, so an outcome that no
    // device has still appears, with 0.
    std::map<std::string, std::size_t> counts;
    for (const DeviceGroup& device : devices) {
        ++counts[device.records.back()->device.outcome.value_or("")];
    }
    for (const OutcomeRow& row : outcomeTable()) {
        const auto it = counts.find(std::string(row.word));
        html += "<tr><td>" + std::string(row.text) + "</td><td>" +
                std::to_string(it == counts.end() ? 0 : it->second) + "</td></tr>\n";
    }
    html += "</table>\n<h2>Devices that need attention</h2>\n";
    // The rows are gathered first, because the table's head is written only when there is at least
    // one; otherwise the page says "none".
    std::string rows;
    std::vector<DeviceRecord> all;
    for (const DeviceGroup& device : devices) {
        const std::vector<std::string> reasons = attention(*device.records.back());
        if (!reasons.empty()) {
            std::string why;
            for (const std::string& reason : reasons) {
                why += (why.empty() ? "" : "; ") + htmlEscaped(reason);
            }
            rows += "<tr><td>" + htmlEscaped(device.name) + "</td><td>" + why + "</td></tr>\n";
        }
        // All records of a device are passed on for the due list, not just the latest one.
        for (const CertificateRecord* record : device.records) {
            all.push_back(record->device);
        }
    }
    html += rows.empty() ? "<p>none</p>\n"
                         : "<table><tr><th style=\"width:30%\">device</th><th>why</th></tr>\n" +
                               rows + "</table>\n";
    const DueList due = dueListOf(all, setting.issued, 0);
    // Without a next due date on any device the whole section is left out. With one, all devices
    // of the list are shown, and those without a date have "not given" in its place.
    const bool dated = std::any_of(due.devices.begin(), due.devices.end(), [](const DueDevice& d) {
        return d.calibration && d.calibration->nextDue;
    });
    if (dated) {
        html += "<h2>Due</h2>\n<table><tr><th>device</th><th>calibrated</th><th>next due</th>"
                "<th>status</th></tr>\n";
        for (const DueDevice& device : due.devices) {
            html +=
                "<tr><td>" + htmlEscaped(device.name) + "</td><td>" +
                (device.calibration ? htmlEscaped(device.calibration->startTime)
                                    : std::string(NotGiven)) +
                "</td><td>" +
                (device.calibration ? given(device.calibration->nextDue) : std::string(NotGiven)) +
                "</td><td>" + dueStatusText(device.status) + "</td></tr>\n";
        }
        html += "</table>\n";
    }
    if (!report.unreadable.empty()) {
        html += "<h2>Files passed over</h2>\n<ul>\n";
        for (const UnreadableFile& file : report.unreadable) {
            html += "<li>" + htmlEscaped(file.error.message()) + "</li>\n";
        }
        html += "</ul>\n";
    }
    return html + "</section>\n";
}

} // namespace

// Both kinds of quote are replaced as well, so the result fits inside an attribute and not just
// between tags; chart() uses it for its label. Text with none of the five characters is returned
// at once.
std::string htmlEscaped(std::string_view text) {
    if (text.find_first_of("&<>\"'") == std::string_view::npos) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 16);
    // Going through the text once, character by character, keeps the ampersand of a replacement
    // from being replaced again, as could happen with one pass per character. "R&D" grows from 3
    // characters to 7.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Gives one CSV field, quoted where needed, but without the comma that follows it. An empty text
// gives an empty field, and the tests for emptiness come before text[0] is read.
std::string csvField(std::string_view text) {
    std::string field(text);
    // Tells numbers from other text that begins with a sign, so that constants such as -1.5e-3
    // stay numbers for a spreadsheet.
    const bool number =
        !text.empty() &&
        std::all_of(text.begin(), text.end(),
                    [](char c) {
                        return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' ||
                               c == 'e' || c == 'E';
                    }) &&
        ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+' || text[0] == '.');
    // Spreadsheets may take a field that begins with one of these characters as a formula. An
    // apostrophe in front makes it text, so "=A1" becomes "'=A1"; anyone who reads the file by
    // program has to expect that extra character.
    if (!number && !text.empty() &&
        (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' || text[0] == '\t' ||
         text[0] == '\r')) {
        field.insert(0, 1, '\'');
    }
    // This looks at the field after the apostrophe was added, so that it ends up within the
    // quotes. A quote inside is doubled, as CSV wants it: a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
        return field;
    }
    std::string quoted = "\"";
    for (const char c : field) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// Returns the whole page as one string. Page names go by position in report.records, c1 for the
// first, and the style sheet must be complete before the body starts because it is written into
// the head.
std::string reportHtml(const ReportRecords& report, const ReportSetting& setting) {
    const std::vector<DeviceGroup> devices = groups(report);
    std::string style(Style);
    std::size_t index = 0;
    std::vector<std::string> pageNames;
    // Each record gets a print rule that puts its certificate number at the top of its pages. The
    // section made by certificate() refers to the rule by the same name, so the two must agree.
    for (const CertificateRecord& record : report.records) {
        pageNames.push_back("c" + std::to_string(++index));
        style += "@page " + pageNames.back() + " { @top-left { content: \"Certificate " +
                 certificateNumber(record.sha256) +
                 "\"; font-family: sans-serif; font-size: "
                 "8pt; } }\n";
    }
    std::string html;
    // A certificate is some 16 KiB.
    html.reserve(style.size() + 20000 * (report.records.size() + 1));
    html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<title>Calibration certificates</title>\n<style>" +
            style + "</style>\n</head>\n<body>\n";
    // The summary compares devices, so a report on a single one begins with its certificate.
    if (devices.size() > 1) {
        html += fleetPage(report, devices, setting);
    }
    index = 0;
    for (const DeviceGroup& device : devices) {
        // Subtracting the start of the vector from the pointer gives the record's index, and with
        // it the page name made above. This works because groups() points at the elements
        // themselves and not at copies.
        for (const CertificateRecord* record : device.records) {
            certificate(html, *record, setting,
                        pageNames[static_cast<std::size_t>(record - report.records.data())]);
            ++index;
        }
        // A history needs two records to compare, and it follows the device's certificates.
        if (device.records.size() > 1) {
            html += history(device.name, device.records);
        }
    }
    html += "</body>\n</html>\n";
    return html;
}

// Writes one row per range of each record, so a record without ranges leaves none. The order of
// the fields below must stay that of the 14 names in this heading.
std::string historyCsv(const ReportRecords& report) {
    std::string csv = "device,record,certificate,startTime,outcome,range,label,scaleText,"
                      "scaleBits,offsetText,offsetBits,kind,asFound,asLeft\n";
    // Takes the first entry for the range that has a decision and passes over entries without one.
    // When there is none the field is empty, which keeps the columns in place.
    const auto decision = [](const std::vector<CertificateReadings>& list, std::int32_t range) {
        for (const CertificateReadings& readings : list) {
            if (readings.range == range && readings.decision) {
                return *readings.decision;
            }
        }
        return std::string();
    };
    for (const CertificateRecord& record : report.records) {
        const DeviceRecord& device = record.device;
        for (const RecordRange& range : device.ranges) {
            csv += csvField(device.name()) + "," + csvField(device.file) + "," +
                   certificateNumber(record.sha256) + "," + csvField(device.startTime) + "," +
                   csvField(device.outcome.value_or("")) + "," + std::to_string(range.range) + "," +
                   csvField(rangeLabel(range.range)) + "," + csvField(range.scaleText) + "," +
                   range.scaleBits + "," + csvField(range.offsetText) + "," + range.offsetBits +
                   "," + csvField(range.kind.value_or("")) + "," +
                   csvField(decision(record.asFound, range.range)) + "," +
                   csvField(decision(record.asLeft, range.range)) + "\n";
        }
    }
    return csv;
}

} // namespace tarnwick
