/*
 * Offers a tray item on a D-Bus connection: hosts read its properties and call its methods, while
 * the application pushes state in through the setters. A changed count, attention flag or mute
 * text is stored first and then announced by signals that carry at most the new status, so hosts
 * come back through property() for the rest. Menu clicks return by id to menuClicked, which looks
 * them up in the commands showMenu stored last. Without a bus `menu` stays null, and that null is
 * what the update paths test before they send anything. The setters must run on the main thread.
 */
#include "platform/gtk/status_notifier_item.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "base/app_id.h"
#include "platform/gtk/interfaces/org.kde.StatusNotifierItem.xml.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/StatusNotifierItem/menu";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr int kPixmapSizes[] = {16, 22, 32, 48};
// Drawn over the item's icon while notifications are off: the name of the icon GNOME and KDE
// themes show for "do not disturb".
constexpr const char* kMutedOverlay = "notifications-disabled-symbolic";

// One pixmap as the protocol wants it: ARGB32, big-endian, unpremultiplied.
void addPixmap(GVariantBuilder* out, GdkPixbuf* pixbuf) {
  int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf), channels = gdk_pixbuf_get_n_channels(pixbuf);
  bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  // Four bytes a pixel whatever the source holds: a 16 by 16 picture takes 1024.
  GByteArray* argb = g_byte_array_sized_new(width * height * 4);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Rows can be padded, so each starts at a multiple of the stride. At 3 channels a row 22
      // pixels wide fills 66 bytes, yet its stride may be 68.
      const guint8* p = pixels + y * stride + x * channels;
      // Without an alpha channel p[3] would belong to the next pixel, so the pixel counts as
      // opaque.
      guint8 pixel[4] = {alpha ? p[3] : guint8(255), p[0], p[1], p[2]};
      g_byte_array_append(argb, pixel, 4);
    }
  // Takes the array over, leaving only `bytes` to release; the variant keeps a reference of its
  // own.
  GBytes* bytes = g_byte_array_free_to_bytes(argb);
  g_variant_builder_add(out, "(ii@ay)", width, height,
                        g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE));
  g_bytes_unref(bytes);
}

// Hosts that find no theme icon by the name show these; a missing file gives none.
GVariant* renderPixmaps(const std::filesystem::path& iconFile) {
  GVariantBuilder out;
  g_variant_builder_init(&out, G_VARIANT_TYPE("a(iiay)"));
  for (int size : kPixmapSizes) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_size(iconFile.c_str(), size, size, nullptr);
    // A file that fails at one size is not tried at the next; the sizes drawn so far stay.
    if (!pixbuf) break;
    addPixmap(&out, pixbuf);
    g_object_unref(pixbuf);
  }
  // Sinks the floating reference, so the caller owns the array and can hand it out many times.
  return g_variant_ref_sink(g_variant_builder_end(&out));
}

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* bus, MainQueue& queue, std::string name,
                                       const std::filesystem::path& iconFile)
    : queue(queue),
      name(std::move(name)),
      iconFile(iconFile),
      object(
          bus, kItemPath, embedded::kOrgKdeStatusNotifierItemXml, kItemInterface,
          [this](const char* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
            methodCall(method, parameters, invocation);
          },
          [this](const char* property) { return this->property(property); }) {
  // Leaves `menu` null and the watch at 0; the setters still store what they are given.
  if (!bus) return;
  menu = std::make_unique<DBusMenu>(bus, kMenuPath, [this](int32_t id) { menuClicked(id); });
  // Fills the menu before any watcher is told of the item. The count and status are unchanged
  // here, so no signal goes out.
  update(0, false);
  // Registers with every tray host that comes along; without one nothing happens.
  watcherWatch = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                onWatcherAppeared, nullptr, this, nullptr);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (watcherWatch) g_bus_unwatch_name(watcherWatch);
  if (pixmaps) g_variant_unref(pixmaps);
}

// Runs whenever a watcher takes the name, so a tray host that restarts gets the item again. No
// reply is awaited, and a refusal passes silently.
void StatusNotifierItem::onWatcherAppeared(GDBusConnection* bus, const char*, const char* owner,
                                           gpointer) {
  // The watcher finds our object at its standard path under our unique name.
  g_dbus_connection_call(bus, owner, kWatcherPath, kWatcherName, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", g_dbus_connection_get_unique_name(bus)), nullptr,
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
}

void StatusNotifierItem::setHandlers(std::function<void()> activate, std::function<void()> quit) {
  requireMainThread(queue, "setHandlers");
  activateHandler = std::move(activate);
  quitHandler = std::move(quit);
}

void StatusNotifierItem::setActivationTokenHandler(
    std::function<void(const std::string&)> handler) {
  requireMainThread(queue, "setActivationTokenHandler");
  tokenHandler = std::move(handler);
}

void StatusNotifierItem::setEntryRunner(std::function<void(const MenuItem&)> runner) {
  requireMainThread(queue, "setEntryRunner");
  entryRunner = std::move(runner);
}

void StatusNotifierItem::setUnread(int64_t count) {
  requireMainThread(queue, "setUnread");
  // A negative count is taken as none: -3 becomes 0.
  update(std::max<int64_t>(count, 0), attention);
}

void StatusNotifierItem::setAttention(bool on) {
  requireMainThread(queue, "setAttention");
  update(unread, on);
}

// Entries that change get new ids, so a click meant for one of the old cannot run a new one.
void StatusNotifierItem::setMenuEntries(std::vector<MenuItem> entries) {
  requireMainThread(queue, "setMenuEntries");
  // Equal entries keep their ids and commands, and the menu is not sent again.
  if (entries == given) return;
  given = std::move(entries);
  // Must come before showMenu: givenNextId still marks the end of the old entries' ids here, and
  // showMenu moves it.
  givenFirstId = nextGivenId(givenNextId);
  showMenu();
}

void StatusNotifierItem::setMuted(std::optional<std::string> text) {
  requireMainThread(queue, "setMuted");
  if (text == muted) return;
  // Compared before `muted` is replaced. The overlay depends only on whether there is a text, so
  // going from one text to another changes just the tooltip.
  bool overlayChanged = text.has_value() != muted.has_value();
  muted = std::move(text);
  if (!menu) return;
  object.emit("NewToolTip", nullptr);
  if (overlayChanged) object.emit("NewOverlayIcon", nullptr);
}

const char* StatusNotifierItem::status() const {
  return unread > 0 || attention ? "NeedsAttention" : "Active";
}

const char* StatusNotifierItem::overlayIconName() const { return muted ? kMutedOverlay : ""; }

// Tells hosts only what changed; the menu shows the count as a line that does nothing.
void StatusNotifierItem::update(int64_t count, bool on) {
  if (!menu) return;
  // Copied before the fields change, as status() is worked out from them. With attention off,
  // going from 0 to 3 unread sends NewStatus and NewToolTip; from 3 to 5, only NewToolTip.
  std::string oldStatus = status();
  bool countChanged = count != unread;
  unread = count;
  attention = on;
  showMenu();
  if (oldStatus != status()) object.emit("NewStatus", g_variant_new("(s)", status()));
  if (countChanged) object.emit("NewToolTip", nullptr);
}

// Rebuilds the whole menu from the count and the given entries. A new count alone starts the ids
// at the same givenFirstId, and the commands are replaced together with the entries, so
// menuClicked looks ids up in the menu shown last.
void StatusNotifierItem::showMenu() {
  if (!menu) return;
  TrayMenu shown = trayMenu(name, unread, given, givenFirstId);
  givenNextId = shown.nextId;
  givenCommands = std::move(shown.commands);
  menu->setEntries(std::move(shown.entries));
}

void StatusNotifierItem::menuClicked(int32_t id) {
  if (id == kTrayShowWindow && activateHandler) activateHandler();
  if (id == kTrayQuit && quitHandler) quitHandler();
  auto entry = givenCommands.find(id);
  // An id without a command is ignored. The runner gets a copy because it may call setMenuEntries,
  // which replaces the map this entry lives in.
  if (entry != givenCommands.end() && entryRunner) entryRunner(MenuItem(entry->second));
}

void StatusNotifierItem::methodCall(const char* method, GVariant* parameters,
                                    GDBusMethodInvocation* invocation) {
  // Read before answering: the answer frees the call, its arguments and its name.
  bool activate = g_str_equal(method, "Activate");
  std::string token;
  if (g_str_equal(method, "ProvideXdgActivationToken")) {
    const char* given = nullptr;
    g_variant_get(parameters, "(&s)", &given);
    // Copied, since "&s" only points into the parameters.
    token = given;
  }
  // Every method gets an empty answer, even one that does nothing here, and gets it before the
  // handlers run, so the caller does not wait for them.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // A click shows the window; the menu, scrolling and the middle button do nothing more.
  if (activate && activateHandler) activateHandler();
  if (!token.empty() && tokenHandler) tokenHandler(token);
}

// Returns a new floating value for each property except the pixmaps, which are cached.
GVariant* StatusNotifierItem::property(const char* prop) const {
  auto is = [prop](const char* name) { return g_str_equal(prop, name); };
  if (is("Category")) return g_variant_new_string("Communications");
  if (is("Id")) return g_variant_new_string(kAppId);
  if (is("Title")) return g_variant_new_string(name.c_str());
  if (is("Status")) return g_variant_new_string(status());
  if (is("WindowId")) return g_variant_new_int32(0);
  if (is("IconThemePath")) return g_variant_new_string(iconFile.parent_path().c_str());
  if (is("IconName") || is("AttentionIconName")) return g_variant_new_string(kAppId);
  if (is("IconPixmap") || is("AttentionIconPixmap")) {
    // Drawn on first request: hosts that find the icon by name never ask.
    if (!pixmaps) pixmaps = renderPixmaps(iconFile);
    // The cache keeps its own reference until the destructor, so the caller gets another.
    return g_variant_ref(pixmaps);
  }
  // No pixels are offered for the overlay; hosts have only its name to go by.
  if (is("OverlayIconPixmap")) return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
  if (is("OverlayIconName")) return g_variant_new_string(overlayIconName());
  if (is("ToolTip")) return toolTip();
  if (is("ItemIsMenu")) return g_variant_new_boolean(FALSE);
  if (is("Menu")) return g_variant_new_object_path(kMenuPath);
  return g_variant_new_string("");  // AttentionMovieName
}

GVariant* StatusNotifierItem::toolTip() const {
  // Holds an icon name, no pixmaps, a title and a text. g_variant_new copies the strings, so the
  // temporary tooltip text may end with this statement.
  return g_variant_new("(s@a(iiay)ss)", kAppId,
                       g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0), name.c_str(),
                       trayToolTipText(unread, muted).c_str());
}

}  // namespace nurisol::gtk
