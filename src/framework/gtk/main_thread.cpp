#include "framework/gtk/main_thread.hpp"

#include <glib.h>

namespace tovra::framework::gtk {
namespace {

gboolean run_posted(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void post_to_main(std::function<void()> fn) {
  if (on_loop_thread()) {
    fn();
    return;
  }
  // Always queued (never run here, even while nobody iterates the loop); sources of one priority
  // run in the order they were attached.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(fn)),
                        delete_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace tovra::framework::gtk
