// What a calibration names besides the device: the reference standards it was
// made with, the room's conditions, and when the device is due again.
//
// A references file is CSV in the calibration file's form, with the header
// "id,description,certificate,due": one reference standard a row, its id
// (unique; no ';', which separates ids in a fleet file), what it is, its
// certificate number and the date its calibration runs out, YYYY-MM-DD. A
// reference may be used on its due date, not after it.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// A run that names a reference past its due date: refused before any device
// is touched.
constexpr int ReferencePastDueExit = 10;

// Separates reference ids in a fleet file's "references" column.
constexpr char ReferenceSeparator = ';';

struct Reference {
    std::string id;
    std::string description;
    std::string certificate;
    std::string due; // YYYY-MM-DD, as written
    int line = 0;
};

struct ReferenceList {
    std::string file;
    std::vector<Reference> references;

    // None when no reference has that id.
    const Reference* find(std::string_view id) const;
};

// Reads and checks the file at `path`; throws CalibrationFileError naming the
// file and the line.
ReferenceList readReferences(const std::string& path);
ReferenceList parseReferences(std::string_view content, const std::string& name);

// "YYYY-MM-DD" as a calendar date; none for any other text or a day that
// the calendar does not have (2023-02-29).
std::optional<std::chrono::year_month_day> isoDate(std::string_view text);
std::string isoDateText(std::chrono::year_month_day date);
// The UTC date of a record's "YYYY-MM-DDTHH:MM:SSZ" time.
std::optional<std::chrono::year_month_day> dateOfTime(std::string_view utcTime);
// Today, by the UTC calendar.
std::chrono::year_month_day utcToday();

// How long a calibration holds: "12m" (calendar months) or "365d" (days).
struct Interval {
    std::string text;
    int count = 0;
    bool months = false;
};
// None for anything but 1 to 120 months or 1 to 3660 days, as "Nm" or "Nd".
std::optional<Interval> parseInterval(std::string_view text);
// `date` plus the interval; months land on the same day of the month, or on
// the month's last day when it has no such day (31 January + 1m: 28 or 29
// February).
std::chrono::year_month_day dueAfter(std::chrono::year_month_day date, const Interval& interval);

// A plain decimal number as a technician writes one: an optional sign,
// digits, and a '.' with digits after it; nothing else, no exponent.
bool plainDecimal(std::string_view text);
// A plain decimal from 0 to 100, decided on the digits, not on a double.
bool percentText(std::string_view text);

// What a write records beyond the device: the references used, the room's
// temperature (degrees Celsius) and relative humidity (%), as given, and
// the interval to the next calibration.
struct RunConditions {
    std::vector<Reference> references;
    std::optional<std::string> temperature;
    std::optional<std::string> humidity;
    std::optional<Interval> interval;
};

// The references of `ids` (duplicates once), in the order named; the first
// id not in `list` is returned in `unknown`.
std::vector<Reference> pickReferences(const ReferenceList& list,
                                      const std::vector<std::string>& ids, std::string& unknown);
// The first of `references` whose due date is before `today`; none when all
// may be used.
const Reference* firstPastDue(const std::vector<Reference>& references,
                              std::chrono::year_month_day today);
// "reference R (certificate C) was due on D; nothing was sent".
std::string pastDueMessage(const Reference& reference);

// The next due date of a calibration started at `startTime` that wrote
// every range; none without an interval.
std::optional<std::string> nextDueDate(const RunConditions& conditions,
                                       const std::string& startTime);

} // namespace tarnwick
