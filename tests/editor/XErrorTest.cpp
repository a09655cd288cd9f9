// A question about a window that is gone, as JUCE may ask while a window closes, is reported and the
// test program goes on, as a JUCE application would; Xlib's own handler would end it.

#include <gtest/gtest.h>

// After the test framework: Xlib's macros (None, Bool, Status) would clash with its names.
#include <X11/Xlib.h>

#include <string>

TEST(TestProcess, AnXErrorIsReportedAndTheProgramGoesOn)
{
    auto* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the editor tests run on a display";

    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    testing::internal::CaptureStderr();
    const auto answered = XQueryTree(display, 0x7ffffff, &root, &parent, &children, &count);
    XSync(display, False);
    const auto log = testing::internal::GetCapturedStderr();
    XCloseDisplay(display);

    EXPECT_EQ(answered, 0);
    EXPECT_NE(log.find("ignored"), std::string::npos) << log;
}
