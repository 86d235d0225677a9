// The whole Tarnwick.exe, installed as a technician would, beside a
// Quorvix.dll in a folder of its own, and worked from outside through its
// window's messages alone: find the window by its class and title, type the
// device's address, Connect, type the eight scale and offset pairs, Update,
// read the caption. The device, the Linux quorvix-sim, shows the exact bits
// that arrived.
#include "DeviceTimes.h"
#include "RangeTable.h"
#include "SimulatedDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>
#include <windows.h>

namespace tarnwick::test {
namespace {

using namespace std::chrono_literals;

// How long the program may take to start or to end under Wine on a busy
// machine, longer in an emulated one.
const DWORD ProgramWaitMs = 20000 * static_cast<DWORD>(emulationSlowdown());

std::wstring textOf(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// A field's text in another program: GetWindowText reads only captions there.
std::wstring fieldText(HWND field) {
    wchar_t text[256] = {};
    SendMessageW(field, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring classOf(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK collect(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

RECT screenRectOf(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// Tarnwick.exe running in `folder`, ended when the object goes, if it has not
// ended by then.
class RunningProgram {
public:
    explicit RunningProgram(const std::filesystem::path& program,
                            const std::vector<std::wstring>& arguments = {}) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        std::wstring command = L'"' + program.wstring() + L'"';
        // None of the tests' arguments holds a quote or ends in a backslash.
        for (const std::wstring& argument : arguments) {
            command += L" \"" + argument + L'"';
        }
        if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            program.parent_path().c_str(), &startup, &process_)) {
            throw std::runtime_error("cannot start Tarnwick.exe: error " +
                                     std::to_string(GetLastError()));
        }
        CloseHandle(process_.hThread);
    }
    ~RunningProgram() {
        if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(process_.hProcess, 1);
            WaitForSingleObject(process_.hProcess, ProgramWaitMs);
        }
        CloseHandle(process_.hProcess);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    HANDLE process() const { return process_.hProcess; }

    // Its main window, found as any other program finds it: class and title,
    // and this process as its owner. Null if none comes in time.
    HWND mainWindow() const {
        WaitForInputIdle(process_.hProcess, ProgramWaitMs);
        for (const auto end =
                 std::chrono::steady_clock::now() + std::chrono::milliseconds(ProgramWaitMs);
             std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms)) {
            for (HWND window = FindWindowExW(nullptr, nullptr, L"TMainForm", L"Tarnwick");
                 window != nullptr;
                 window = FindWindowExW(nullptr, window, L"TMainForm", L"Tarnwick")) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == process_.dwProcessId && IsWindowVisible(window)) {
                    return window;
                }
            }
        }
        return nullptr;
    }

private:
    PROCESS_INFORMATION process_{};
};

// The window's controls as its user sees them: the address field at the top,
// the rows' two fields from top to bottom, the buttons by their captions.
struct WindowControls {
    HWND host = nullptr;
    std::vector<HWND> scales;
    std::vector<HWND> offsets;
    HWND connect = nullptr;
    HWND disconnect = nullptr;
    HWND update = nullptr;

    explicit WindowControls(HWND form) {
        std::vector<HWND> children;
        EnumChildWindows(form, collect, reinterpret_cast<LPARAM>(&children));
        std::vector<HWND> fields;
        for (HWND child : children) {
            const std::wstring kind = classOf(child);
            if (lstrcmpiW(kind.c_str(), L"EDIT") == 0) {
                fields.push_back(child);
            } else if (lstrcmpiW(kind.c_str(), L"BUTTON") == 0) {
                const std::wstring caption = textOf(child);
                (caption == L"Connect"      ? connect
                 : caption == L"Disconnect" ? disconnect
                                            : update) = child;
            }
        }
        std::sort(fields.begin(), fields.end(), [](HWND a, HWND b) {
            const RECT ra = screenRectOf(a);
            const RECT rb = screenRectOf(b);
            return ra.top != rb.top ? ra.top < rb.top : ra.left < rb.left;
        });
        if (fields.size() == 1 + 2 * RangeCount) {
            host = fields[0];
            for (int code = 0; code < RangeCount; ++code) {
                scales.push_back(fields[static_cast<std::size_t>(1 + 2 * code)]);
                offsets.push_back(fields[static_cast<std::size_t>(2 + 2 * code)]);
            }
        }
    }
};

void typeInto(HWND field, const std::wstring& text) {
    SendMessageW(field, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

void click(HWND button) {
    // Returns once the program has handled the click, blocking call included.
    SendMessageW(button, BM_CLICK, 0, 0);
}

// Tarnwick.exe and a Quorvix.dll, alone in a fresh folder `name`, as installed.
std::filesystem::path installedCopy(const char* name) {
    const std::filesystem::path folder = std::filesystem::path(TEST_OUTPUT_DIR) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TARNWICK_EXE_PATH, folder / "Tarnwick.exe");
    std::filesystem::copy_file(QUORVIX_DLL_PATH, folder / "Quorvix.dll");
    return folder;
}

// One range's entries as typed, and the doubles they stand for.
struct RangeEntry {
    const wchar_t* scaleText;
    const wchar_t* offsetText;
    double scale;
    double offset;
};

TEST(ProgramTest, WritesAllEightRangesAsTyped) {
    const std::filesystem::path folder = installedCopy("tarnwick-beside-quorvix");

    SimulatedDevice device;
    RunningProgram program(folder / "Tarnwick.exe");
    const HWND form = program.mainWindow();
    ASSERT_NE(form, nullptr) << "no window of class TMainForm titled Tarnwick";
    const WindowControls controls(form);
    ASSERT_NE(controls.host, nullptr) << "expected the address field and sixteen entry fields";
    ASSERT_NE(controls.connect, nullptr);
    ASSERT_NE(controls.disconnect, nullptr);
    ASSERT_NE(controls.update, nullptr);

    const std::string host = device.hostText();
    typeInto(controls.host, std::wstring(host.begin(), host.end()));
    click(controls.connect);
    ASSERT_EQ(textOf(form), L"Tarnwick");
    EXPECT_FALSE(IsWindowVisible(controls.connect));
    EXPECT_TRUE(IsWindowVisible(controls.disconnect));

    // Signs, a separator alone at either end, exponents, spaces around the
    // text, negative zero, the smallest subnormal and the largest double.
    const RangeEntry entries[RangeCount] = {
        {L"1.5", L"-0.25", 1.5, -0.25},
        {L"-2", L"0", -2.0, 0.0},
        {L".5", L"5.", 0.5, 5.0},
        {L"2.5e-1", L"1E+2", 0.25, 100.0},
        {L" 1.000244140625 ", L"-0", 1.000244140625, -0.0},
        {L"1e22", L"-3.0517578125e-5", 1e22, -3.0517578125e-5},
        {L"4.9406564584124654e-324", L"1.7976931348623157e308", 4.9406564584124654e-324,
         1.7976931348623157e308},
        {L"0.1", L"-123456.75", 0.1, -123456.75},
    };
    std::vector<std::string> expected;
    for (int code = 0; code < RangeCount; ++code) {
        const RangeEntry& entry = entries[code];
        typeInto(controls.scales[static_cast<std::size_t>(code)], entry.scaleText);
        typeInto(controls.offsets[static_cast<std::size_t>(code)], entry.offsetText);
        expected.push_back(SimulatedDevice::writeLine(code, entry.scale, entry.offset));
    }
    click(controls.update);
    EXPECT_EQ(textOf(form), L"Tarnwick");
    EXPECT_EQ(device.waitForWrites(RangeCount), expected);

    // Closing the window ends the program, without a question.
    PostMessageW(form, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(program.process(), ProgramWaitMs), WAIT_OBJECT_0);
    DWORD exitCode = 1;
    GetExitCodeProcess(program.process(), &exitCode);
    EXPECT_EQ(exitCode, 0u);
    // Nothing more reached the device.
    EXPECT_EQ(device.writes().size(), expected.size());
}

// Tarnwick.exe FILE, as Explorer starts it for a file dropped on it: the
// file's entries in the rows, nothing sent until Update.
TEST(ProgramTest, StartsWithTheEntriesOfAFileGivenToIt) {
    const std::filesystem::path folder = installedCopy("tarnwick-with-a-file");
    const std::filesystem::path file = folder / L"bench 4.csv";
    FILE* written = _wfopen(file.c_str(), L"wb");
    ASSERT_NE(written, nullptr);
    // Every range, as the window opens only a file that names them all.
    std::fputs("range,scale,offset\n", written);
    for (int code = 0; code < RangeCount; ++code) {
        std::fprintf(written, "%d,%d.5,-0.%d\n", code, code, code);
    }
    std::fclose(written);

    SimulatedDevice device;
    RunningProgram program(folder / "Tarnwick.exe", {file.wstring()});
    const HWND form = program.mainWindow();
    ASSERT_NE(form, nullptr) << "no window of class TMainForm titled Tarnwick";
    const WindowControls controls(form);
    ASSERT_NE(controls.host, nullptr);
    EXPECT_EQ(fieldText(controls.scales[3]), L"3.5");
    EXPECT_EQ(fieldText(controls.offsets[3]), L"-0.3");
    EXPECT_EQ(fieldText(controls.scales[7]), L"7.5");

    const std::string host = device.hostText();
    typeInto(controls.host, std::wstring(host.begin(), host.end()));
    click(controls.connect);
    ASSERT_EQ(textOf(form), L"Tarnwick");
    EXPECT_EQ(device.writes(), std::vector<std::string>{});
    click(controls.update);
    const std::vector<std::string> expected = {
        SimulatedDevice::writeLine(0, 0.5, -0.0), SimulatedDevice::writeLine(1, 1.5, -0.1),
        SimulatedDevice::writeLine(2, 2.5, -0.2), SimulatedDevice::writeLine(3, 3.5, -0.3),
        SimulatedDevice::writeLine(4, 4.5, -0.4), SimulatedDevice::writeLine(5, 5.5, -0.5),
        SimulatedDevice::writeLine(6, 6.5, -0.6), SimulatedDevice::writeLine(7, 7.5, -0.7),
    };
    EXPECT_EQ(device.waitForWrites(RangeCount), expected);
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(program.process(), ProgramWaitMs), WAIT_OBJECT_0);
}

// A shortcut's command line: the records' folder, and the device and the
// operator as wide text beyond the ANSI code page, reach the record as typed.
TEST(ProgramTest, KeepsTheRecordsItsCommandLineAsksFor) {
    const std::filesystem::path folder = installedCopy("tarnwick-keeping-records");
    const std::filesystem::path records =
        std::filesystem::path(TEST_OUTPUT_DIR) / "records" / L"program records";
    std::filesystem::remove_all(records);
    std::filesystem::create_directories(records);

    SimulatedDevice device;
    RunningProgram program(folder / "Tarnwick.exe",
                           {L"--records", records.wstring(), L"--device", L"Pr\u00fcfstand 3",
                            L"--operator", L"\u00c5sa \u0141\u0105cka"});
    const HWND form = program.mainWindow();
    ASSERT_NE(form, nullptr) << "no window of class TMainForm titled Tarnwick";
    const WindowControls controls(form);
    ASSERT_NE(controls.host, nullptr);
    const std::string host = device.hostText();
    typeInto(controls.host, std::wstring(host.begin(), host.end()));
    click(controls.connect);
    click(controls.update);
    EXPECT_EQ(device.waitForWrites(RangeCount).size(), std::size_t{RangeCount});
    EXPECT_EQ(textOf(form), L"Tarnwick");
    PostMessageW(form, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(program.process(), ProgramWaitMs), WAIT_OBJECT_0);

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(records)) {
        // The folder's lock is the program's, not a record.
        if (entry.path().filename().native().front() != L'.') {
            files.push_back(entry.path());
        }
    }
    ASSERT_EQ(files.size(), 1u);
    std::ifstream in(files.front(), std::ios::binary);
    const nlohmann::json record = nlohmann::json::parse(in);
    EXPECT_EQ(record.at("device"), "Pr\u00fcfstand 3");
    EXPECT_EQ(record.at("operator"), "\u00c5sa \u0141\u0105cka");
    EXPECT_EQ(record.at("frontEnd"), "Tarnwick.exe");
    EXPECT_EQ(record.at("outcome"), "written");
    EXPECT_EQ(record.at("host"), host);
}

} // namespace
} // namespace tarnwick::test
