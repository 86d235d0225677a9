/*
 * Turns a CSV register of reference standards into a list and holds the date, interval and decimal
 * checks used around it. readReferences loads the text and parseReferences checks it row by row,
 * throwing CalibrationFileError with the row's line on a bad one. pickReferences then resolves ids
 * against that list, firstPastDue tests references against a day, and pastDueMessage words a
 * refusal. Dates stay as text in a Reference, with isoDate deciding what counts as one.
 */
#include "References.h"

#include "CalibrationFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace tarnwick {

namespace {

using namespace std::chrono;

// The row code takes fields by index, so this column order must match the one in parseReferences.
constexpr std::string_view ReferencesHeader = "id,description,certificate,due";
// A lab's whole register of standards fits in far less.
constexpr std::size_t ReferencesFileLimit = 1024 * 1024;

// Both limits are inclusive: 120m and 3660d pass, 121m and 3661d do not.
constexpr int MaxMonths = 120;
constexpr int MaxDays = 3660;

// Compares with ASCII directly, so neither the locale nor a negative char matters, as they would
// with std::isdigit.
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool hasControl(std::string_view text) {
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and would
    // count as control characters.
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// The digits of `text` as a number, for at most `digits` of them.
std::optional<int> smallNumber(std::string_view text, std::size_t digits) {
    // The length limit also keeps the sum below from overflowing: callers pass at most 4, so the
    // value stays within 9999.
    if (text.empty() || text.size() > digits || !std::all_of(text.begin(), text.end(), isDigit)) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

// The pointer leads into the list's own vector, so it holds only while that vector is unchanged.
// An unknown id gives null.
const Reference* ReferenceList::find(std::string_view id) const {
    const auto it = std::find_if(references.begin(), references.end(),
                                 [&](const Reference& reference) { return reference.id == id; });
    return it == references.end() ? nullptr : &*it;
}

ReferenceList parseReferences(std::string_view content, const std::string& name) {
    ReferenceList list{name, {}};
    // Remembers where each id first stood, so that a duplicate's message can name that line.
    std::map<std::string, int, std::less<>> lineOfId;
    readCsvRows(content, name, ReferencesHeader, "references",
                [&](const std::vector<std::string_view>& fields, int line) {
                    const auto fail = [&](const std::string& reason) {
                        throw CalibrationFileError(name, line, reason);
                    };
                    // Must come first: the checks below index four fields and four names.
                    if (fields.size() != 4) {
                        fail(std::to_string(fields.size()) +
                             " fields where 4 are expected (id,description,certificate,due)");
                    }
                    const std::array<const char*, 4> what = {"id", "description", "certificate",
                                                             "due date"};
                    for (std::size_t i = 0; i < fields.size(); ++i) {
                        if (fields[i].empty()) {
                            fail(std::string("the ") + what[i] + " is empty");
                        }
                        if (hasControl(fields[i])) {
                            fail(std::string("the ") + what[i] + " holds a control character");
                        }
                    }
                    const std::string id(fields[0]);
                    if (id.find(ReferenceSeparator) != std::string::npos) {
                        fail("the id \"" + id + "\" holds '" + ReferenceSeparator +
                             "', which separates ids in a fleet file");
                    }
                    if (const auto first = lineOfId.find(id); first != lineOfId.end()) {
                        fail("reference " + id + " given twice (first on line " +
                             std::to_string(first->second) + ")");
                    }
                    // firstPastDue dereferences isoDate of this text without a check, so a bad
                    // date must not get into the list.
                    if (!isoDate(fields[3])) {
                        fail("the due date \"" + std::string(fields[3]) +
                             "\" is not a date YYYY-MM-DD");
                    }
                    lineOfId.emplace(id, line);
                    list.references.push_back({id, std::string(fields[1]), std::string(fields[2]),
                                               std::string(fields[3]), line});
                });
    return list;
}

ReferenceList readReferences(const std::string& path) {
    return parseReferences(readInputFile(path, ReferencesFileLimit, "references file"), path);
}

std::optional<year_month_day> isoDate(std::string_view text) {
    // The exact length is tested first, which keeps the fixed positions below in range.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto y = smallNumber(text.substr(0, 4), 4);
    const auto m = smallNumber(text.substr(5, 2), 2);
    const auto d = smallNumber(text.substr(8, 2), 2);
    if (!y || !m || !d) {
        return std::nullopt;
    }
    const year_month_day date{year{*y}, month{static_cast<unsigned>(*m)},
                              day{static_cast<unsigned>(*d)}};
    // Digits alone do not make a date: 2024-02-29 passes, 2023-02-29 does not.
    return date.ok() ? std::optional(date) : std::nullopt;
}

std::string isoDateText(year_month_day date) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return text;
}

// Only the date and the 'T' after it are checked; whatever follows the 'T' is ignored.
std::optional<year_month_day> dateOfTime(std::string_view utcTime) {
    if (utcTime.size() < 11 || utcTime[10] != 'T') {
        return std::nullopt;
    }
    return isoDate(utcTime.substr(0, 10));
}

year_month_day utcToday() {
    return year_month_day{floor<days>(system_clock::now())};
}

std::optional<Interval> parseInterval(std::string_view text) {
    if (text.size() < 2 || (text.back() != 'm' && text.back() != 'd')) {
        return std::nullopt;
    }
    const bool months = text.back() == 'm';
    const std::string_view digits = text.substr(0, text.size() - 1);
    const auto count = smallNumber(digits, 4);
    // Refusing a leading zero rules out both 06m and 0m, so an accepted count is at least 1.
    if (!count || digits.front() == '0' || *count > (months ? MaxMonths : MaxDays)) {
        return std::nullopt;
    }
    return Interval{std::string(text), *count, months};
}

year_month_day dueAfter(year_month_day date, const Interval& interval) {
    if (!interval.months) {
        return year_month_day{sys_days{date} + days{interval.count}};
    }
    // Adding months keeps the day number, which the new month may lack: 2024-01-31 plus 1m is 31
    // February, so the last day, 2024-02-29, is taken instead.
    const year_month_day moved = date + months{interval.count};
    if (moved.ok()) {
        return moved;
    }
    return year_month_day{year_month_day_last{moved.year(), month_day_last{moved.month()}}};
}

// Digits are needed on both sides of a point: +1.50 and -0 pass; .5, 5. and 1e3 do not.
bool plainDecimal(std::string_view text) {
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const auto digits = [](std::string_view part) {
        // all_of is true for an empty part, hence the separate test.
        return !part.empty() && std::all_of(part.begin(), part.end(), isDigit);
    };
    return digits(whole) && (point == std::string_view::npos || digits(fraction));
}

// Decides on the digits as text that the value lies from 0 to 100, so no rounding can let
// 100.0000000000000000001 through.
bool percentText(std::string_view text) {
    if (!plainDecimal(text)) {
        return false;
    }
    const bool negative = text.front() == '-';
    if (negative || text.front() == '+') {
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // For an all-zero whole part the search gives npos, which min cuts to the length, leaving it
    // empty. 007 becomes 7.
    whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
    const bool zeroFraction = fraction.find_first_not_of('0') == std::string_view::npos;
    if (negative) {
        // Only a zero may carry a minus sign.
        return whole.empty() && zeroFraction;
    }
    // Fewer than three digits left means below 100; 100.00 passes, 100.01 does not.
    return whole.size() < 3 || (whole == "100" && zeroFraction);
}

// Returns copies in the order of first mention, each id once. The result is empty for no ids as
// well as for an unknown one; only the latter sets `unknown`.
std::vector<Reference> pickReferences(const ReferenceList& list,
                                      const std::vector<std::string>& ids, std::string& unknown) {
    std::vector<Reference> picked;
    for (const std::string& id : ids) {
        const Reference* reference = list.find(id);
        if (reference == nullptr) {
            unknown = id;
            return {};
        }
        if (std::none_of(picked.begin(), picked.end(),
                         [&](const Reference& known) { return known.id == id; })) {
            picked.push_back(*reference);
        }
    }
    return picked;
}

const Reference* firstPastDue(const std::vector<Reference>& references, year_month_day today) {
    const auto it = std::find_if(references.begin(), references.end(), [&](const Reference& r) {
        // The comparison is strict, so a reference due today still passes. The first match in list
        // order is returned, not the one longest past due.
        return sys_days{*isoDate(r.due)} < sys_days{today};
    });
    return it == references.end() ? nullptr : &*it;
}

// The wording fits only a run that stops before it sends anything.
std::string pastDueMessage(const Reference& reference) {
    return "reference " + reference.id + " (certificate " + reference.certificate +
           ") was due on " + reference.due + "; nothing was sent";
}

// None without an interval or when startTime does not begin with a date and 'T'. A start on
// 2024-02-10 with 30d gives 2024-03-11.
std::optional<std::string> nextDueDate(const RunConditions& conditions,
                                       const std::string& startTime) {
    const std::optional<year_month_day> date = dateOfTime(startTime);
    if (!conditions.interval || !date) {
        return std::nullopt;
    }
    return isoDateText(dueAfter(*date, *conditions.interval));
}

} // namespace tarnwick
