#include "platform/gtk/accessible_name.h"

namespace nurisol::gtk {

void setAccessibleName(GtkWidget* widget, const std::string& name) {
  // GTK joins the name with the text of the widgets it is labelled by: the name alone, once.
  gtk_accessible_reset_relation(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_RELATION_LABELLED_BY);
  gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 name.c_str(), -1);
}

// GTK 4.18 still lists a child whose state says hidden; one of the presentation role it leaves
// out. The role can change only until the view is first shown to screen readers.
void hideEngineTextViews(WebKitWebView* view) {
  for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(view)); child;
       child = gtk_widget_get_next_sibling(child))
    if (GTK_IS_TEXT_VIEW(child))
      g_object_set(child, "accessible-role", GTK_ACCESSIBLE_ROLE_PRESENTATION, nullptr);
}

}  // namespace nurisol::gtk
