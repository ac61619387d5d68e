/* A tray host for the benches: owns org.kde.StatusNotifierWatcher on the session bus and accepts
 * every item, so the host started with --hidden finds a tray and really stays hidden. Prints
 * "ready" once the name is owned. Built by the bench scripts: cc stand_in_tray_host.c
 * $(pkg-config --cflags --libs gio-2.0). */
#include <gio/gio.h>
#include <stdio.h>

static const char* interface_xml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/>"
    "</method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/>"
    "</method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "</interface></node>";

static void on_call(GDBusConnection* bus, const gchar* sender, const gchar* path,
                    const gchar* interface, const gchar* method, GVariant* args,
                    GDBusMethodInvocation* invocation, gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)method, (void)args, (void)data;
  g_dbus_method_invocation_return_value(invocation, NULL);
}

static GVariant* on_get(GDBusConnection* bus, const gchar* sender, const gchar* path,
                        const gchar* interface, const gchar* property, GError** error,
                        gpointer data) {
  (void)bus, (void)sender, (void)path, (void)interface, (void)error, (void)data;
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(property, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(NULL, 0);
}

static const GDBusInterfaceVTable vtable = {on_call, on_get, NULL, {0}};

static void on_bus(GDBusConnection* bus, const gchar* name, gpointer info) {
  (void)name;
  g_dbus_connection_register_object(bus, "/StatusNotifierWatcher",
                                    ((GDBusNodeInfo*)info)->interfaces[0], &vtable, NULL, NULL,
                                    NULL);
}

static void on_name(GDBusConnection* bus, const gchar* name, gpointer data) {
  (void)bus, (void)name, (void)data;
  puts("ready");
  fflush(stdout);
}

int main(void) {
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(interface_xml, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, NULL, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
