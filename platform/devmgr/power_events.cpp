#include "platform/devmgr/power_events.h"

#include "platform/devmgr/device_manager.h"
#include "platform/devmgr/driver_host.h"
#include "platform/kernel/error_codes.h"

#include <atomic>
#include <mutex>
#include <thread>

#ifdef QUILLET_HAVE_DBUS
#include <dbus/dbus.h>
#endif

namespace quillet::devmgr {

void ForEachActiveDriver(void (*call)(LoadedDriver&, std::uint32_t));

void NotifySuspend() {
    ForEachActiveDriver(
        [](LoadedDriver& driver, std::uint32_t context) { driver.PowerDown(context); });
}

void NotifyResume() {
    ForEachActiveDriver(
        [](LoadedDriver& driver, std::uint32_t context) { driver.PowerUp(context); });
}

namespace {

struct Watch {
    std::mutex mutex;
    std::thread thread;
    std::atomic<bool> stop{false};
};

Watch& TheWatch() {
    static Watch* watch = new Watch;
    return *watch;
}

#ifdef QUILLET_HAVE_DBUS
// Follows logind's PrepareForSleep(bool start): true before the suspend, false
// after the resume.
void FollowLogind(DBusConnection* bus, std::atomic<bool>& stop) {
    while (!stop.load()) {
        if (!dbus_connection_read_write(bus, 200))
            break; // the bus went away
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            if (dbus_message_is_signal(message, "org.freedesktop.login1.Manager",
                                       "PrepareForSleep")) {
                dbus_bool_t start = FALSE;
                if (dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &start,
                                          DBUS_TYPE_INVALID)) {
                    if (start)
                        NotifySuspend();
                    else
                        NotifyResume();
                }
            }
            dbus_message_unref(message);
        }
    }
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
}
#endif

} // namespace

Result<void> StartSystemPowerWatch() {
#ifdef QUILLET_HAVE_DBUS
    Watch& w = TheWatch();
    std::lock_guard lock(w.mutex);
    if (w.thread.joinable())
        return Ok();
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (bus == nullptr) {
        dbus_error_free(&error);
        return Error{kErrorDeviceNotConnected};
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    dbus_bus_add_match(bus,
                       "type='signal',sender='org.freedesktop.login1',"
                       "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'",
                       &error);
    if (dbus_error_is_set(&error)) {
        dbus_error_free(&error);
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return Error{kErrorDeviceNotConnected};
    }
    w.stop = false;
    w.thread = std::thread([bus, &w] { FollowLogind(bus, w.stop); });
    return Ok();
#else
    return Error{kErrorNotSupported};
#endif
}

void StopSystemPowerWatch() {
    Watch& w = TheWatch();
    std::lock_guard lock(w.mutex);
    if (!w.thread.joinable())
        return;
    w.stop = true;
    w.thread.join();
}

} // namespace quillet::devmgr
