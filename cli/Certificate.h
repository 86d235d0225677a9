// report's documents: one self-contained HTML file (a fleet page, a
// certificate per device record, each device's history with inline SVG
// charts; inline CSS with a print stylesheet, no script, nothing fetched) and
// the history as CSV.
#pragma once

#include "ReportData.h"

#include <chrono>
#include <string>
#include <string_view>

namespace tarnwick {

// Text for HTML, in an element or a quoted attribute: & < > " ' escaped.
// Every text from a record or a lab file goes through it.
std::string htmlEscaped(std::string_view text);

// One CSV field: quoted when it holds a comma, a quote or a line end; a text
// that a spreadsheet would take for a formula (= + - @ first) gets a leading
// apostrophe, unless it is a plain number.
std::string csvField(std::string_view text);

struct ReportSetting {
    LabProfile lab;
    std::chrono::year_month_day issued; // the date of issue
    std::string programVersion;
};

std::string reportHtml(const ReportRecords& records, const ReportSetting& setting);
// One row per device, record and range, in time order per device.
std::string historyCsv(const ReportRecords& records);

} // namespace tarnwick
