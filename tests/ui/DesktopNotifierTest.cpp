#include "ui/DesktopNotifier.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/WidgetWaits.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The notification service reads the body as markup: an address from the
// list with a tag or a bare ampersand shows as it is written.
TEST(DesktopNotifier, SendsTheTextAsPlainTextInTheBodysMarkup) {
    PrivateSessionBus bus;
    if (!bus.started())
        GTEST_SKIP() << bus.why();
    FakeNotificationService service(bus.address());
    ASSERT_TRUE(service.ready());
    // The window's session bus is the one named here at its first use.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    CDesktopNotifier().Notify(
        QStringLiteral("Link lost"),
        QStringLiteral("http://blog.example/?a=<b>x</b>&b=1 no longer links to mysite.example."));
    ASSERT_TRUE(WaitFor([&] { return !service.Received().empty(); }));
    const ReceivedNotification shown = service.Received().front();
    EXPECT_EQ(shown.title, "Link lost");
    EXPECT_EQ(shown.text, "http://blog.example/?a=&lt;b&gt;x&lt;/b&gt;&amp;b=1 no longer links to "
                          "mysite.example.");
}

} // namespace
