// The desktop appearance read from a settings portal served in this test on a
// private session bus. The portal answers from this thread's main loop, so a reader
// that waited on the bus synchronously would never see its answer.
#include "launcher/system/portal_appearance.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace modaro::launcher {
namespace {

// Introspection data for the portal Settings interface. The constructor registers `interfaces[0]`,
// so this interface must stay the first in the node.
constexpr const char* settingsXml = R"(
<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="v" direction="out"/></method>
    <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
  </interface>
</node>)";

// The portal on its own connection. Version 1 portals have no ReadOne, and Read
// wraps the value in a second variant.
class FakePortal {
public:
    // Opens its own connection to the bus address that `GTestDBus` publishes in
    // `DBUS_SESSION_BUS_ADDRESS`, so it must be built after the fixture's `SetUp`. It registers
    // the settings object at the portal path, then takes the portal's well-known name with
    // `RequestName`, so that calls from the reader reach `handleCall`.
    FakePortal(guint32 colorScheme, bool hasReadOne)
        : colorScheme_(colorScheme), hasReadOne_(hasReadOne) {
        GError* error = nullptr;
        connection_ = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
            g_getenv("DBUS_SESSION_BUS_ADDRESS"),
            GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, &error));
        EXPECT_TRUE(connection_) << (error ? error->message : "");
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(settingsXml, nullptr);
        // Static because the registration keeps this vtable's pointer. `this` goes in as user data
        // so that `handleCall` can reach the instance.
        static const GDBusInterfaceVTable vtable{handleCall, nullptr, nullptr, {}};
        g_dbus_connection_register_object(connection_.get(), "/org/freedesktop/portal/desktop",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
        g_dbus_node_info_unref(node);
        GVariant* owned = g_dbus_connection_call_sync(
            connection_.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", "org.freedesktop.portal.Desktop", 0u), nullptr,
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        EXPECT_TRUE(owned);
        g_variant_unref(owned);
    }

    // Broadcasts `SettingChanged` with no destination, wrapping the new value in one variant.
    void change(const char* space, const char* key, guint32 colorScheme) {
        g_dbus_connection_emit_signal(
            connection_.get(), nullptr, "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "SettingChanged",
            g_variant_new("(ssv)", space, key, g_variant_new_uint32(colorScheme)), nullptr);
    }

    // Counts every method call, including a rejected `ReadOne`. That is why a version 1 portal
    // shows two reads: the failed `ReadOne`, then `Read`.
    int reads = 0;

private:
    // The missing `ReadOne` is checked first, so a version 1 portal rejects it even for the known
    // key. Any namespace and key other than the appearance colour scheme get `NotFound`. `ReadOne`
    // returns the `uint32` in one variant, and `Read` returns it in a variant inside the variant.
    static void handleCall(GDBusConnection*, const char*, const char*, const char*,
                           const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data) {
        auto* self = static_cast<FakePortal*>(data);
        ++self->reads;
        const char* space = nullptr;
        const char* key = nullptr;
        // `&s` borrows the strings from `parameters`, so nothing is freed here.
        g_variant_get(parameters, "(&s&s)", &space, &key);
        bool known =
            g_str_equal(space, "org.freedesktop.appearance") && g_str_equal(key, "color-scheme");
        if (g_str_equal(method, "ReadOne") && !self->hasReadOne_) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.DBus.Error.UnknownMethod", "No such method");
        } else if (!known) {
            g_dbus_method_invocation_return_dbus_error(
                invocation, "org.freedesktop.portal.Error.NotFound", "Requested setting not found");
        } else if (g_str_equal(method, "ReadOne")) {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_uint32(self->colorScheme_)));
        } else {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(v)", g_variant_new_variant(
                                                     g_variant_new_uint32(self->colorScheme_))));
        }
    }

    guint32 colorScheme_;
    bool hasReadOne_;
    GObjectPtr<GDBusConnection> connection_;
};

class PortalAppearanceTest : public ::testing::Test {
protected:
    // Each test gets a private bus. Bringing it up sets the session bus address for both the fake
    // portal and the code under test.
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
    }
    void TearDown() override {
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }

    // Runs the main loop until the condition holds; false after 5 s without it.
    static bool runUntil(const std::function<bool()>& condition) {
        // The deadline is taken from the monotonic clock, so it is unaffected by changes to the
        // wall clock.
        gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
        while (!condition()) {
            if (g_get_monotonic_time() > deadline) {
                return false;
            }
            // A single non-blocking iteration dispatches any pending D-Bus replies and signals.
            // The 1 ms sleep keeps the loop from spinning at full speed.
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        return true;
    }

    GTestDBus* bus_ = nullptr;
};

TEST_F(PortalAppearanceTest, ReadsWithoutWaitingThenReportsTheAnswerThroughTheCallback) {
    struct Case {
        const char* what;
        guint32 colorScheme;
        bool hasReadOne;
        bool dark;
    };
    // As the case names show, only colour scheme 1 reads as dark, while 2 and 0 both stay light.
    // The last case forces the `Read` fallback.
    const Case cases[] = {
        {"ReadOne, dark", 1, true, true},
        {"ReadOne, light", 2, true, false},
        {"ReadOne, no preference", 0, true, false},
        {"Read only (version 1), dark", 1, false, true},
    };
    for (const auto& c : cases) {
        // A fresh portal per case, outliving the inner scope that holds the reader.
        FakePortal portal(c.colorScheme, c.hasReadOne);
        std::vector<bool> heard;
        {
            PortalAppearance appearance;
            appearance.observe([&](bool dark) { heard.push_back(dark); });
            appearance.connect();
            // Right after `connect()`, before the main loop has run, the value is still the light
            // default. This shows that `connect()` returns without waiting for the reply.
            EXPECT_FALSE(appearance.isDark()) << c.what << ": light until the portal answers";
            ASSERT_TRUE(runUntil([&] { return appearance.settled(); })) << c.what;
            EXPECT_EQ(portal.reads, c.hasReadOne ? 1 : 2) << c.what;
            EXPECT_EQ(appearance.isDark(), c.dark) << c.what;
            // The observer fires only on a change away from light, so a dark answer gives one
            // call, and a light or no-preference answer gives none.
            EXPECT_EQ(heard, c.dark ? std::vector<bool>{true} : std::vector<bool>{}) << c.what;
        }
    }
}

TEST_F(PortalAppearanceTest, FollowsColorSchemeChangesAndIgnoresOtherSettings) {
    FakePortal portal(2, true);
    PortalAppearance appearance;
    std::vector<bool> heard;
    appearance.observe([&](bool dark) { heard.push_back(dark); });
    appearance.connect();
    ASSERT_TRUE(runUntil([&] { return appearance.settled(); }));

    // The first change has the right namespace but another key, and the second has the right key
    // in another namespace. Both must be ignored, leaving the third as the only one heard.
    portal.change("org.freedesktop.appearance", "accent-color", 1);
    portal.change("org.gnome.desktop.interface", "color-scheme", 1);
    portal.change("org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(runUntil([&] { return heard.size() == 1; }));
    EXPECT_TRUE(appearance.isDark());
    // Had the repeated 1 reached the observer, the next wait would end at `{true, true}` and the
    // equality check below would fail.
    portal.change("org.freedesktop.appearance", "color-scheme", 1); // same value: no call
    portal.change("org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(runUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (std::vector<bool>{true, false}));
    EXPECT_FALSE(appearance.isDark());
}

// No `FakePortal` is created, so the portal name has no owner and the read fails. The reader must
// still settle, stay light and never call the observer.
TEST_F(PortalAppearanceTest, WithoutAPortalTheAppearanceStaysLight) {
    PortalAppearance appearance;
    bool called = false;
    appearance.observe([&](bool) { called = true; });
    appearance.connect();
    ASSERT_TRUE(runUntil([&] { return appearance.settled(); }));
    EXPECT_FALSE(appearance.isDark());
    EXPECT_FALSE(called);
}

} // namespace
} // namespace modaro::launcher
