// The buttons' guard: what reaches a front end's error display when a click's
// procedure fails, and what a display that cannot show it gets to do.
#include "CalibrationButtons.h"

#include "ConversionErrors.h"
#include "RecordingWindow.h"

#include <gtest/gtest.h>
#include <string>
#include <typeinfo>
#include <vector>

namespace tarnwick {
namespace {

class RecordingErrors final : public ErrorDisplay {
public:
    struct Shown {
        std::string type;
        std::string message;
    };
    std::vector<Shown> shown;
    bool rethrow = false;

    void showError(const std::exception& error) override {
        if (rethrow) {
            throw;
        }
        shown.push_back({typeid(error).name(), error.what()});
    }
};

class CalibrationButtonsTest : public testing::Test {
protected:
    RecordingWindow window;
    CalibrationLink link{window};
    RecordingErrors errors;
    CalibrationButtons buttons{link, errors};
};

TEST_F(CalibrationButtonsTest, BadEntryReachesTheDisplayAsItWasThrownAndTheNextClickRuns) {
    window.offsetTexts[2] = "1e999";
    window.scaleTexts[5] = "abc";
    buttons.Button1Click();
    ASSERT_EQ(errors.shown.size(), 1u);
    EXPECT_EQ(errors.shown[0].type, typeid(EOverflow).name());

    window.offsetTexts[2] = "0";
    buttons.Button1Click();
    ASSERT_EQ(errors.shown.size(), 2u);
    EXPECT_EQ(errors.shown[1].type, typeid(EConvertError).name());
    EXPECT_EQ(errors.shown[1].message, "'abc' is not a valid floating point value");
    // The window stands as the procedure left it: no status of this Update.
    EXPECT_EQ(window.status, "Tarnwick");
}

TEST_F(CalibrationButtonsTest, DisplayCalledInsideTheHandlerCanPassTheErrorOn) {
    // A front end with nowhere to show it rethrows, as Qt's does with no
    // application object.
    errors.rethrow = true;
    window.scaleTexts[0] = "x";
    EXPECT_THROW(buttons.Button1Click(), EConvertError);
}

} // namespace
} // namespace tarnwick
