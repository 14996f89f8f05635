/*
 * Sits between a web view and GTK's input method, forwarding in both directions. Keys, focus,
 * cursor area and resets go from the web engine to the GTK context, whose signals are emitted
 * again as the engine's own. Along the way PreeditEcho hears of each key press, preedit text and
 * reset, and is asked about each commit before the page gets it. Surrounding text is stored when
 * the engine reports it and handed over when the input method asks.
 */
#include "platform/gtk/page_input_method.h"

#include <cstring>
#include <string>

#include "platform/preedit_echo.h"

namespace nurisol::gtk {
namespace {

// A WebKitInputMethodContext over a GtkIMMulticontext. Everything passes straight through but
// commits that PreeditEcho calls an echo.
struct NurisolPageInputMethod {
  // Must stay the first member: GObject treats a pointer to the instance as a pointer to its
  // parent.
  WebKitInputMethodContext parent;
  GtkIMContext* im;
  // GObject allocates the instance as zeroed memory and runs no C++ constructors, so members with
  // constructors are held by pointer, created in init and deleted in finalize.
  PreeditEcho* echo;
  std::string* surrounding;
  // Cursor and anchor are byte indexes into surrounding, the unit both the web engine and GTK use
  // here.
  int surroundingCursor;
  int surroundingAnchor;
};

struct NurisolPageInputMethodClass {
  WebKitInputMethodContextClass parent;
};

// Generates the get_type function and the parent_class pointer, and refers to the init and
// class_init functions by name, so their names must follow this prefix.
G_DEFINE_TYPE(NurisolPageInputMethod, nurisol_page_input_method, WEBKIT_TYPE_INPUT_METHOD_CONTEXT)

NurisolPageInputMethod* self(gpointer context) {
  // Unchecked: the argument must be an instance of this type, as the signal data and the contexts
  // passed to the overrides are.
  return reinterpret_cast<NurisolPageInputMethod*>(context);
}

GtkInputPurpose gtkPurpose(WebKitInputPurpose purpose) {
  switch (purpose) {
    case WEBKIT_INPUT_PURPOSE_DIGITS:
      return GTK_INPUT_PURPOSE_DIGITS;
    case WEBKIT_INPUT_PURPOSE_NUMBER:
      return GTK_INPUT_PURPOSE_NUMBER;
    case WEBKIT_INPUT_PURPOSE_PHONE:
      return GTK_INPUT_PURPOSE_PHONE;
    case WEBKIT_INPUT_PURPOSE_URL:
      return GTK_INPUT_PURPOSE_URL;
    case WEBKIT_INPUT_PURPOSE_EMAIL:
      return GTK_INPUT_PURPOSE_EMAIL;
    case WEBKIT_INPUT_PURPOSE_PASSWORD:
      return GTK_INPUT_PURPOSE_PASSWORD;
    // Free-form text, and any purpose not listed above, ends here.
    default:
      return GTK_INPUT_PURPOSE_FREE_FORM;
  }
}

GtkInputHints gtkHints(WebKitInputHints hints) {
  // GTK has one flag for spell checking and another against it, while the engine only sets or
  // omits its own. An omitted one becomes an explicit "no": lowercase alone gives NO_SPELLCHECK |
  // LOWERCASE.
  unsigned out = (hints & WEBKIT_INPUT_HINT_SPELLCHECK) ? GTK_INPUT_HINT_SPELLCHECK
                                                        : GTK_INPUT_HINT_NO_SPELLCHECK;
  if (hints & WEBKIT_INPUT_HINT_LOWERCASE) out |= GTK_INPUT_HINT_LOWERCASE;
  if (hints & WEBKIT_INPUT_HINT_UPPERCASE_CHARS) out |= GTK_INPUT_HINT_UPPERCASE_CHARS;
  if (hints & WEBKIT_INPUT_HINT_UPPERCASE_WORDS) out |= GTK_INPUT_HINT_UPPERCASE_WORDS;
  if (hints & WEBKIT_INPUT_HINT_UPPERCASE_SENTENCES) out |= GTK_INPUT_HINT_UPPERCASE_SENTENCES;
  if (hints & WEBKIT_INPUT_HINT_INHIBIT_OSK) out |= GTK_INPUT_HINT_INHIBIT_OSK;
  return static_cast<GtkInputHints>(out);
}

// Serves both notify signals and the direct call in usePageInputMethod, which passes null for the
// last two arguments, so those must stay unused. Both properties are copied each time, whichever
// changed.
void onPurposeOrHints(GObject* object, GParamSpec*, gpointer) {
  auto* context = WEBKIT_INPUT_METHOD_CONTEXT(object);
  g_object_set(self(object)->im, "input-purpose",
               gtkPurpose(webkit_input_method_context_get_input_purpose(context)), "input-hints",
               gtkHints(webkit_input_method_context_get_input_hints(context)), nullptr);
}

// --- from the input method to the web engine ---

void onPreeditStart(GtkIMContext*, gpointer context) {
  g_signal_emit_by_name(context, "preedit-started");
}

void onPreeditChanged(GtkIMContext* im, gpointer context) {
  g_autofree char* text = nullptr;
  gtk_im_context_get_preedit_string(im, &text, nullptr, nullptr);
  // PreeditEcho learns the text before the signal goes out, so it is up to date whatever the
  // engine does in response.
  self(context)->echo->preeditShown(text ? text : "");
  g_signal_emit_by_name(context, "preedit-changed");
}

void onPreeditEnd(GtkIMContext*, gpointer context) {
  g_signal_emit_by_name(context, "preedit-finished");
}

void onCommit(GtkIMContext*, const char* text, gpointer context) {
  // Returning here drops the commit; otherwise the page would receive text it has already taken.
  if (self(context)->echo->isEcho(text)) return;
  g_signal_emit_by_name(context, "committed", text);
}

gboolean onRetrieveSurrounding(GtkIMContext* im, gpointer context) {
  NurisolPageInputMethod* me = self(context);
  // Passes on what notifySurrounding stored last; before its first call that is an empty string
  // with both indexes 0. The length is given in bytes.
  gtk_im_context_set_surrounding_with_selection(im, me->surrounding->c_str(),
                                                static_cast<int>(me->surrounding->size()),
                                                me->surroundingCursor, me->surroundingAnchor);
  return TRUE;
}

gboolean onDeleteSurrounding(GtkIMContext*, int offset, int chars, gpointer context) {
  // The offset is relative to the cursor and may be negative, so it stays signed; the count is
  // unsigned in the engine's signal.
  g_signal_emit_by_name(context, "delete-surrounding", offset, static_cast<guint>(chars));
  return TRUE;
}

// --- from the web engine to the input method ---

void setEnablePreedit(WebKitInputMethodContext* context, gboolean enabled) {
  gtk_im_context_set_use_preedit(self(context)->im, enabled);
}

// Pango counts bytes; the web engine counts characters.
guint characterOffset(const char* text, int byteIndex) {
  // Pango can report a range without an end as a huge index, so the index is clamped to the text
  // first. Example: in "한a" the first character takes 3 bytes, so index 3 gives 1, and index 4 or
  // anything above gives 2.
  auto length = static_cast<int>(strlen(text));
  return static_cast<guint>(g_utf8_pointer_to_offset(text, text + CLAMP(byteIndex, 0, length)));
}

// Makes one underline for each attribute range that has one, with offsets in characters. The list
// comes out last range first, and it belongs to the caller along with its elements.
GList* underlinesOf(const char* text, PangoAttrList* attrs) {
  GList* underlines = nullptr;
  PangoAttrIterator* it = pango_attr_list_get_iterator(attrs);
  do {
    // In a do-while loop, continue jumps to the condition, so the iterator still advances.
    if (!pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE)) continue;
    int start = 0, end = 0;
    pango_attr_iterator_range(it, &start, &end);
    auto* underline =
        webkit_input_method_underline_new(characterOffset(text, start), characterOffset(text, end));
    if (auto* color = pango_attr_iterator_get(it, PANGO_ATTR_UNDERLINE_COLOR)) {
      const PangoColor& c = reinterpret_cast<PangoAttrColor*>(color)->color;
      // Pango's channels run from 0 to 65535 and GDK's from 0 to 1, so 65535 becomes 1.0 and 32768
      // about 0.5. The underline is always opaque.
      GdkRGBA rgba{c.red / 65535.f, c.green / 65535.f, c.blue / 65535.f, 1.f};
      webkit_input_method_underline_set_color(underline, &rgba);
    }
    underlines = g_list_prepend(underlines, underline);
  } while (pango_attr_iterator_next(it));
  pango_attr_iterator_destroy(it);
  return underlines;
}

void getPreedit(WebKitInputMethodContext* context, char** text, GList** underlines,
                guint* cursorOffset) {
  char* preedit = nullptr;
  PangoAttrList* attrs = nullptr;
  int cursor = 0;
  // Each of the three outputs may be null. Attributes are requested only when underlines are
  // wanted, as they would have to be released again.
  gtk_im_context_get_preedit_string(self(context)->im, &preedit, underlines ? &attrs : nullptr,
                                    &cursor);
  if (underlines) *underlines = attrs ? underlinesOf(preedit, attrs) : nullptr;
  if (attrs) pango_attr_list_unref(attrs);
  // GTK already gives the cursor in characters, so unlike the attribute ranges it needs no
  // conversion.
  if (cursorOffset) *cursorOffset = static_cast<guint>(MAX(cursor, 0));
  // The string passes to the caller if it asked for it and is freed here otherwise. This comes
  // last because underlinesOf still reads it.
  if (text)
    *text = preedit;
  else
    g_free(preedit);
}

gboolean filterKeyEvent(WebKitInputMethodContext* context, GdkEvent* event) {
  // Must come before the filtering, which can emit a commit before it returns; onCommit would then
  // ask PreeditEcho while it did not yet know of this key.
  self(context)->echo->keyPressed();
  return gtk_im_context_filter_keypress(self(context)->im, event);
}

void notifyFocusIn(WebKitInputMethodContext* context) {
  gtk_im_context_focus_in(self(context)->im);
#if GTK_CHECK_VERSION(4, 14, 0)
  // From GTK 4.14 the input method no longer asks for the on-screen keyboard by itself.
  if (!(webkit_input_method_context_get_input_hints(context) & WEBKIT_INPUT_HINT_INHIBIT_OSK))
    gtk_im_context_activate_osk(self(context)->im, nullptr);
#endif
}

void notifyFocusOut(WebKitInputMethodContext* context) {
  gtk_im_context_focus_out(self(context)->im);
}

void notifyCursorArea(WebKitInputMethodContext* context, int x, int y, int width, int height) {
  GdkRectangle area{x, y, width, height};
  gtk_im_context_set_cursor_location(self(context)->im, &area);
}

void notifySurrounding(WebKitInputMethodContext* context, const char* text, guint length,
                       guint cursor, guint selection) {
  NurisolPageInputMethod* me = self(context);
  // Copied with its explicit length, since the input method may ask for it long after this call.
  // Null text becomes an empty string.
  me->surrounding->assign(text ? text : "", text ? length : 0);
  me->surroundingCursor = static_cast<int>(cursor);
  me->surroundingAnchor = static_cast<int>(selection);
}

// The web engine resets only after it put the preedit into the page itself.
void reset(WebKitInputMethodContext* context) {
  // Told before the reset, because an input method may answer a reset by committing its preedit at
  // once, and onCommit has to recognise that commit.
  self(context)->echo->pageTookPreedit();
  gtk_im_context_reset(self(context)->im);
}

void nurisol_page_input_method_init(NurisolPageInputMethod* me) {
  // The helpers exist before any signal is connected, since the callbacks use them without a null
  // check.
  me->echo = new PreeditEcho;
  me->surrounding = new std::string;
  me->surroundingCursor = me->surroundingAnchor = 0;
  me->im = gtk_im_multicontext_new();
  g_signal_connect(me->im, "preedit-start", G_CALLBACK(onPreeditStart), me);
  g_signal_connect(me->im, "preedit-changed", G_CALLBACK(onPreeditChanged), me);
  g_signal_connect(me->im, "preedit-end", G_CALLBACK(onPreeditEnd), me);
  g_signal_connect(me->im, "commit", G_CALLBACK(onCommit), me);
  g_signal_connect(me->im, "retrieve-surrounding", G_CALLBACK(onRetrieveSurrounding), me);
  g_signal_connect(me->im, "delete-surrounding", G_CALLBACK(onDeleteSurrounding), me);
  // These are the context's own properties, set by the web engine. The handler works from the
  // emitting object, so it needs no user data.
  g_signal_connect(me, "notify::input-purpose", G_CALLBACK(onPurposeOrHints), nullptr);
  g_signal_connect(me, "notify::input-hints", G_CALLBACK(onPurposeOrHints), nullptr);
}

void finalize(GObject* object) {
  NurisolPageInputMethod* me = self(object);
  // Disconnecting comes first: something else may still hold the GTK context, and its signals must
  // not reach this instance once the helpers are deleted.
  g_signal_handlers_disconnect_by_data(me->im, me);
  gtk_im_context_set_client_widget(me->im, nullptr);
  g_object_unref(me->im);
  delete me->echo;
  delete me->surrounding;
  // The parent's finalize runs last, after this type has released what it owns.
  G_OBJECT_CLASS(nurisol_page_input_method_parent_class)->finalize(object);
}

void nurisol_page_input_method_class_init(NurisolPageInputMethodClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  auto* im = WEBKIT_INPUT_METHOD_CONTEXT_CLASS(klass);
  im->set_enable_preedit = setEnablePreedit;
  im->get_preedit = getPreedit;
  im->filter_key_event = filterKeyEvent;
  im->notify_focus_in = notifyFocusIn;
  im->notify_focus_out = notifyFocusOut;
  im->notify_cursor_area = notifyCursorArea;
  im->notify_surrounding = notifySurrounding;
  im->reset = reset;
}

}  // namespace

void usePageInputMethod(WebKitWebView* view) {
  auto* context = static_cast<NurisolPageInputMethod*>(
      g_object_new(nurisol_page_input_method_get_type(), nullptr));
  // Spell checking stays off until the page asks for it, as with the web engine's own context.
  onPurposeOrHints(G_OBJECT(context), nullptr, nullptr);
  // The cursor areas passed on later are relative to this widget.
  gtk_im_context_set_client_widget(context->im, GTK_WIDGET(view));
  webkit_web_view_set_input_method_context(view, WEBKIT_INPUT_METHOD_CONTEXT(context));
  // The view holds its own reference, so dropping this one ties the context's life to the view.
  g_object_unref(context);
}

}  // namespace nurisol::gtk
