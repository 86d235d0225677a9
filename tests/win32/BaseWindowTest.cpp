// The plumbing that every window class of the program shares, through a small
// window class of the test's own: which messages reach the object, where an
// exception from its handler goes, and what its children's notices do.
#include "BaseWindow.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick::test {
namespace {

// Numbers from WM_APP up are free for a program's own use, so these cannot be mistaken for the
// system messages that handle also receives.
constexpr UINT ThrowingMessage = WM_APP + 1;
constexpr UINT AnsweredMessage = WM_APP + 2;
// Not 0, which is what comes back when the handler throws or the object is gone, so this value
// proves that the handler answered.
constexpr LRESULT Answer = 42;

class RecordingErrors final : public ErrorDisplay {
public:
    std::vector<std::string> shown;
    // Keeps a copy of the text, since the exception need not outlive the call.
    void showError(const std::exception& error) override { shown.emplace_back(error.what()); }
};

// A plain window, or with `Container` a container whose children's notices
// go on to its parent.
template <bool Container> class TestWindow : public BaseWindow<TestWindow<Container>> {
public:
    static constexpr const wchar_t* ClassName =
        Container ? L"TarnwickTestContainer" : L"TarnwickTestWindow";
    static constexpr bool PassesNoticesUp = Container;

    TestWindow(HWND parent, ErrorDisplay& errors) {
        // Messages already arrive while create runs. It is called from the constructor's body,
        // when seen is initialized, so even the first one can be recorded.
        this->create(errors, parent, parent != nullptr ? WS_CHILD : WS_OVERLAPPED, 0,
                     {0, 0, 100, 100});
    }

    std::vector<UINT> seen;

private:
    // handle is private, and the base class needs this to call it.
    friend class BaseWindow<TestWindow>;
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) {
        // Recorded before anything can throw, so a message whose handling fails is listed too.
        seen.push_back(message);
        if (message == ThrowingMessage) {
            throw std::runtime_error("thrown by the handler");
        }
        if (message == AnsweredMessage) {
            return Answer;
        }
        return DefWindowProcW(this->window(), message, wParam, lParam);
    }
};

using PlainWindow = TestWindow<false>;
using ContainerWindow = TestWindow<true>;

class BaseWindowTest : public testing::Test {
protected:
    // Part of the fixture, so it outlives the window objects that a test body makes with it.
    RecordingErrors errors;
};

TEST_F(BaseWindowTest, ObjectHasItsWindowFromNcCreateToNcDestroy) {
    PlainWindow object(nullptr, errors);
    const HWND window = object.window();
    ASSERT_NE(window, nullptr);
    ASSERT_FALSE(object.seen.empty());
    // Windows can send an overlapped window WM_GETMINMAXINFO before WM_NCCREATE; the object must
    // not see it, being tied to its window only from WM_NCCREATE on.
    EXPECT_EQ(object.seen.front(), static_cast<UINT>(WM_NCCREATE));
    EXPECT_EQ(SendMessageW(window, AnsweredMessage, 0, 0), Answer);

    DestroyWindow(window);
    EXPECT_EQ(object.seen.back(), static_cast<UINT>(WM_NCDESTROY));
    // The object outlives its window here, so it must drop the handle, which is no longer valid.
    EXPECT_EQ(object.window(), nullptr);
    EXPECT_EQ(GetWindowLongPtrW(window, GWLP_USERDATA), 0);
}

TEST_F(BaseWindowTest, HandlersExceptionGoesToTheErrorDisplayAndTheWindowCarriesOn) {
    PlainWindow object(nullptr, errors);
    // An exception must not travel through the system's code that called the window procedure. It
    // ends up in the error display instead, and the sender gets 0.
    EXPECT_EQ(SendMessageW(object.window(), ThrowingMessage, 0, 0), 0);
    EXPECT_EQ(errors.shown, std::vector<std::string>{"thrown by the handler"});
    EXPECT_EQ(SendMessageW(object.window(), AnsweredMessage, 0, 0), Answer);
    DestroyWindow(object.window());
}

TEST_F(BaseWindowTest, ObjectGoneBeforeItsWindowLeavesTheWindowToTheSystem) {
    auto object = std::make_unique<PlainWindow>(nullptr, errors);
    const HWND window = object->window();
    object.reset();
    // The window still exists but has no object to answer for it, so the result is 0 instead of
    // 42.
    EXPECT_EQ(SendMessageW(window, AnsweredMessage, 0, 0), 0);
    EXPECT_TRUE(DestroyWindow(window));
}

TEST_F(BaseWindowTest, ChildrensNoticesGoOnToTheParent) {
    PlainWindow parent(nullptr, errors);
    // Two of one class: registered once, both work.
    ContainerWindow child(parent.window(), errors);
    ContainerWindow grandchild(child.window(), errors);
    ASSERT_NE(grandchild.window(), nullptr);
    // Each notice climbs two levels: the grandchild passes it to the child and the child to the
    // parent, without either one's handler seeing it. The parent is a plain window, so it stops
    // there.
    for (const UINT notice : {WM_COMMAND, WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, WM_CTLCOLORBTN}) {
        SCOPED_TRACE(notice);
        // Creating the windows and the earlier rounds left messages in these lists, and the
        // comparisons below are exact.
        parent.seen.clear();
        child.seen.clear();
        grandchild.seen.clear();
        SendMessageW(grandchild.window(), notice, 0, 0);
        EXPECT_EQ(parent.seen, std::vector<UINT>{notice});
        EXPECT_TRUE(child.seen.empty());
        EXPECT_TRUE(grandchild.seen.empty());
    }
    // Destroys the child windows as well, while all three objects still exist to receive their
    // last messages.
    DestroyWindow(parent.window());
}

} // namespace
} // namespace tarnwick::test
