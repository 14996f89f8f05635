/*
 * Runs work on GLib's default main context as one-shot sources, each owning a heap-allocated
 * function that is freed with its source.
 */
#include "platform/gtk/glib_main_queue.h"

#include <glib.h>

namespace nurisol::gtk {
namespace {

gboolean runOnce(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void destroyWork(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void GlibMainQueue::post(std::function<void()> work) {
  // Default priority, above GLib's idle level, keeps posted work from waiting behind redraws.
  g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new std::function<void()>(std::move(work)),
                  destroyWork);
}

void GlibMainQueue::after(std::chrono::milliseconds delay, std::function<void()> work) {
  g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runOnce,
                     new std::function<void()>(std::move(work)), destroyWork);
}

}  // namespace nurisol::gtk
