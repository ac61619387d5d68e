#include "framework/gtk/page_navigation.hpp"

#include <string>

#include "core/log.hpp"
#include "framework/gtk/desktop_app.hpp"
#include "framework/gtk/permissions.hpp"
#include "framework/navigation.hpp"
#include "framework/runtime.hpp"

namespace tovra::framework::gtk {
namespace {

void open_outside(DesktopApp& app, std::string uri) {
  // Launching may wait on the desktop's services; keep it off the event loop.
  Runtime::shared().post_blocking([app = app.shared_from_this(), uri = std::move(uri)] {
    if (auto opened = app->open_url(uri); !opened) log::tagged("webview", opened.error());
  });
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string target = uri != nullptr ? uri : "";
  const auto cause =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED
          ? NavigationCause::Link
          : NavigationCause::Other;
  switch (navigation_verdict(target, cause, kPageOrigin)) {
    case NavigationVerdict::Load:
      // Our pages open no windows of their own.
      if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
      break;
    case NavigationVerdict::OpenExternally:
      open_outside(static_cast<DesktopWindow*>(data)->app(), target);
      break;
    case NavigationVerdict::Refuse:
      log::tagged("webview", "refused to leave the page for " + target);
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// A drag from outside the page that carries addresses (files from a file manager, links from a
// browser).
bool carries_outside_addresses(GtkWidget* view, GdkDragContext* context) {
  if (gtk_drag_get_source_widget(context) == view) return false;
  GtkTargetList* addresses = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(addresses, 0);
  gtk_target_list_add(addresses, gdk_atom_intern_static_string("_NETSCAPE_URL"), 0, 0);
  const bool carries = gtk_drag_dest_find_target(view, context, addresses) != GDK_NONE;
  gtk_target_list_unref(addresses);
  return carries;
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                        gpointer) {
  if (!carries_outside_addresses(view, context)) return FALSE;
  gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
  return TRUE;
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time, gpointer) {
  if (!carries_outside_addresses(view, context)) return FALSE;
  gtk_drag_finish(context, FALSE, FALSE, time);
  return TRUE;
}

}  // namespace

void keep_on_own_pages(WebKitWebView* view, DesktopWindow& window) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), &window);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), &window);
}

}  // namespace tovra::framework::gtk
