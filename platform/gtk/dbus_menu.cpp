/*
 * Answers a tray host's D-Bus calls from a tree of entries and passes clicks on to the callback. A
 * call reaches methodCall, which picks a handler by name; the handler checks the request's size or
 * ids, then replies with a tree, properties or an error. Replies are built from the current
 * entries at the time of the call. setEntries raises the revision with each real change, and
 * GetLayout returns it along with the tree. Id 0 stands for the root, which has no entry of its
 * own.
 */
#include "platform/gtk/dbus_menu.h"

#include "platform/dbus_menu_rules.h"
#include "platform/gtk/interfaces/com.canonical.dbusmenu.xml.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kInterface = "com.canonical.dbusmenu";
constexpr uint32_t kProtocolVersion = 3;

// An empty list of wanted property names means all of them.
bool wanted(const char* const* names, const char* name) {
  return !names || !names[0] || g_strv_contains(names, name);
}

void addProperty(GVariantBuilder* props, const char* const* names, const char* name,
                 GVariant* value) {
  // The value arrives floating. Taking the reference first lets the unref below free a value that
  // is not wanted, while the builder keeps its own reference to one that is.
  g_variant_ref_sink(value);
  if (wanted(names, name)) g_variant_builder_add(props, "{sv}", name, value);
  g_variant_unref(value);
}

GVariant* menuProperty(const char* property) {
  if (g_str_equal(property, "Version")) return g_variant_new_uint32(kProtocolVersion);
  if (g_str_equal(property, "TextDirection")) return g_variant_new_string("ltr");
  if (g_str_equal(property, "Status")) return g_variant_new_string("normal");
  return g_variant_new_strv(nullptr, 0);  // IconThemePath
}

void addEntryProperties(GVariantBuilder* props, const char* const* names,
                        const DBusMenuEntry& entry) {
  if (entry.separator) {
    addProperty(props, names, "type", g_variant_new_string("separator"));
  } else {
    addProperty(props, names, "label", g_variant_new_string(entry.label.c_str()));
    addProperty(props, names, "enabled", g_variant_new_boolean(entry.enabled));
  }
  // Independent of the branch above, so a submenu entry also carries its label and enabled state.
  if (entry.submenu) addProperty(props, names, "children-display", g_variant_new_string("submenu"));
  // An entry without a check state gets neither toggle property; one that is merely unchecked gets
  // both, with toggle-state 0.
  if (entry.checked) {
    addProperty(props, names, "toggle-type", g_variant_new_string("checkmark"));
    addProperty(props, names, "toggle-state", g_variant_new_int32(*entry.checked ? 1 : 0));
  }
  addProperty(props, names, "visible", g_variant_new_boolean(TRUE));
}

}  // namespace

DBusMenu::DBusMenu(GDBusConnection* bus, std::string path, std::function<void(int32_t)> clicked)
    : clicked(std::move(clicked)),
      object(
          bus, std::move(path), embedded::kComCanonicalDbusmenuXml, kInterface,
          [this](const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
            methodCall(method, parameters, invocation);
          },
          menuProperty) {}

void DBusMenu::setEntries(std::vector<DBusMenuEntry> newEntries) {
  // Setting equal entries again keeps the revision and sends no signal, so callers may call this
  // freely without making hosts reload.
  if (newEntries == entries) return;
  entries = std::move(newEntries);
  // Raised before the signal, so the signal and the next GetLayout reply carry the same number:
  // the first change from the initial 1 announces 2. The 0 after it names the root, meaning the
  // whole menu.
  ++revision;
  object.emit("LayoutUpdated", g_variant_new("(ui)", revision, 0));
}

const DBusMenuEntry* DBusMenu::find(int32_t id) const { return findMenuEntry(entries, id); }

// The root only says that it holds a submenu; entries say what they show.
GVariant* DBusMenu::properties(int32_t id, const char* const* names) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  // An unknown id yields an empty dictionary rather than null. Callers that must tell the two
  // apart check the id first or, like getProperty, look for the value.
  if (id == 0)
    addProperty(&props, names, "children-display", g_variant_new_string("submenu"));
  else if (const DBusMenuEntry* entry = find(id))
    addEntryProperties(&props, names, *entry);
  return g_variant_builder_end(&props);
}

// A depth of 0 asks for the item alone, a negative one for everything below it.
GVariant* DBusMenu::layout(int32_t id, const std::vector<DBusMenuEntry>& below, int32_t depth,
                           const char* const* names) const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  // At depth 0 the children array is still present in the reply, just empty, because the signature
  // requires it.
  if (depth != 0)
    for (const auto& entry : below)
      g_variant_builder_add(&children, "v",
                            layout(entry.id, entry.children, childLayoutDepth(depth), names));
  // The floating properties and the children builder are both consumed here, so neither needs
  // freeing.
  return g_variant_new("(i@a{sv}av)", id, properties(id, names), &children);
}

// Only entries that run something are clicked: not separators, nor those that open a submenu.
bool DBusMenu::event(int32_t id, const char* eventId) {
  // The result says whether the id exists, not whether a click was delivered: a disabled entry
  // still returns true.
  const DBusMenuEntry* entry = find(id);
  if (!entry) return false;
  // The entry is read in full before the callback runs and not touched afterwards, since the
  // callback may replace the entries.
  if (g_str_equal(eventId, "clicked") && entry->enabled && !entry->separator && !entry->submenu &&
      clicked)
    clicked(id);
  return true;
}

void DBusMenu::methodCall(const char* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation) {
  using Handler = void (DBusMenu::*)(GVariant*, GDBusMethodInvocation*);
  static const std::pair<const char*, Handler> handlers[] = {
      {"GetLayout", &DBusMenu::getLayout},
      {"GetGroupProperties", &DBusMenu::getGroupProperties},
      {"GetProperty", &DBusMenu::getProperty},
      {"Event", &DBusMenu::onEvent},
      {"EventGroup", &DBusMenu::onEventGroup}};
  for (const auto& [name, handler] : handlers)
    if (g_str_equal(method, name)) return (this->*handler)(parameters, invocation);
  // Nothing here is built lazily: hosts never need to refresh before showing.
  if (g_str_equal(method, "AboutToShow"))
    return g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  // A null array argument stands for an empty array: no menus need an update and no ids are
  // reported as errors.
  if (g_str_equal(method, "AboutToShowGroup"))
    return g_dbus_method_invocation_return_value(invocation,
                                                 g_variant_new("(aiai)", nullptr, nullptr));
  // An unknown method still gets an answer, or the caller would wait until its call times out.
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                        "unknown method %s", method);
}

void DBusMenu::getLayout(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 parent = 0, depth = 0;
  g_autofree const gchar** names = nullptr;
  // The strings are borrowed from parameters and just the array holding them is allocated, hence a
  // plain free.
  g_variant_get(parameters, "(ii^a&s)", &parent, &depth, &names);
  if (!menuRequestFits(1, g_strv_length(const_cast<gchar**>(names)))) return tooLarge(invocation);
  // Parent 0 has no entry to find; its children are the top-level entries.
  const DBusMenuEntry* entry = parent == 0 ? nullptr : find(parent);
  if (parent != 0 && !entry) return noSuchItem(invocation, parent);
  GVariant* tree = layout(parent, entry ? entry->children : entries, depth, names);
  g_dbus_method_invocation_return_value(invocation,
                                        g_variant_new("(u@(ia{sv}av))", revision, tree));
}

void DBusMenu::getGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariant) ids = nullptr;
  g_autofree const gchar** names = nullptr;
  g_variant_get(parameters, "(@ai^a&s)", &ids, &names);
  gsize count = 0;
  // The list points into ids, which therefore has to stay alive until the loop below is done.
  auto* list = static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
  if (!menuRequestFits(count, g_strv_length(const_cast<gchar**>(names))))
    return tooLarge(invocation);
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
  // The root counts as known without a lookup, because properties answers for it too.
  auto known = [this](int32_t id) { return id == 0 || find(id); };
  for (int32_t id : menuIdsToAnswer({list, count}, known))
    g_variant_builder_add(&out, "(i@a{sv})", id, properties(id, names));
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &out));
}

void DBusMenu::getProperty(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* name = nullptr;
  g_variant_get(parameters, "(i&s)", &id, &name);
  // A null-terminated list of one name, so properties returns that property or nothing.
  const char* only[] = {name, nullptr};
  g_autoptr(GVariant) props = g_variant_ref_sink(properties(id, only));
  g_autoptr(GVariant) value = g_variant_lookup_value(props, name, nullptr);
  // Covers both an unknown id and a property the item lacks, such as toggle-state on an entry
  // without a check mark.
  if (!value)
    return g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                 G_DBUS_ERROR_INVALID_ARGS,
                                                 "no property %s on menu item %d", name, id);
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
}

// Answers before acting: a click may quit the application.
void DBusMenu::onEvent(GVariant* parameters, GDBusMethodInvocation* invocation) {
  gint32 id = 0;
  const char* eventId = nullptr;
  g_variant_get(parameters, "(i&svu)", &id, &eventId, nullptr, nullptr);
  if (!find(id)) return noSuchItem(invocation, id);
  // Copied because eventId borrows from parameters, which may be freed with the invocation once it
  // is answered.
  std::string name = eventId;
  g_dbus_method_invocation_return_value(invocation, nullptr);
  event(id, name.c_str());
}

void DBusMenu::onEventGroup(GVariant* parameters, GDBusMethodInvocation* invocation) {
  g_autoptr(GVariantIter) events = nullptr;
  g_variant_get(parameters, "(a(isvu))", &events);
  if (!menuRequestFits(g_variant_iter_n_children(events), 0)) return tooLarge(invocation);
  std::vector<std::pair<int32_t, std::string>> valid;
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
  gint32 id = 0;
  const char* eventId = nullptr;
  while (g_variant_iter_next(events, "(i&svu)", &id, &eventId, nullptr, nullptr)) {
    // Unknown ids do not fail the group. If 4 exists and 99 does not, the reply lists 99 and the
    // event for 4 still runs.
    if (find(id))
      valid.emplace_back(id, eventId);
    else
      g_variant_builder_add(&errors, "i", id);
  }
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
  // Runs after the reply, as in onEvent, on copied names. Each id is looked up again, so one
  // removed by an earlier click in the group is ignored.
  for (const auto& [validId, name] : valid) event(validId, name.c_str());
}

// Returning the error uses up the invocation, so callers return at once and must not answer again.
void DBusMenu::tooLarge(GDBusMethodInvocation* invocation) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED,
                                        "request too large: at most %zu items and %zu properties",
                                        kMaxMenuIds, kMaxMenuPropertyNames);
}

void DBusMenu::noSuchItem(GDBusMethodInvocation* invocation, int32_t id) {
  g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                        "no menu item %d", id);
}

}  // namespace nurisol::gtk
