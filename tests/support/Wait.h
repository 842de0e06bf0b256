#pragma once
// Waiting for something that happens in the event loop, in a way that fails the test when it does not
// happen: ASSERT_TRUE(WaitFor([&] { return window->isActiveWindow(); }));
//
// Qt's own QTRY_ and QVERIFY macros must not be used in GoogleTest bodies: on failure they leave the
// function with a plain return, and the test passes having checked nothing.

#include <QDeadlineTimer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace testsupport {

// Runs the event loop until `done` yields true or `ms` milliseconds have passed.
inline ::testing::AssertionResult WaitFor(const std::function<bool()>& done, int ms = 2000) {
    if (QTest::qWaitFor(done, ms))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the awaited condition did not hold within " << ms << " ms";
}

} // namespace testsupport
