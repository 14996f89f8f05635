/*
 * Keeps a search bar above a web view and turns typing and step keys into calls on WebKit's find
 * controller. Typing clears the shared total and index and starts a search and a count; the count
 * comes back by signal and sets both. From then on step moves WebKit's selection and the index
 * side by side, and showCount writes the label from them. Each way of closing ends in
 * onModeChanged, which clears the search and hands the focus back to the page.
 */
#include "platform/gtk/find_bar.h"

#include "platform/find_count.h"
#include "platform/gtk/accessible_name.h"
#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

// Wrapping here matches the wrapping arithmetic in step; without it the label and the selected
// match would part at either end.
constexpr auto kFindOptions = static_cast<WebKitFindOptions>(WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE |
                                                             WEBKIT_FIND_OPTIONS_WRAP_AROUND);
constexpr const char* kWindowKey = "nurisol-find-bar";

GtkWidget* iconButton(const char* icon, const char* tooltip, const char* name, GCallback clicked,
                      gpointer self) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon);
  gtk_widget_set_tooltip_text(button, tooltip);
  setAccessibleName(button, name);
  gtk_widget_set_focus_on_click(button, FALSE);
  g_signal_connect_swapped(button, "clicked", clicked, self);
  return button;
}

// Ctrl+G and Ctrl+Shift+G, for the bar and the page below it while the bar is open.
void addStepKeys(GtkWidget* widget, FindBar* self) {
  GtkEventController* keys = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_BUBBLE);
  // A closed bar makes step return false, so the key counts as unhandled and travels on.
  auto step = [](GtkWidget*, GVariant* forward, gpointer self) -> gboolean {
    return static_cast<FindBar*>(self)->step(g_variant_get_boolean(forward));
  };
  for (auto [accel, forward] : {std::pair{"<Control>g", true}, {"<Control><Shift>g", false}}) {
    GtkShortcut* shortcut = gtk_shortcut_new(gtk_shortcut_trigger_parse_string(accel),
                                             gtk_callback_action_new(step, self, nullptr));
    gtk_shortcut_set_arguments(shortcut, g_variant_new_boolean(forward));
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(keys), shortcut);
  }
  gtk_widget_add_controller(widget, keys);
}

}  // namespace

FindBar::FindBar(WebKitWebView* view)
    : view(nullptr),
      finder(nullptr),
      box(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0)),
      bar(gtk_search_bar_new()),
      entry(gtk_search_entry_new()),
      count(gtk_label_new("")) {
  // Our own reference, released in the destructor, keeps the box alive whether or not a window
  // holds it.
  g_object_ref_sink(box);
  setAccessibleName(bar, "찾기");
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_widget_set_hexpand(entry, TRUE);
  setAccessibleName(entry, "찾을 말");
  gtk_box_append(GTK_BOX(row), entry);
  gtk_widget_add_css_class(count, "dim-label");
  gtk_widget_set_visible(count, FALSE);
  gtk_box_append(GTK_BOX(row), count);
  gtk_box_append(GTK_BOX(row), iconButton("go-up-symbolic", "이전", "이전 찾기",
                                          G_CALLBACK(+[](FindBar* me) { me->step(false); }), this));
  gtk_box_append(GTK_BOX(row), iconButton("go-down-symbolic", "다음", "다음 찾기",
                                          G_CALLBACK(+[](FindBar* me) { me->step(true); }), this));
  // Our own close button rather than the bar's, which GTK gives no name a screen reader can say.
  gtk_box_append(GTK_BOX(row), iconButton("window-close-symbolic", "닫기", "찾기 닫기",
                                          G_CALLBACK(+[](FindBar* me) { me->close(); }), this));
  gtk_search_bar_set_child(GTK_SEARCH_BAR(bar), row);
  gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar), GTK_EDITABLE(entry));
  gtk_box_append(GTK_BOX(box), bar);
  // This is the parameter, not the still null member. The bar is already in the box, so the page
  // lands below it.
  follow(view);

  // Focused as the bar opens, the entry takes keys only once it is on screen, a frame later.
  g_signal_connect(entry, "map", G_CALLBACK(+[] { testReport("find-shown"); }), nullptr);
  GtkEventController* enter = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(enter, GTK_PHASE_CAPTURE);
  g_signal_connect(enter, "key-pressed", G_CALLBACK(onEntryKey), this);
  gtk_widget_add_controller(entry, enter);
  // On the box, since keys from both the entry and the page bubble up through it.
  addStepKeys(box, this);
  g_signal_connect(entry, "search-changed", G_CALLBACK(onSearchChanged), this);
  // The entry's own Ctrl+G and Ctrl+Shift+G.
  g_signal_connect_swapped(entry, "next-match", G_CALLBACK(+[](FindBar* me) { me->step(true); }),
                           this);
  g_signal_connect_swapped(entry, "previous-match",
                           G_CALLBACK(+[](FindBar* me) { me->step(false); }), this);
  // Closing is watched here and not handled in close(), as Escape shuts the bar without calling
  // it.
  g_signal_connect(bar, "notify::search-mode-enabled", G_CALLBACK(onModeChanged), this);
}

void FindBar::follow(WebKitWebView* shown) {
  view = shown;
  finder = webkit_web_view_get_find_controller(view);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
  g_signal_connect(finder, "counted-matches", G_CALLBACK(onCountedMatches), this);
  g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(onFailedToFind), this);
}

// Closed first, so the old view's search ends and the count clears while it is still followed.
void FindBar::setView(WebKitWebView* other) {
  if (other == view) return;
  close();
  // Results the old view still sends must not count for the new one, so this runs while `finder`
  // is still the old controller.
  g_signal_handlers_disconnect_by_data(finder, this);
  gtk_box_remove(GTK_BOX(box), GTK_WIDGET(view));
  follow(other);
}

FindBar::~FindBar() {
  // These objects may outlive the bar, and their handlers hold a bare `this`.
  g_signal_handlers_disconnect_by_data(finder, this);
  g_signal_handlers_disconnect_by_data(bar, this);
  g_signal_handlers_disconnect_by_data(entry, this);
  g_object_unref(box);
}

FindBar* FindBar::of(GtkWindow* window) {
  return static_cast<FindBar*>(g_object_get_data(G_OBJECT(window), kWindowKey));
}

// Stores a plain pointer with no destroy function: the window does not own the bar.
void FindBar::belongTo(GtkWindow* window) { g_object_set_data(G_OBJECT(window), kWindowKey, this); }

void FindBar::open() {
  gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar), TRUE);
  gtk_widget_grab_focus(entry);
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
}

void FindBar::close() { gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar), FALSE); }

void FindBar::onModeChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<FindBar*>(self);
  // The property changes on opening too, but only closing has anything to tidy.
  if (gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(me->bar))) return;
  webkit_find_controller_search_finish(me->finder);
  me->total = me->index = 0;
  gtk_label_set_text(GTK_LABEL(me->count), "");
  gtk_widget_set_visible(me->count, FALSE);
  testReport("find-closed");
  gtk_widget_grab_focus(GTK_WIDGET(me->view));
}

void FindBar::onSearchChanged(GtkSearchEntry*, gpointer self) {
  auto* me = static_cast<FindBar*>(self);
  const char* text = gtk_editable_get_text(GTK_EDITABLE(me->entry));
  // Counts for the earlier text are void at once, and with total at 0 step moves nothing until the
  // new count arrives.
  me->total = me->index = 0;
  if (!text || !*text) {
    webkit_find_controller_search_finish(me->finder);
    return me->showCount();
  }
  // Searching selects a match, but the number comes separately, through onCountedMatches.
  // G_MAXUINT sets no practical limit.
  webkit_find_controller_search(me->finder, text, kFindOptions, G_MAXUINT);
  webkit_find_controller_count_matches(me->finder, text, kFindOptions, G_MAXUINT);
}

void FindBar::onCountedMatches(WebKitFindController*, guint found, gpointer self) {
  auto* me = static_cast<FindBar*>(self);
  me->total = found;
  me->index = found ? 1 : 0;  // the search selects the first match
  testReport("find-count " + std::to_string(found));
  me->showCount();
}

void FindBar::onFailedToFind(WebKitFindController*, gpointer self) {
  auto* me = static_cast<FindBar*>(self);
  me->total = me->index = 0;
  me->showCount();
}

gboolean FindBar::onEntryKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                             gpointer self) {
  if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter && keyval != GDK_KEY_ISO_Enter)
    return FALSE;
  static_cast<FindBar*>(self)->step(!(state & GDK_SHIFT_MASK));
  return TRUE;
}

bool FindBar::step(bool forward) {
  if (!gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar))) return false;
  // Open but without matches: the key is still taken, so nothing else acts on it.
  if (!total) return true;
  if (forward) {
    webkit_find_controller_search_next(finder);
    // The last match leads to the first: with 12 matches, 3 becomes 4 and 12 becomes 1.
    index = index % total + 1;
  } else {
    webkit_find_controller_search_previous(finder);
    // Adding total before taking 2 off keeps the unsigned sum from going below 0: with 12 matches,
    // 1 gives 11 % 12 + 1 = 12, and 3 gives 13 % 12 + 1 = 2.
    index = (index + total - 2) % total + 1;
  }
  showCount();
  return true;
}

// Hidden while there is nothing to count, so a screen reader never meets an empty label.
void FindBar::showCount() {
  const char* text = gtk_editable_get_text(GTK_EDITABLE(entry));
  // The first argument separates an empty field from a search without matches, both of which have
  // a total of 0.
  FindCount said = findCount(text && *text, index, total);
  gtk_label_set_text(GTK_LABEL(count), said.shown.c_str());
  if (!said.spoken.empty()) setAccessibleName(count, said.spoken);
  gtk_widget_set_visible(count, !said.shown.empty());
  testReport("find-label " + said.shown);
}

}  // namespace nurisol::gtk
